#include "settings/stats/StatsShareOptions.h"

#include "TestEnvironment.h"
#include "base/AppLanguage.h"
#include "base/Localization.h"
#include "input/ClipboardManager.h"
#include "settings/stats/StatsDrawing.h"
#include "sim/SimPasteboard.h"
#include "stats/StatsFormat.h"
#include "settings/stats/StatsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include "UnnamedControls.h"

#include <gtest/gtest.h>
#include <csignal>
#include <limits>
#include <sys/resource.h>

namespace murmelo {
namespace {

using test::month;
using test::near;

using Options = StatsSharePresenter::Options;

// Typing at 240 characters a minute (pauses of 250 ms); with voice, dictation at 600.
MonthlyStatsMonth withSpeed(MonthlyStatsMonth m, bool voice = true) {
    m.typingGapHistogram = {{250, 60}};
    if (voice) {
        m.measuredCappedDictatedCharacters = 600;
        m.measuredCappedSpeechWorkSeconds = 60.0;
    }
    return m;
}

// Dictation counted, but no typing speed yet to value it: no saved time at all.
MonthlyStatsMonth unvalued() {
    MonthlyStatsMonth m;
    m.dictations = 1;
    m.dictatedCharacters = 40;
    return m;
}

MonthlyStatsSnapshot snapshotOf(MonthlyStatsMonth record, int monthNumber = 1) {
    MonthlyStatsSnapshot s;
    s.month = QDateTime(QDate(2025, monthNumber, 15), QTime(12, 0));
    s.record = record;
    s.trackedMonths = {{s.month, record}};
    return s;
}

const QString kProduct = QStringLiteral(
    "Ondrix — помощник для работы с текстом на компьютере: печатает под диктовку, исправляет текст и раскладку, "
    "помогает с быстрыми ответами на письма и сообщения.");

// Answers the save chooser and records what was handed to sharing.
struct ScriptedDesktop final : StatsShareDesktop {
    std::optional<QString> answer;
    QStringList proposed;
    struct Shared {
        QImage image;
        QString summary;
    };
    std::vector<Shared> shared;
    std::vector<std::pair<QString, QStringList>> started;
    QStringList opened;

    std::optional<QString> chooseSaveFile(const QString& name) override {
        proposed << name;
        return answer;
    }
    void share(const QImage& image, const QString& summary, const QString&) override { shared.push_back({image, summary}); }
    bool startProgram(const QString& program, const QStringList& arguments) override {
        started.emplace_back(program, arguments);
        return true;
    }
    bool openFile(const QString& path) override {
        opened << path;
        return true;
    }
};

class StatsShareTest : public ::testing::Test {
protected:
    StatsShareTest() {
        AppLanguage::select(QStringLiteral("ru"));
        Localization::resetForTesting(QStringList{QStringLiteral("ru")});
    }
    ~StatsShareTest() override {
        AppLanguage::select(QStringLiteral("ru"));
        Localization::resetForTesting(QStringList{QStringLiteral("ru")});
    }

    QString path(const QString& name) const { return QDir(env.root()).filePath(name); }

    test::TestEnvironment env;
    sim::SimPasteboard pasteboard;
    ClipboardManager clipboard{&pasteboard};
    ScopedService<ClipboardManager> clipboardScope{clipboard};
    ScriptedDesktop desktop;
    ScopedService<StatsShareDesktop> desktopScope{desktop};
};

// --- The card ----------------------------------------------------------------------------

TEST_F(StatsShareTest, TheRingSplitsBySavingsAndShowsArcsAndTilesByCounts) {
    const struct {
        const char* name;
        MonthlyStatsMonth record;
        double voiceStop, correctionsStop;
        bool correctionsArc, layoutArc;
        QStringList tiles;
    } cases[] = {
        {"voice and corrections", month(90, 10), 0.75, 1.0, true, false, {"ПРАВКИ В ТЕКСТ"}},
        {"all three", month(60, 10, 10), 0.5, 0.75, true, true, {"ПРАВКИ В ТЕКСТ", "РАСКЛАДКА"}},
        {"layout fixes without a saving run around the whole circle", month(0, 0, 2, 0.0), 0, 0, false, true,
         {"РАСКЛАДКА"}},
        {"under a second counts against one second", month(0.25), 0.25, 0.25, false, false, {}},
        {"nothing at all", MonthlyStatsMonth{}, 0, 0, false, false, {}},
    };
    for (const auto& c : cases) {
        const StatsShareArtwork a = statsShareArtwork(snapshotOf(c.record), Options{});
        EXPECT_DOUBLE_EQ(a.voiceStop, c.voiceStop) << c.name;
        EXPECT_DOUBLE_EQ(a.correctionsStop, c.correctionsStop) << c.name;
        EXPECT_EQ(a.correctionsArc, c.correctionsArc) << c.name;
        EXPECT_EQ(a.layoutArc, c.layoutArc) << c.name;
        QStringList titles;
        for (const StatsShareTile& t : a.tiles) titles << t.title;
        EXPECT_EQ(titles, c.tiles) << c.name;
    }
    // Zero counts still show, and a month without a saving says it is still being measured.
    const StatsShareArtwork empty = statsShareArtwork(snapshotOf(MonthlyStatsMonth{}), Options{});
    EXPECT_EQ(empty.words, "0");
    EXPECT_EQ(empty.voiceDetail, "0 знаков · 0 диктовок");
    EXPECT_EQ(empty.month, "январь 2025");
    EXPECT_EQ(statsShareArtwork(snapshotOf(unvalued()), Options{}).savedTime, "Ещё измеряем");
    const StatsShareArtwork damaged =
        statsShareArtwork(snapshotOf(month(std::numeric_limits<double>::quiet_NaN())), Options{});
    EXPECT_EQ(damaged.savedTime, "Ещё измеряем");
    EXPECT_EQ(damaged.voiceStop, 0);
    EXPECT_EQ(statsShareArtwork(snapshotOf(month(7464, 12)), Options{}).savedTime, "2 ч 5 мин");
}

TEST_F(StatsShareTest, TheSpeedPanelNeedsTheOptionAndASpeedAndItsRatioFollowsTheLanguage) {
    const struct {
        const char* name;
        MonthlyStatsMonth record;
        bool include;
        std::optional<StatsShareSpeedPanel> panel;
    } cases[] = {
        {"speed and ratio", withSpeed(month(60)), true, StatsShareSpeedPanel{"240", QStringLiteral("2,5×")}},
        {"option off", withSpeed(month(60)), false, std::nullopt},
        {"no measured speed", month(60), true, std::nullopt},
        {"speed without a ratio", withSpeed(month(60), false), true, StatsShareSpeedPanel{"240", std::nullopt}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statsShareArtwork(snapshotOf(c.record), Options{c.include}).speed, c.panel) << c.name;

    const struct { const char* language; const char* text; } ratios[] = {
        {"ru", "2,5×"}, {"en", "2.5×"}, {"system", "2.5×"}};
    for (const auto& r : ratios) {
        AppLanguage::select(QString::fromLatin1(r.language));
        EXPECT_EQ(statsShareRatioText(2.5), QString::fromUtf8(r.text)) << r.language;
    }
}

TEST_F(StatsShareTest, TheCardScalesToFitAboutItsTopLeft) {
    const struct { QSizeF offered; double scale; } cases[] = {
        {{620, 413}, 0.51625}, {{1200, 800}, 1.0}, {{600, 800}, 0.5}, {{0, 0}, 0.0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(statsShareCardScale(c.offered), c.scale) << c.offered.width();

    StatsShareCard preview(snapshotOf(month(3600)), Options{});
    preview.setFixedSize(620, 413);
    EXPECT_DOUBLE_EQ(preview.scale(), 0.51625);
    // In a taller frame the width decides, and the card keeps to the top: the strip below stays
    // unpainted.
    preview.setFixedSize(620, 500);
    EXPECT_DOUBLE_EQ(preview.scale(), 620.0 / 1200);
    QImage shown(620, 500, QImage::Format_ARGB32_Premultiplied);
    shown.fill(Qt::transparent);
    preview.render(&shown, {}, {}, QWidget::DrawChildren);
    EXPECT_GT(shown.pixelColor(10, 10).alpha(), 200);
    EXPECT_GT(shown.pixelColor(610, 410).alpha(), 200);
    EXPECT_EQ(shown.pixelColor(300, 450).alpha(), 0);
}

TEST_F(StatsShareTest, TheCardPaintsOnlyInsideItsFrameAndAnEmptyArcPaintsNothing) {
    // Painted into a larger image: every pixel outside the 1200 × 800 frame stays clear.
    const int m = 60;
    QImage big(1200 + 2 * m, 800 + 2 * m, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    {
        QPainter p(&big);
        p.translate(m, m);
        paintShareCard(p, statsShareArtwork(snapshotOf(withSpeed(month(60, 10, 10))), Options{}));
    }
    int outside = 0;
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            if ((x < m || y < m || x >= m + 1200 || y >= m + 800) && big.pixelColor(x, y).alpha() != 0) ++outside;
    EXPECT_EQ(outside, 0);

    // The top of the ring: voice colour only when the voice arc has a length.
    const QRectF ring = statsShareRingSquare();
    const QPoint top(int(ring.center().x()), int(ring.top()));
    const QPoint bottom(int(ring.center().x()), int(ring.bottom()));
    auto at = [](const StatsShareArtwork& a, QPoint point) {
        QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        paintShareCard(p, a);
        p.end();
        return image.pixelColor(point);
    };
    StatsShareArtwork a = statsShareArtwork(snapshotOf(MonthlyStatsMonth{}), Options{});
    ASSERT_EQ(a.voiceStop, 0);
    EXPECT_FALSE(near(at(a, top), StatsPalette::voice(), 24));
    a.voiceStop = a.correctionsStop = 0.5;
    EXPECT_TRUE(near(at(a, top), StatsPalette::voice(), 24));
    const StatsShareArtwork layoutOnly = statsShareArtwork(snapshotOf(month(0, 0, 2, 0.0)), Options{});
    EXPECT_TRUE(near(at(layoutOnly, bottom), StatsPalette::layout(), 24));
}

// --- The presenter -------------------------------------------------------------------------

TEST_F(StatsShareTest, TheSummaryIsTheMonthInOneParagraph) {
    // 7,500 s saved, 12 corrections, no layout fixes, speed off.
    const MonthlyStatsSnapshot done = snapshotOf(withSpeed(month(7464, 12)));
    EXPECT_EQ(StatsSharePresenter::summary(done, Options{false}),
              "В январе Ondrix сэкономила мне 2 ч 5 мин. Голосом набрано 0 слов (0 знаков). 12 правок не пришлось "
              "вносить вручную. " + kProduct);
    // With no measured speed the switch adds nothing.
    EXPECT_EQ(StatsSharePresenter::summary(snapshotOf(month(7464, 12)), Options{true}),
              StatsSharePresenter::summary(snapshotOf(month(7464, 12)), Options{false}));

    MonthlyStatsMonth full = withSpeed(month(60, 3, 4));
    full.dictatedWords = 1200;
    full.dictatedCharacters = 7000;
    EXPECT_EQ(StatsSharePresenter::summary(snapshotOf(full, 5), Options{true}),
              "В мае Ondrix сэкономила мне 1 мин. Голосом набрано " + StatsFormat::number(1200) + " слов (" +
                  StatsFormat::number(7000) + " знаков). 3 правки не пришлось вносить вручную. 4 раза Ondrix исправила "
                  "раскладку. Мой темп печати — 240 знаков в минуту. " + kProduct);

    const struct {
        const char* name;
        int monthNumber;
        std::optional<double> voice;
        const char* first;
    } firsts[] = {
        {"125 minutes", 1, 125 * 60.0, "В январе Ondrix сэкономила мне 2 ч 5 мин."},
        {"120 minutes", 2, 120 * 60.0, "В феврале Ondrix сэкономила мне 2 ч."},
        {"59.4 minutes", 3, 59.4 * 60, "В марте Ondrix сэкономила мне 59 мин."},
        {"59.6 minutes", 8, 59.6 * 60, "В августе Ondrix сэкономила мне 1 ч."},
        {"no saving yet", 12, std::nullopt, "В декабре Ondrix сэкономила мне ещё измеряется."},
        {"a damaged saving", 6, std::numeric_limits<double>::quiet_NaN(), "В июне Ondrix сэкономила мне ещё измеряется."},
    };
    for (const auto& c : firsts) {
        const MonthlyStatsMonth record = c.voice ? month(*c.voice) : unvalued();
        EXPECT_TRUE(StatsSharePresenter::summary(snapshotOf(record, c.monthNumber), Options{})
                        .startsWith(QString::fromUtf8(c.first) + u' '))
            << c.name;
    }

    // Counts take their form: one, a few, many.
    const MonthlyStatsSnapshot ones = snapshotOf(month(60, 1, 21));
    EXPECT_TRUE(StatsSharePresenter::summary(ones, Options{})
                    .contains("1 правку не пришлось вносить вручную. 21 раз Ondrix исправила раскладку."))
        << StatsSharePresenter::summary(ones, Options{}).toStdString();

    AppLanguage::select(QStringLiteral("en"));
    Localization::resetForTesting(QStringList{QStringLiteral("en")});
    EXPECT_TRUE(StatsSharePresenter::summary(done, Options{}).startsWith(
        "In January Ondrix saved me 2 h 5 min. 0 words typed by voice (0 characters). 12 corrections did not have to be "
        "made by hand. "))
        << StatsSharePresenter::summary(done, Options{}).toStdString();
    EXPECT_TRUE(StatsSharePresenter::summary(ones, Options{})
                    .contains("1 correction did not have to be made by hand. 21 times Ondrix fixed the keyboard layout."))
        << StatsSharePresenter::summary(ones, Options{}).toStdString();
}

TEST_F(StatsShareTest, SavingWritesThePngWhereTheUserChoseAndReportsHowItWent) {
    const MonthlyStatsSnapshot snap = snapshotOf(month(7464, 12));
    desktop.answer = path("card.png");
    EXPECT_EQ(StatsSharePresenter::save(snap, Options{}), "Изображение сохранено");
    EXPECT_EQ(desktop.proposed, QStringList{"Ondrix-январь 2025.png"});
    const QImage saved(path("card.png"), "PNG");
    const double scale = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
    EXPECT_EQ(saved.size(), (QSizeF(1200, 800) * scale).toSize());

    // Cancelled: nothing written, an empty status.
    desktop.answer = std::nullopt;
    EXPECT_EQ(StatsSharePresenter::save(snap, Options{}), "");
    EXPECT_EQ(QDir(env.root()).entryList({"*.png"}), QStringList{"card.png"});

    // A folder that is not there.
    desktop.answer = path("missing/card.png");
    EXPECT_EQ(StatsSharePresenter::save(snap, Options{}), "Не удалось сохранить изображение");
}

TEST_F(StatsShareTest, AFailedOverwriteLeavesTheOldFileWhole) {
    const QByteArray old = QByteArray("an older picture of the user's ").repeated(8);
    QFile file(path("keep.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(old);
    file.close();
    desktop.answer = path("keep.png");

    // The disk takes no more than 4 KiB per file: the card's PNG cannot be written whole.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const QString status = StatsSharePresenter::save(snapshotOf(month(7464, 12)), Options{});
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(status, "Не удалось сохранить изображение");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), old);
    EXPECT_EQ(QDir(env.root()).entryList(QDir::Files), QStringList{"keep.png"});
}

TEST_F(StatsShareTest, CopyingEndsAPendingLeaseSoTheSummaryStaysAndJoinsTheHistory) {
    pasteboard.copyFromOtherApp(QStringLiteral("what the user had"));
    clipboard.start();
    env.advance(1);
    // A paste from the history, still waiting for its target to read it.
    const auto lease = clipboard.beginPreservingPasteboard();
    clipboard.writeInternally([&] {
        pasteboard.clearContents();
        PasteboardItem item;
        item.setData(Pasteboard::plainTextType, QByteArrayLiteral("a history item"));
        pasteboard.writeItems({item});
    });

    const MonthlyStatsSnapshot snap = snapshotOf(month(7464, 12));
    StatsSharePresenter::copy(snap, Options{});
    // The paste's deadline comes and tries to give the old clipboard back.
    EXPECT_FALSE(clipboard.finishTemporaryLease(lease));
    env.advance(2);
    EXPECT_EQ(pasteboard.string(), StatsSharePresenter::summary(snap, Options{}));
    EXPECT_EQ(pasteboard.types(), QStringList{Pasteboard::plainTextType});
    ASSERT_FALSE(clipboard.items().empty());
    EXPECT_EQ(clipboard.items().front().text, StatsSharePresenter::summary(snap, Options{}));
    clipboard.stop();
}

TEST_F(StatsShareTest, SharingHandsOnImageAndSummaryAndTheMenuCopiesMailsAndOpens) {
    const MonthlyStatsSnapshot snap = snapshotOf(month(7464, 12));
    StatsSharePresenter::share(snap, Options{});
    ASSERT_EQ(desktop.shared.size(), 1u);
    EXPECT_EQ(desktop.shared[0].summary, StatsSharePresenter::summary(snap, Options{}));
    EXPECT_EQ(desktop.shared[0].image.deviceIndependentSize(), QSizeF(1200, 800));

    auto entries = desktop.menuEntries(desktop.shared[0].image, desktop.shared[0].summary, "Ondrix-январь 2025.png");
    QStringList titles;
    for (const auto& e : entries) titles << e.title;
    EXPECT_EQ(titles, (QStringList{"Скопировать изображение и текст", "Отправить по почте…", "Открыть изображение"}));

    entries[0].act();
    ASSERT_EQ(pasteboard.items().size(), 1);
    EXPECT_EQ(pasteboard.string(), desktop.shared[0].summary);
    const auto png = pasteboard.items().first().data(QStringLiteral("image/png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(QImage::fromData(*png, "PNG").size(), desktop.shared[0].image.size());

    entries[1].act();
    ASSERT_EQ(desktop.started.size(), 1u);
    const auto& [program, arguments] = desktop.started[0];
    EXPECT_EQ(program, "xdg-email");
    ASSERT_EQ(arguments.size(), 4);
    EXPECT_EQ(arguments.mid(0, 3), (QStringList{"--body", desktop.shared[0].summary, "--attach"}));
    EXPECT_TRUE(arguments[3].endsWith("/Ondrix-январь 2025.png"));
    EXPECT_FALSE(QImage(arguments[3], "PNG").isNull());

    entries[2].act();
    EXPECT_EQ(desktop.opened, QStringList{arguments[3]});
}

// --- The sheet ---------------------------------------------------------------------------

TEST_F(StatsShareTest, TheSheetPreviewsCardAndMessageAndTheSwitchChangesBothAtOnce) {
    int dismissed = 0;
    StatsShareOptions sheet(snapshotOf(withSpeed(month(60))), Water{false, true}, [&] { ++dismissed; });
    EXPECT_EQ(sheet.width(), 958);
    EXPECT_EQ(sheet.preview()->size(), QSize(620, 413));
    EXPECT_DOUBLE_EQ(sheet.preview()->scale(), 0.51625);
    EXPECT_TRUE(sheet.includeSpeed());
    EXPECT_TRUE(sheet.preview()->artwork().speed);
    EXPECT_TRUE(sheet.message().contains("Мой темп печати — 240 знаков в минуту."));
    EXPECT_EQ(sheet.status(), "");

    sheet.speedSwitch()->click();
    EXPECT_FALSE(sheet.includeSpeed());
    EXPECT_FALSE(sheet.preview()->artwork().speed);
    EXPECT_FALSE(sheet.message().contains("темп"));
    sheet.speedSwitch()->click();
    EXPECT_TRUE(sheet.preview()->artwork().speed);
    EXPECT_TRUE(sheet.message().contains("темп"));
    EXPECT_EQ(dismissed, 0);

    EXPECT_EQ(StatsShareOptions::speedDetail(240), "Добавим 240 зн/мин и сравнение с голосом.");
    EXPECT_EQ(StatsShareOptions::speedDetail(std::nullopt), "Ещё измеряем");
}

TEST_F(StatsShareTest, SaveAndCopyKeepTheSheetAndSetTheStatusShareClosesIt) {
    int dismissed = 0;
    const MonthlyStatsSnapshot snap = snapshotOf(withSpeed(month(60)));
    StatsShareOptions sheet(snap, Water{true, true}, [&] { ++dismissed; });
    sheet.speedSwitch()->click();

    desktop.answer = path("sheet.png");
    sheet.saveButton()->click();
    EXPECT_EQ(sheet.status(), "Изображение сохранено");
    sheet.copyButton()->click();
    EXPECT_EQ(sheet.status(), "Текст скопирован");
    EXPECT_EQ(pasteboard.string(), StatsSharePresenter::summary(snap, Options{false}));
    desktop.answer = std::nullopt;
    sheet.saveButton()->click();
    EXPECT_EQ(sheet.status(), "");
    EXPECT_EQ(dismissed, 0);

    sheet.shareButton()->click();
    EXPECT_EQ(dismissed, 1);
    ASSERT_EQ(desktop.shared.size(), 1u);
    EXPECT_EQ(desktop.shared[0].summary, StatsSharePresenter::summary(snap, Options{false}));

    sheet.closeButton()->click();
    EXPECT_EQ(dismissed, 2);
}

// A screen reader names every control of the sheet: the icon-only close and the drawn switch
// by what they do.
TEST_F(StatsShareTest, EveryControlOfTheSheetHasAName) {
    StatsShareOptions sheet(snapshotOf(withSpeed(month(60))), Water{true, true}, [] {});
    EXPECT_EQ(test::unnamedControls(&sheet), QStringList());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(sheet.speedSwitch())->text(QAccessible::Name), "Показывать мой темп");
}

}  // namespace
}  // namespace murmelo

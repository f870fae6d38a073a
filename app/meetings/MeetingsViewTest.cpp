#include "meetings/MeetingsView.h"

#include "input/ClipboardManager.h"
#include "meetings/DiarizeModels.h"
#include "meetings/MeetingNotes.h"
#include "meetings/MeetingTimesTestSupport.h"
#include "platform/Service.h"
#include "sim/ManualMainQueue.h"
#include "sim/SimDesktop.h"
#include "sim/SimPasteboard.h"
#include "ui/AlertPresenter.h"
#include "ui/AlertsTestSupport.h"
#include "ui/Symbols.h"
#include "vocabulary/AppVocab.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QKeyEvent>
#include "UnnamedControls.h"

#include <QLineEdit>
#include <gtest/gtest.h>
#include <ctime>

namespace murmelo {
namespace {

namespace MS = MeetingStore;
using Row = MeetingsState::Row;

using test::utc;

Row rowOf(std::optional<MS::Meta> meta, bool transcript = true, bool audio = true, qint64 bytes = 0) {
    Row row(MS::Folder(QStringLiteral("/nowhere/2026-03-14 09-30")));
    row.id = row.folder.name();
    row.meta = std::move(meta);
    row.hasTranscript = transcript;
    row.hasAudio = audio;
    row.audioBytes = bytes;
    return row;
}

MS::Meta metaOf(std::optional<QString> app, std::optional<QString> title, double seconds = 0) {
    MS::Meta m(utc("2026-03-14T06:30:00Z"), std::move(app));
    m.title = std::move(title);
    m.seconds = seconds;
    return m;
}

using test::AnsweringAlerts;

// Moscow time and the Russian locale; a store in the temporary home.
class MeetingsViewTest : public ::testing::Test {
protected:
    MeetingsViewTest() {
        ::tzset();
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        MS::setRootsForTesting(env.root() + "/meetings", env.root() + "/legacy");
    }
    ~MeetingsViewTest() override {
        QLocale::setDefault(savedLocale);
        MS::setRootsForTesting(std::nullopt);
        MS::setRecordingFolder(std::nullopt);
    }

    // The texts of the shown widgets with that object name, in the order of the widget tree.
    QStringList shown(QWidget& view, const QString& name) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList out;
        for (QWidget* w : view.findChildren<QWidget*>(name)) {
            if (!w->isVisibleTo(&view)) continue;
            if (auto* l = qobject_cast<QLabel*>(w)) out << l->text();
            else if (auto* b = qobject_cast<QAbstractButton*>(w)) out << b->text();
            else out << QString();
        }
        return out;
    }
    void click(QWidget& view, const QString& name) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (auto* b : view.findChildren<QAbstractButton*>(name))
            if (b->isVisibleTo(&view)) return b->click();
        ADD_FAILURE() << "no button " << name.toStdString();
    }

    MS::Folder make(const char* started, std::optional<QString> app, const QByteArray& transcript, const QByteArray& audio,
                    const std::function<void(MS::Meta&)>& change = {}) {
        auto folder = MS::create(utc(started), app);
        EXPECT_TRUE(folder);
        MS::update(*folder, [&](MS::Meta& m) {
            m.seconds = 600;
            if (change) change(m);
        });
        if (!transcript.isEmpty()) test::writeFile(folder->transcript(), transcript);
        if (!audio.isEmpty()) test::writeFile(folder->mic(), audio);
        return *folder;
    }

    test::ScopedEnv tz{"TZ", QByteArray("Europe/Moscow")};
    test::TestEnvironment env;
    QLocale savedLocale;
    AnsweringAlerts alerts;
    ScopedService<AlertPresenter> alertScope{alerts};
    sim::SimDesktop desktop;
    ScopedService<Workspace> desktopScope{desktop};
    // 15 January 2026: this year is 2026.
    sim::ManualClock clock;
    ScopedService<Clock> clockScope{clock};
    const Water w{false, false};
};

TEST_F(MeetingsViewTest, ListAndHeaderTexts) {
    auto echo = [](double share, bool micOnly = false, bool removed = false) {
        MS::Meta m = metaOf("Zoom", "Планёрка", 0);
        m.echoShare = share;
        m.micOnly = micOnly;
        m.audioRemoved = removed;
        return m;
    };
    const QString date = "суббота, 14 марта 2026 г. 09:30";
    // The clock says 2026.
    MS::Meta lastYear(utc("2025-12-31T20:59:00Z"), "Zoom");
    lastYear.seconds = 600;
    MS::Meta cut = metaOf("Zoom", std::nullopt, 25);
    cut.offeredSeconds = 45;
    const struct {
        const char* name;
        Row row;
        QString marks, subtitle;
    } cases[] = {
        {"title and app", rowOf(metaOf("Zoom", "Планёрка", 600)), "14 мар. 09:30 · Zoom · 10 мин", "Zoom · " + date + " · 10 мин"},
        {"app alone", rowOf(metaOf("Zoom", std::nullopt, 600)), "14 мар. 09:30 · 10 мин", date + " · 10 мин"},
        {"neither, no transcript", rowOf(metaOf(std::nullopt, std::nullopt, 0), false), "нет расшифровки", date},
        {"no transcript, no audio", rowOf(metaOf(std::nullopt, std::nullopt, 0), false, false), "", date},
        {"no meta", rowOf(std::nullopt, false), "нет расшифровки", "2026-03-14 09-30"},
        {"echo below a tenth", rowOf(echo(0.099)), "14 мар. 09:30 · Zoom", "Zoom · " + date},
        {"echo a tenth", rowOf(echo(0.1)), "14 мар. 09:30 · Zoom", "Zoom · " + date + " · эхо 10%"},
        {"echo whole percent", rowOf(echo(0.157, true, true)), "14 мар. 09:30 · Zoom",
         "Zoom · " + date + " · эхо 15% · только я · без аудио"},
        {"last year's", rowOf(lastYear), "31 дек. 2025 23:59 · 10 мин", "среда, 31 декабря 2025 г. 23:59 · 10 мин"},
        {"cut short", rowOf(cut), "14 мар. 09:30 · ⚠ записано 25 из 45 с: диск не принял запись",
         date + " · ⚠ записано 25 из 45 с: диск не принял запись"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MeetingsView::marks(c.row), c.marks) << c.name;
        EXPECT_EQ(MeetingsView::subtitle(c.row), c.subtitle) << c.name;
    }

    const QVector<Row> rows{rowOf(std::nullopt, true, true, 6291456), rowOf(std::nullopt, true, true, 4194304)};
    const struct {
        int days;
        QVector<Row> rows;
        QString footer;
    } footers[] = {
        {-1, rows, "2 встречи · 10 МБ · аудио навсегда"},
        {0, rows, "2 встречи · 10 МБ · аудио стирается сразу"},
        {30, rows, "2 встречи · 10 МБ · аудио 30 дней"},
        {21, {}, "0 встреч · 0 МБ · аудио 21 день"},
        {3, rows.mid(0, 1), "1 встреча · 6 МБ · аудио 3 дня"},
        // Less than a megabyte, rounded up to a tenth: never "0 МБ" for something.
        {3, {rowOf(std::nullopt, true, true, 300 * 1024)}, "1 встреча · 0.3 МБ · аудио 3 дня"},
        {3, {rowOf(std::nullopt, true, true, 1)}, "1 встреча · 0.1 МБ · аудио 3 дня"},
        {3, {rowOf(std::nullopt, true, true, 1048576 - 1)}, "1 встреча · 1 МБ · аудио 3 дня"},
    };
    for (const auto& f : footers) EXPECT_EQ(MeetingsView::footer(f.rows, f.days), f.footer) << f.days;
    EXPECT_EQ(MeetingsView::emptyHeading({}), "Записей пока нет");
    EXPECT_EQ(MeetingsView::emptyHeading(rows), "Ничего не нашлось");

    MS::Meta voices = metaOf(std::nullopt, std::nullopt);
    voices.voices = {{"2", 120}, {"1", 300}, {"3", 120}};
    const auto order = MeetingsView::voiceOrder(voices);
    ASSERT_EQ(order.size(), 3);
    EXPECT_EQ((QStringList{order[0].first, order[1].first, order[2].first}), (QStringList{"1", "2", "3"}));
}

// A transcribed two-channel meeting whose far side is one voice says why when the models are
// missing, and where to get them; nothing when they are there or there was nothing to tell apart.
TEST_F(MeetingsViewTest, AFarSideOfOneVoiceSaysTheModelsAreMissing) {
    test::ScopedEnv models{"MURMELO_DIARIZE_MODELS", (env.root() + "/diarize").toUtf8()};
    MS::Meta twoChannels = metaOf("Zoom", std::nullopt, 600);
    MS::Meta micOnly = twoChannels;
    micOnly.micOnly = true;
    MS::Meta split = twoChannels;
    split.voices = {{"Собеседник 1", 30}};
    const struct {
        const char* name;
        Row row;
        bool said;
    } cases[] = {
        {"one voice, no models", rowOf(twoChannels), true},
        {"not transcribed", rowOf(twoChannels, false), false},
        {"microphone only", rowOf(micOnly), false},
        {"voices told apart", rowOf(split), false},
    };
    for (const auto& c : cases) EXPECT_EQ(MeetingsView::voicesNotTold(c.row).has_value(), c.said) << c.name;
    EXPECT_TRUE(MeetingsView::voicesNotTold(rowOf(twoChannels))->contains("«Разделение по голосам»"));

    // The window shows it under the transcript.
    make("2026-03-14T06:30:00Z", "Zoom", "# Zoom\n\nТекст", "RIFF");
    MeetingsState st;
    st.reload();
    MeetingsView view(st, w);
    EXPECT_EQ(shown(view, "voicesNotTold").size(), 1);

    QDir().mkpath(env.root() + "/diarize");
    for (const char* file : {DiarizeModels::SEGMENTATION_FILE, DiarizeModels::EMBEDDING_FILE})
        test::writeFile(env.root() + "/diarize/" + file, "model");
    EXPECT_FALSE(MeetingsView::voicesNotTold(rowOf(twoChannels)).has_value());
}

TEST_F(MeetingsViewTest, AnEmptyStoreAndASearchThatFindsNothing) {
    MeetingsState st;
    st.reload();
    MeetingsView view(st, w);
    EXPECT_EQ(shown(view, "emptyHeading"), QStringList{"Записей пока нет"});
    EXPECT_EQ(shown(view, "emptyHint"), QStringList{"Двойное нажатие клавиши диктовки начинает запись"});
    EXPECT_EQ(shown(view, "footer"), QStringList{"0 встреч · 0 МБ · аудио 30 дней"});
    EXPECT_FALSE(view.grab().isNull());

    // A search hides the list but not the selected meeting.
    make("2026-03-14T06:30:00Z", "Zoom", "# Расшифровка\nпривет", "aud");
    st.reload();
    view.findChild<QLineEdit*>("search")->setText("нет такого");
    EXPECT_TRUE(shown(view, "rowTitle").isEmpty());
    EXPECT_EQ(shown(view, "listEmpty"), QStringList{"ничего не найдено"});
    EXPECT_EQ(shown(view, "title"), QStringList{"Zoom"});
    st.selected.reset();
    st.syncSelection();
    EXPECT_EQ(shown(view, "emptyHeading"), QStringList{"Ничего не нашлось"});
}

// A meeting with notes: the header's own names (here the application's) are never reported, a name that the
// transcript lacks is, until the custom vocabulary knows it.
TEST_F(MeetingsViewTest, NotesShowTheirUngroundedNamesUntilTheVocabularyKnowsThem) {
    const auto folder = make("2026-03-14T06:30:00Z", "Zoom", "# Расшифровка\n**Я** (00:05): обсудили бюджет с Олегом", "aud",
                             [](MS::Meta& m) { m.title = "Планёрка"; });
    test::writeFile(folder.notes(), (MeetingNotes::header(folder, MeetingNotes::Kind::notes) +
                                     "- Олег и Кузнецов согласовали бюджет\n").toUtf8());
    make("2026-03-13T06:30:00Z", std::nullopt, "# Расшифровка\nпро отпуск", "aud");
    MeetingsState st;
    st.reload();
    MeetingsView view(st, w);

    view.findChild<QLineEdit*>("search")->setText("кузнецов");
    EXPECT_EQ(shown(view, "rowTitle"), QStringList{"Планёрка"});
    EXPECT_EQ(shown(view, "rowFound"), QStringList{"найдено в тексте"});
    view.findChild<QLineEdit*>("search")->setText("");

    click(view, "tabNotes");
    ASSERT_EQ(st.kind, MeetingNotes::Kind::notes);
    EXPECT_EQ(shown(view, "status"), QStringList{"Нет в расшифровке: Кузнецов"});
    EXPECT_EQ(view.ungrounded(*st.current(), st.shownText()), QSet<QString>{"Кузнецов"});
    EXPECT_EQ(shown(view, "origin"), QStringList{"облако · " + MeetingNotes::MODEL()});
    EXPECT_TRUE(shown(view, "singleName").isEmpty()) << "no naming rows on the notes";
    EXPECT_FALSE(view.grab().isNull());

    setCustomVocab(customVocab() + "\nКузнецов");
    view.refresh();
    EXPECT_EQ(shown(view, "status"), QStringList{"Все имена нашлись в расшифровке"});

    // The summary tab with the cloud allowed: nothing leaves before the question, and a "no"
    // sends nothing.
    env.defaults().set("meetingNotesCloud", true);
    alerts.answer = 1;
    click(view, "tabSummary");
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].title, "Сделать резюме встречи?");
    EXPECT_TRUE(alerts.shown[0].informative.contains("Наружу уйдёт "));
    EXPECT_FALSE(st.busy);
    EXPECT_FALSE(folder.hasSummary());
    EXPECT_FALSE(MeetingNotes::wasOffered(folder));

    click(view, "tabTranscript");
    EXPECT_EQ(shown(view, "status"), QStringList{"Сделана на этой машине, наружу не уходила"});
    EXPECT_EQ(shown(view, "origin"), QStringList{"на этом компьютере"});
    EXPECT_EQ(view.ungrounded(*st.current(), st.shownText()), QSet<QString>{});
}

TEST_F(MeetingsViewTest, AMeetingWithoutTranscriptAndTheOneBeingRecorded) {
    const auto folder = make("2026-03-14T06:30:00Z", "Zoom", {}, "aud");
    MeetingsState st;
    st.reload();
    MeetingsView view(st, w);
    EXPECT_EQ(shown(view, "rowMarks"), QStringList{"14 мар. 09:30 · 10 мин · нет расшифровки"});
    EXPECT_EQ(shown(view, "placeholder"),
              QStringList{"Расшифровки нет - нажмите «Расшифровка», чтобы сделать её на этой машине."});
    EXPECT_EQ(shown(view, "tabTranscript"), QStringList{"Расшифровка"});
    EXPECT_EQ(view.findChild<QWidget*>("tabTranscript")->property("trailingSymbol").toString(), "plus.circle");
    EXPECT_EQ(shown(view, "status"), QStringList{""});
    EXPECT_TRUE(shown(view, "singleName").isEmpty());
    EXPECT_FALSE(view.grab().isNull());

    // Notes asked for with the cloud off: the tab opens on the blocked text.
    click(view, "tabNotes");
    EXPECT_EQ(st.kind, MeetingNotes::Kind::notes);
    EXPECT_EQ(shown(view, "placeholder"), QStringList{"Отправка в облако выключена в настройках"});
    // Allowed meanwhile (by another copy, through the settings file): the open tab follows.
    env.defaults().set(MeetingNotes::CLOUD_KEY, true);
    EXPECT_EQ(shown(view, "placeholder"), QStringList{"Этого вида ещё нет. Нажмите вкладку - расшифровка уйдёт облачной модели."});
    env.defaults().set(MeetingNotes::CLOUD_KEY, false);
    st.kind.reset();
    st.syncSelection();

    // Being recorded: neither transcribed nor deleted, the folder as it was.
    const QStringList before = QDir(folder.url).entryList(QDir::Files);
    MS::setRecordingFolder(folder.url);
    click(view, "tabTranscript");
    click(view, "delete");
    ASSERT_EQ(alerts.shown.size(), 2);
    for (const AlertModel& a : alerts.shown) EXPECT_EQ(a.title, "Запись ещё идёт - остановите её, потом удаляйте");
    EXPECT_FALSE(st.busy);
    EXPECT_EQ(QDir(folder.url).entryList(QDir::Files), before + QStringList{"recording.lock"});
    MS::setRecordingFolder(std::nullopt);
    EXPECT_EQ(QDir(folder.url).entryList(QDir::Files), before);
}

// A screen reader names every control of the window: a row by its meeting, also the one being
// recorded, the search field and its clear button.
TEST_F(MeetingsViewTest, EveryControlHasAName) {
    const auto recording = make("2026-03-14T06:30:00Z", "Zoom", {}, "aud");
    make("2026-03-13T06:30:00Z", "Zoom", "# Расшифровка\nпро бюджет", "aud", [](MS::Meta& m) { m.title = "Планёрка"; });
    MS::setRecordingFolder(recording.url);
    MeetingsState st;
    st.reload();
    MeetingsView view(st, w);
    view.findChild<QLineEdit*>("search")->setText("Zoom");
    EXPECT_EQ(test::unnamedControls(&view), QStringList());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view.findChild<QLineEdit*>("search"))->text(QAccessible::Name),
              "Поиск по записям");
    MS::setRecordingFolder(std::nullopt);
}

// The symbols of the pills, the tabs, the badge and the search are our drawings; a running
// job shows the spinner in the badge's place and puts the tabs and pills out of reach.
TEST_F(MeetingsViewTest, PillsTabsAndBadgesDrawOurSymbolsAndWorkShowsASpinner) {
    make("2026-03-14T06:30:00Z", "Zoom", "# Расшифровка\nпро бюджет", "aud", [](MS::Meta& m) { m.title = "Планёрка"; });
    MeetingsState st;
    st.reload();
    MeetingsView view(st, w);
    view.findChild<QLineEdit*>("search")->setText("бюджет");
    view.resize(940, 580);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto symbol = [&](const char* name, const char* property = "symbol") {
        QWidget* widget = nullptr;
        for (QWidget* w : view.findChildren<QWidget*>(name))
            if (w->isVisibleTo(&view)) widget = w;
        return widget ? widget->property(property).toString() : QStringLiteral("(none)");
    };
    const struct {
        const char* name;
        QString symbol, trailing;
    } pills[] = {
        {"tabTranscript", "text.alignleft", ""}, {"tabNotes", "list.bullet.rectangle", "plus.circle"},
        {"tabSummary", "text.quote", "plus.circle"}, {"copy", "doc.on.doc", ""},
        {"reveal", "folder", ""},  {"delete", "trash", ""},
        {"saveName", "checkmark", ""},
    };
    for (const auto& p : pills) {
        EXPECT_EQ(symbol(p.name), p.symbol) << p.name;
        EXPECT_EQ(symbol(p.name, "trailingSymbol"), p.trailing) << p.name;
    }
    EXPECT_EQ(symbol("clearSearch"), "xmark.circle.fill");
    for (const QWidget* badge : view.findChildren<QWidget*>("originBadge"))
        if (badge->isVisibleTo(&view)) EXPECT_EQ(badge->findChild<QLabel*>()->property("symbol").toString(), "desktopcomputer");
    // Every symbol the window asks for has a drawing: no dashed square in its place.
    for (const QWidget* w : view.findChildren<QWidget*>())
        if (const QString name = w->property("symbol").toString(); !name.isEmpty()) EXPECT_TRUE(Symbols::has(name)) << name.toStdString();
    EXPECT_FALSE(view.grab().isNull());

    st.busy = "Расшифровываю…";
    view.refresh();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shown(view, "busy"), QStringList{"Расшифровываю…"});
    EXPECT_EQ(shown(view, "spinner").size(), 1);
    EXPECT_TRUE(shown(view, "originBadge").isEmpty());
    for (const char* name : {"tabTranscript", "tabNotes", "tabSummary", "copy", "reveal", "delete", "saveName"})
        EXPECT_FALSE(view.findChild<QWidget*>(name)->isEnabled()) << name;
    EXPECT_TRUE(view.findChild<QLineEdit*>("search")->isEnabled());
}

TEST_F(MeetingsViewTest, NamingRowsSaveTrimmedNamesAndOfferARerun) {
    const auto single = make("2026-03-14T06:30:00Z", "Zoom", "# Расшифровка\nпривет", "aud");
    make("2026-03-13T06:30:00Z", "Telegram", "# Расшифровка\nпривет", "aud", [](MS::Meta& m) {
        m.voices = {{"Голос 2", 120}, {"Голос 1", 300}, {"Голос 3", 120}};
        m.recognisedVoices = {{"Голос 2", "Ольга"}, {"Голос 1", "Пётр"}};
        m.voiceNames = {{"Голос 1", "Пётр"}};
        m.nameCandidates = {"Анна", "Борис"};
    });
    MeetingsState st;
    st.reload();
    MeetingsView view(st, w);

    ASSERT_EQ(shown(view, "singleName").size(), 1);
    EXPECT_TRUE(shown(view, "rerunHint").isEmpty());
    auto* field = view.findChild<QWidget*>("singleName")->findChild<QLineEdit*>();
    QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, "  Иван  ");
    QCoreApplication::sendEvent(field, &typed);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &enter);
    EXPECT_EQ(MS::read(single)->otherName, "Иван");
    EXPECT_EQ(shown(view, "rerunHint"), QStringList{"в тексте появится после повтора"});
    EXPECT_EQ(shown(view, "rerun"), QStringList{"Переделать"});

    // Three voices: longest first, the guess only where no name is typed.
    click(view, "row");  // the first entry is the selected one
    st.selected = st.rows[1].id;
    st.syncSelection();
    EXPECT_TRUE(shown(view, "singleName").isEmpty());
    EXPECT_TRUE(shown(view, "rerunHint").isEmpty());
    EXPECT_EQ(shown(view, "voiceLabel"), (QStringList{"Голос 1", "Голос 2", "Голос 3"}));
    EXPECT_EQ(shown(view, "guess"), QStringList{"узнан: Ольга"});
    EXPECT_EQ(shown(view, "candidates").size(), 3);
    EXPECT_FALSE(view.grab().isNull());
    click(view, "guess");
    EXPECT_EQ(MS::read(st.current()->folder)->voiceNames, (QMap<QString, QString>{{"Голос 1", "Пётр"}, {"Голос 2", "Ольга"}}));
    EXPECT_TRUE(shown(view, "guess").isEmpty());
    EXPECT_EQ(shown(view, "rerun"), QStringList{"Переделать"});
}

TEST_F(MeetingsViewTest, CopyStaysOutOfTheHistoryAndRevealShowsTheFileOrTheFolder) {
    const auto folder = make("2026-03-14T06:30:00Z", "Zoom", "# Расшифровка · Zoom\n\nпривет", "aud");
    sim::SimPasteboard board;
    ScopedService<Pasteboard> boardScope{board};
    ClipboardManager clipboard{&board};
    ScopedService<ClipboardManager> clipboardScope{clipboard};
    clipboard.setEnabled(true);
    clipboard.start();
    board.copyFromOtherApp("старое", {});
    clipboard.poll();
    ASSERT_EQ(clipboard.items().size(), 1u);

    MeetingsState st;
    st.reload();
    MeetingsView view(st, w);
    EXPECT_EQ(shown(view, "reveal"), QStringList{"Показать в папке"});
    click(view, "copy");
    clipboard.poll();
    EXPECT_EQ(board.string(), "# Расшифровка · Zoom\n\nпривет");
    EXPECT_EQ(clipboard.items().size(), 1u);
    click(view, "reveal");

    // The notes tab has no file: nothing is copied, the folder itself is revealed.
    click(view, "tabNotes");
    board.copyFromOtherApp("другое", {});
    click(view, "copy");
    EXPECT_EQ(board.string(), "другое");
    click(view, "reveal");
    EXPECT_EQ(desktop.reveals, (std::vector<sim::SimDesktop::Reveal>{{folder.transcript(), folder.url}, {std::nullopt, folder.url}}));
    EXPECT_TRUE(alerts.shown.isEmpty());

    // No file manager: the user is told where the folder is.
    desktop.revealFails = true;
    click(view, "reveal");
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].title, "Папку не удалось показать");
    EXPECT_EQ(alerts.shown[0].informative, "Файловый менеджер не открылся. Папка встречи:\n" + folder.url);
}

}  // namespace
}  // namespace murmelo


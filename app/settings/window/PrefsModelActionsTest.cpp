#include "settings/dictation/ModelShelf.h"
#include "settings/window/PrefsWindow.h"

#include "settings/controls/PrefsInputControls.h"
#include "settings/controls/PrefsKeycap.h"
#include "settings/controls/PrefsLayoutPieces.h"
#include "settings/dictation/PrefsRecognitionCards.h"

#include "LocalHttpServer.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "dictation/RecognitionLanguage.h"
#include "layout/LayoutSwitcherTestSupport.h"
#include "settings/dictation/ModelDownload.h"
#include "ui/AlertPresenter.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

using namespace murmelo;
using test::readFile;
using test::sha;
using test::writeFile;

namespace {

// The catalog with its addresses on the local server, a models folder in the test's home, and
// a recognition service whose answers the test gives.
struct TestShelf final : ModelShelf {
    QList<ModelChoice> models;
    QString dir;
    QString selected = QStringLiteral("tiny");
    QStringList started;
    QList<std::function<void(bool)>> probes;
    bool transducer = true;

    QList<ModelChoice> catalog() override { return models; }
    QString modelsDir() override { return dir; }
    QString selectedID() override { return selected; }
    void setSelectedID(const QString& id) override { selected = id; }
    bool isDownloaded(const ModelChoice& m) override { return QFileInfo::exists(dir + "/" + m.filename); }
    bool isUsable(const ModelChoice& m) override { return isDownloaded(m); }
    void start(const ModelChoice& m) override { started << m.id; }
    void recognitionReady(std::function<void(bool)> callback) override { probes << std::move(callback); }
    void refreshModelMenu() override {}
    bool transducerAvailable() override { return transducer; }
    qint64 minimumDownloadBytes() override { return 1000; }
};

struct Alerts final : AlertPresenter {
    QList<AlertModel> shown;
    int answer = 0;
    std::function<void()> whileOpen;
    int run(const AlertModel& alert) override {
        shown << alert;
        if (whileOpen) whileOpen();
        return answer;
    }
};

class PrefsModelActionsTest : public ::testing::Test {
protected:
    PrefsModelActionsTest() { LayoutSwitcher::install(&engine); }
    ~PrefsModelActionsTest() override { LayoutSwitcher::install(nullptr); }
    void SetUp() override {
        shelf.dir = env.root() + "/models";
        for (ModelChoice m : MODELS()) {
            m.url = server.url("/" + m.filename).toString();
            shelf.models << m;
        }
        ASSERT_EQ(tiny().filename, "ggml-tiny.bin");
        writeFile(shelf.dir + "/ggml-tiny.bin", QByteArray(10, 't'));
    }

    ModelChoice entry(const QString& id) { return *shelf.model(id); }
    ModelChoice tiny() { return entry("tiny"); }
    // Runs the download the window started until it ended.
    void waitForDownload() { ASSERT_TRUE(env.waitFor([&] { return !ctl.downloading(); })); }
    // A single-file model the server hands out, with the catalog's digest of `served`.
    ModelChoice serveTurbo(const QByteArray& body, const QByteArray& digestOf) {
        ModelChoice& turbo = shelf.models[shelf.models.indexOf(entry("turbo"))];
        turbo.sha256 = sha(digestOf);
        server.set("/" + turbo.filename, {200, body});
        return turbo;
    }

    test::TestEnvironment env;
    // The real owners read the layout switch from its engine.
    test::PartSlots steps;
    test::SlotParts parts{steps};
    LayoutSwitcher engine{parts};
    test::LocalHttpServer server;
    TestShelf shelf;
    ScopedService<ModelShelf> shelfScope{shelf};
    Alerts alerts;
    ScopedService<AlertPresenter> alertsScope{alerts};
    LivePrefsOwners owners;
    PrefsWindow ctl{owners};
    ScopedService<PrefsWindow> ctlScope{ctl};
    PrefsState& st = ctl.state();
};

TEST_F(PrefsModelActionsTest, AFailedDownloadShowsTheDownloadersTextAndChangesNothing) {
    struct Case {
        const char* name;
        test::LocalHttpServer::Reply reply;
        QString text;
    };
    const QByteArray body(5000, 'w');
    const std::vector<Case> cases{
        {"checksum mismatch", {200, body}, "контрольная сумма не сошлась"},
        {"refused by the server", {404, body}, "сервер моделей ответил HTTP 404"},
    };
    for (const Case& c : cases) {
        alerts.shown.clear();
        const ModelChoice turbo = serveTurbo(body, "another model");
        server.set("/" + turbo.filename, c.reply);
        ctl.refresh();
        ctl.selectModel(turbo.id);
        EXPECT_FALSE(st.modelsEnabled()) << c.name;
        EXPECT_TRUE(st.progressShown()) << c.name;
        waitForDownload();
        ASSERT_EQ(alerts.shown.size(), 1) << c.name;
        EXPECT_EQ(alerts.shown[0].title, "Не удалось загрузить модель") << c.name;
        EXPECT_TRUE(alerts.shown[0].informative.startsWith(c.text)) << c.name << alerts.shown[0].informative.toStdString();
        EXPECT_FALSE(QFileInfo::exists(shelf.dir + "/" + turbo.filename)) << c.name;
        EXPECT_EQ(shelf.selected, "tiny") << c.name;
        EXPECT_TRUE(shelf.started.isEmpty()) << c.name;
        EXPECT_TRUE(st.modelsEnabled()) << c.name;
        EXPECT_FALSE(st.progressShown()) << c.name;
        EXPECT_EQ(st.footer(), "Выбрана: " + tiny().shortTitle) << c.name;
    }
}

TEST_F(PrefsModelActionsTest, AGoodDownloadIsSelectedStartedAndPolledUntilReady) {
    const QByteArray body(5000, 'g');
    const ModelChoice turbo = serveTurbo(body, body);
    QStringList texts;
    QObject::connect(&st, &PrefsState::changed, [&](PrefsModelField f) {
        if (f == PrefsModelField::progressText && (texts.isEmpty() || texts.last() != st.progressText()))
            texts << st.progressText();
    });
    ctl.selectModel(turbo.id);
    waitForDownload();
    ASSERT_GE(texts.size(), 3) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts.first(), "Подготовка загрузки " + turbo.shortTitle + "…");
    EXPECT_TRUE(texts.contains("Загрузка " + turbo.shortTitle + ": 100% (" + humanBytes(5000) + " / " + humanBytes(5000) + ")"))
        << texts.join(" | ").toStdString();
    EXPECT_EQ(texts.last(), "Проверяем загруженный файл…");
    EXPECT_TRUE(alerts.shown.isEmpty());
    EXPECT_EQ(readFile(shelf.dir + "/" + turbo.filename), body);
    EXPECT_EQ(shelf.selected, turbo.id);
    EXPECT_EQ(shelf.started, QStringList{turbo.id});
    EXPECT_EQ(st.modelID(), turbo.id);
    EXPECT_EQ(st.footer(), "Модель: " + turbo.shortTitle + " · Запускается…");
    env.advance(1.5);
    ASSERT_EQ(shelf.probes.size(), 1);
    shelf.probes.takeFirst()(true);
    EXPECT_EQ(st.footer(), "Модель: " + turbo.shortTitle + " · Готова");
    env.advance(10);
    EXPECT_TRUE(shelf.probes.isEmpty());
}

TEST_F(PrefsModelActionsTest, ProgressTextTruncatesAndSaysWhenTheLengthIsUnknown) {
    const ModelChoice turbo = serveTurbo(QByteArray(5000, 'g'), "x");
    server.set("/" + turbo.filename, {200, {}, true, -1, true});  // never answers
    ctl.beginDownload(turbo);
    struct Case {
        double fraction;
        qint64 written, expected;
        QString text;
    };
    const std::vector<Case> cases{
        {0.999, 999, 1000, "99% (" + humanBytes(999) + " / " + humanBytes(1000) + ")"},
        {0, 2048, 0, "0% (" + humanBytes(2048) + " / ?)"},
        {0.45, 45, 100, "45% (" + humanBytes(45) + " / " + humanBytes(100) + ")"},
    };
    for (const Case& c : cases) {
        ctl.downloadProgress(turbo.id, c.fraction, c.written, c.expected);
        EXPECT_EQ(st.progressText(), "Загрузка " + turbo.shortTitle + ": " + c.text);
        EXPECT_DOUBLE_EQ(st.progressValue(), c.fraction);
    }
    // Another download's progress (onboarding's) is not this window's.
    ctl.downloadProgress("tiny", 0.9, 9, 10);
    EXPECT_DOUBLE_EQ(st.progressValue(), 0.45);
}

TEST_F(PrefsModelActionsTest, ThePollGivesUpAfterThirtyFiveSecondsAndIgnoresStaleAnswers) {
    const ModelChoice turbo = entry("turbo");
    ctl.pollReady(tiny());
    env.advance(1.5);
    ASSERT_EQ(shelf.probes.size(), 1);
    // A service that does not answer is not asked again on every tick.
    env.advance(6);
    EXPECT_EQ(shelf.probes.size(), 1);
    auto late = shelf.probes.takeFirst();

    // A newer poll; the earlier poll's answer arrives afterwards and changes nothing.
    ctl.pollReady(turbo);
    late(true);
    EXPECT_EQ(st.footer(), "Модель: " + turbo.shortTitle + " · Запускается…");
    double waited = 0;
    while (!st.footer().endsWith("Попробуйте другую модель.") && waited < 60) {
        env.advance(1.5);
        waited += 1.5;
        while (!shelf.probes.isEmpty()) shelf.probes.takeFirst()(false);
    }
    EXPECT_EQ(st.footer(), "Модель: " + turbo.shortTitle + " · Не отвечает. Попробуйте другую модель.");
    EXPECT_GT(waited, 35);
    EXPECT_LE(waited, 37.5);
    env.advance(10);
    EXPECT_TRUE(shelf.probes.isEmpty());
}

// The models folder of a user with the tiny model selected.
class ModelFolderTest : public PrefsModelActionsTest {
protected:
    void SetUp() override {
        PrefsModelActionsTest::SetUp();
        const QString d = shelf.dir;
        writeFile(d + "/ggml-large-v3-turbo.bin", QByteArray(3000, 'b'));
        writeFile(d + "/parakeet-tdt-v3/encoder.int8.onnx", QByteArray(700, 'e'));
        writeFile(d + "/parakeet-tdt-v3/tokens.txt", QByteArray(20, 'k'));
        writeFile(d + "/parakeet-tdt-v3/.partial", QByteArray(9000, 'h'));
        writeFile(d + "/parakeet-tdt-v3.download", QByteArray(4000, 'a'));
        writeFile(d + "/.ggml-large-v3-q5_0.bin.part", QByteArray(4000, 'p'));
        writeFile(d + "/notes.txt", "notes");
        // A link inside a model folder to a file that is not ours: it neither counts nor goes.
        writeFile(env.root() + "/elsewhere/kept.onnx", QByteArray(50000, 'x'));
        ASSERT_TRUE(QFile::link(env.root() + "/elsewhere/kept.onnx", d + "/parakeet-tdt-v3/joiner.int8.onnx"));
    }
    QString path(const char* name) { return shelf.dir + "/" + name; }
};

TEST_F(ModelFolderTest, TheDiskLineCountsOnlyVisibleFilesOfUnusedModels) {
    EXPECT_EQ(ctl.unusedModelFiles(), (QStringList{path("ggml-large-v3-turbo.bin"), path("parakeet-tdt-v3")}));
    ctl.refresh();
    EXPECT_EQ(st.diskText(), "Неиспользуемые модели: " + humanBytes(3000 + 720));
    EXPECT_TRUE(st.cleanupEnabled());

    // With the transducer selected the first downloaded whisper model stays as its standby.
    shelf.selected = "parakeet-tdt-v3";
    EXPECT_EQ(ctl.unusedModelFiles(), QStringList{path("ggml-tiny.bin")});
    // An unknown selection keeps nothing.
    shelf.selected = "gone";
    EXPECT_EQ(ctl.unusedModelFiles(),
              (QStringList{path("ggml-large-v3-turbo.bin"), path("ggml-tiny.bin"), path("parakeet-tdt-v3")}));
}

TEST_F(ModelFolderTest, CleanupRemovesWhatIsStillUnusedWhenConfirmed) {
    ctl.refresh();
    alerts.answer = 1;  // "Отмена"
    ctl.cleanup();
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].title, "Освободить " + humanBytes(3720) + "?");
    EXPECT_TRUE(alerts.shown[0].informative.contains("• " + entry("turbo").menuTitle + "\n• " +
                                                     entry("parakeet-tdt-v3").menuTitle));
    EXPECT_EQ(alerts.shown[0].buttons, (QStringList{"Удалить", "Отмена"}));
    EXPECT_TRUE(QFileInfo::exists(path("ggml-large-v3-turbo.bin")));
    EXPECT_FALSE(env.logContains("очистка"));

    alerts.answer = 0;
    ctl.cleanup();
    EXPECT_TRUE(env.logContains("очистка: удалены ggml-large-v3-turbo.bin, parakeet-tdt-v3"));
    EXPECT_EQ(QDir(shelf.dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{".ggml-large-v3-q5_0.bin.part", "ggml-tiny.bin", "notes.txt", "parakeet-tdt-v3.download"}));
    EXPECT_EQ(readFile(env.root() + "/elsewhere/kept.onnx"), QByteArray(50000, 'x'));
    EXPECT_EQ(st.diskText(), "Нет моделей для удаления");
    EXPECT_FALSE(st.cleanupEnabled());
}

TEST_F(ModelFolderTest, AModelSelectedWhileTheQuestionIsOpenIsKept) {
    alerts.whileOpen = [&] { shelf.selected = "turbo"; };
    ctl.cleanup();
    const QStringList lines = env.logLines().filter("очистка");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith("очистка: удалены parakeet-tdt-v3")) << lines[0].toStdString();
    EXPECT_EQ(readFile(path("ggml-large-v3-turbo.bin")), QByteArray(3000, 'b'));
    EXPECT_FALSE(QFileInfo::exists(path("parakeet-tdt-v3")));
}

TEST_F(ModelFolderTest, CleanupStaysOffWhileADownloadRuns) {
    const ModelChoice q5 = entry("q5");
    server.set("/" + q5.filename, {200, {}, true, -1, true});  // never answers
    ctl.refresh();
    ASSERT_TRUE(st.cleanupEnabled());
    ctl.beginDownload(q5);
    EXPECT_FALSE(st.cleanupEnabled());
    ctl.refresh();
    EXPECT_FALSE(st.cleanupEnabled());
    EXPECT_FALSE(st.modelsEnabled());
    // Choices are refused while it runs.
    ctl.selectModel("turbo");
    EXPECT_EQ(shelf.selected, "tiny");
}

TEST_F(PrefsModelActionsTest, TheTransducerNeedsTheAutomaticLanguage) {
    const ModelChoice parakeet = entry("parakeet-tdt-v3");
    ctl.pickRecogLang("de");
    EXPECT_EQ(RecognitionLanguage::current(), "de");
    EXPECT_TRUE(env.logContains("язык распознавания: закреплён de"));
    ctl.selectModel(parakeet.id);
    EXPECT_EQ(st.footer(), "Для этой модели сначала выберите язык «Автоматически».");
    shelf.transducer = false;
    ctl.selectModel(parakeet.id);
    EXPECT_EQ(st.footer(), "Эта модель недоступна в текущей сборке. Выберите другую модель.");

    // Pinned while the transducer downloaded: its end brings the language back to automatic.
    ctl.finishDownload(parakeet, true, std::nullopt);
    EXPECT_EQ(shelf.selected, parakeet.id);
    EXPECT_EQ(RecognitionLanguage::current(), "auto");
    EXPECT_EQ(st.recogLang(), "auto");
    ctl.pickRecogLang("fr");
    EXPECT_EQ(RecognitionLanguage::current(), "auto");
}

TEST_F(PrefsModelActionsTest, TheCardsMidDownloadShowTheBarAndAClosedList) {
    const ModelChoice turbo = serveTurbo(QByteArray(5000, 'g'), "x");
    server.set("/" + turbo.filename, {200, {}, true, -1, true});  // never answers
    ctl.refresh();
    st.modelsExpanded = true;
    ctl.beginDownload(turbo);
    ctl.downloadProgress(turbo.id, 0.45, 450, 1000);
    PrefsRecognitionCards cards(st, ctl, Water{false, true});
    cards.resize(560, cards.sizeHint().height());
    const QImage page = cards.grab().toImage();
    // MURMELO_RENDER_DIR keeps the picture for a look by eye.
    if (qEnvironmentVariableIsSet("MURMELO_RENDER_DIR"))
        page.save(qEnvironmentVariable("MURMELO_RENDER_DIR") + "/recognition-mid-download.png");

    ASSERT_NE(cards.progressLabel(), nullptr);
    EXPECT_EQ(cards.progressLabel()->text(),
              "Загрузка " + turbo.shortTitle + ": 45% (" + humanBytes(450) + " / " + humanBytes(1000) + ")");
    ASSERT_NE(cards.progressBar(), nullptr);
    const QImage bar = cards.progressBar()->grab().toImage();
    const int y = bar.height() / 2;
    const QColor accent = Water{false, true}.acc();
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
    };
    EXPECT_TRUE(near(bar.pixelColor(int(bar.width() * 0.40), y), accent));
    EXPECT_FALSE(near(bar.pixelColor(int(bar.width() * 0.50), y), accent));
    EXPECT_FALSE(cards.modelPicker()->face()->isEnabled());
    ASSERT_NE(cards.rowPill("tiny"), nullptr);
    for (const ModelChoice& m : shelf.models) EXPECT_FALSE(cards.rowPill(m.id)->isEnabled()) << m.id.toStdString();
    EXPECT_FALSE(cards.freePill()->isEnabled());

    // Later reports move the same line and bar.
    ctl.downloadProgress(turbo.id, 0.5, 500, 1000);
    EXPECT_EQ(cards.progressLabel()->text(),
              "Загрузка " + turbo.shortTitle + ": 50% (" + humanBytes(500) + " / " + humanBytes(1000) + ")");
    EXPECT_DOUBLE_EQ(cards.progressBar()->value(), 0.5);

    // The download's end gives the list back, the new model ticked.
    ctl.finishDownload(turbo, true, std::nullopt);
    EXPECT_TRUE(cards.modelPicker()->face()->isEnabled());
    EXPECT_EQ(cards.progressBar(), nullptr);
    EXPECT_EQ(cards.rowPill(turbo.id)->model.title, "Загрузить и выбрать");  // the stand-in catalog has no file
    EXPECT_EQ(cards.rowPill("tiny")->model.title, "Выбрать");
    EXPECT_EQ(cards.footerLabel()->text(), "Модель: " + turbo.shortTitle + " · Запускается…");
}

TEST(PrefsRecognitionChoices, LanguageAndCleanupOptions) {
    test::TestEnvironment env;
    EXPECT_EQ(PrefsRecognitionCards::languageOptions("parakeet-tdt-v3").size(), 1);
    const auto all = PrefsRecognitionCards::languageOptions("q5");
    ASSERT_EQ(all.size(), 16);
    EXPECT_EQ(all[0].title(), "Автоматически");
    EXPECT_EQ(all[0].value, "auto");
    EXPECT_EQ(all[15].value, "ar");
    const auto modes = PrefsRecognitionCards::cleanupOptions();
    ASSERT_EQ(modes.size(), 3);
    EXPECT_EQ(modes[1].title(), "Чисто");
    EXPECT_EQ(PrefsRecognitionCards::cleanupHint(SmartCleanupMode::structured),
              "Также обрабатывает продиктованные знаки, переносы, числа и единицы.");
}

}  // namespace

// Choosing a recognition model on the dictation page: it downloads from a test catalog on the
// local server, is checked, selected and started, the status line follows the server until it
// answers, and the next dictation is recognised by it.
#include "Desk.h"
#include "DictationSupport.h"
#include "LocalHttpServer.h"
#include "StandIns.h"
#include "TestFiles.h"

#include "base/Log.h"
#include "dictation/DictationSeam.h"
#include "dictation/ServerManager.h"
#include "layout/LayoutSwitcherTestSupport.h"
#include "settings/dictation/ModelShelf.h"
#include "settings/window/PrefsWindow.h"
#include "ui/AppState.h"

#include <QThreadPool>
#include <memory>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

using e2e::kCommand;
using e2e::kRightCtrl;

class ModelChoiceTest : public e2e::RecognitionFixture {
protected:
    ModelChoiceTest() {
        LayoutSwitcher::install(&engine);
        DictationSeam::shared().tapDictationInstall();
        AppState::shared().ensureStatusItem();
        recordTakes();

        const QString scripts = desk.env.root() + "/scripts";
        test::writeFile(scripts + "/default.txt", "модель на месте\n");
        qputenv("MURMELO_WHISPER_STAND_IN_SCRIPTS", scripts.toUtf8());
        port = test::freePort();
        ServerManager::Config config;
        config.binary = test::toolPath("murmelo-whisper-stand-in");
        config.modelsDir = desk.env.root() + "/models";
        config.port = port;
        config.background = [this](std::function<void()> job) { pool.start(std::move(job)); };
        manager = std::make_unique<ServerManager>(config);
        // The dictation's path sends speech only to the server the shared manager started.
        managerScope = std::make_unique<ScopedService<ServerManager>>(*manager);

        tiny = *modelWithID("tiny");
        tiny.url = server.url("/ggml-tiny.bin").toString();
        tiny.sha256 = test::sha(body);
        server.set("/ggml-tiny.bin", {200, body});
        QList<ModelChoice> catalog{tiny};
        shelf = std::make_unique<LiveModelShelf>(*manager, catalog, 1000);
        shelfScope = std::make_unique<ScopedService<ModelShelf>>(*shelf);
    }
    ~ModelChoiceTest() override {
        if (prefs.window()) prefs.window()->hide();
        const qint32 pid = manager->pid();
        manager->stop();
        if (pid > 0) {
            EXPECT_TRUE(until([pid] { return !test::isAlive(pid); }));
        }
        EXPECT_TRUE(until([this] { return pool.activeThreadCount() == 0; }));
        qunsetenv("MURMELO_WHISPER_STAND_IN_SCRIPTS");
        LayoutSwitcher::install(nullptr);
    }

    // The real owners read the layout switch from its engine.
    test::PartSlots steps;
    test::SlotParts parts{steps};
    LayoutSwitcher engine{parts};
    const QByteArray body = QByteArray(40000, 'm');
    test::LocalHttpServer server;
    QThreadPool pool;
    std::unique_ptr<ServerManager> manager;
    std::unique_ptr<ScopedService<ServerManager>> managerScope;
    ModelChoice tiny;
    std::unique_ptr<LiveModelShelf> shelf;
    std::unique_ptr<ScopedService<ModelShelf>> shelfScope;
    LivePrefsOwners owners;
    PrefsWindow prefs{owners};
    ScopedService<PrefsWindow> prefsScope{prefs};
};

TEST_F(ModelChoiceTest, APickedModelIsDownloadedCheckedStartedAndRecognises) {
    const QString settingsFile = desk.env.root() + "/defaults.json";
    Defaults store(settingsFile);
    ScopedService<Defaults> storeScope(store);
    desk.setting("smartCleanup.mode.v1", "literal");
    desk.setting("silenceGateVAD", false);
    prefs.show(PrefsTab::dictation);
    PrefsState& st = prefs.state();
    EXPECT_NE(st.modelID(), "tiny");

    QStringList texts, footers;
    QObject::connect(&st, &PrefsState::changed, [&](PrefsModelField f) {
        if (f == PrefsModelField::progressText) texts << st.progressText();
        if (f == PrefsModelField::footer) footers << st.footer();
    });
    prefs.selectModel("tiny");
    EXPECT_FALSE(st.modelsEnabled());
    ASSERT_TRUE(until([&] { return !prefs.downloading(); }));
    const QString total = humanBytes(body.size());
    EXPECT_TRUE(texts.contains("Загрузка " + tiny.shortTitle + ": 100% (" + total + " / " + total + ")")) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts.last(), "Проверяем загруженный файл…");
    EXPECT_TRUE(st.modelsEnabled());
    EXPECT_EQ(st.modelID(), "tiny");
    EXPECT_EQ(currentSelectedID(), "tiny");
    EXPECT_EQ(test::readFile(desk.env.root() + "/models/ggml-tiny.bin"), body);
    EXPECT_EQ(st.footer(), "Модель: " + tiny.shortTitle + " · Запускается…");

    // The stand-in starts in real time, the poll runs on the test's clock: the clock moves only
    // once the server answers, or a slow start on a loaded machine would be read as a server
    // that never answers.
    struct Probe {
        bool pending = false, ready = false;
    };
    const auto probe = std::make_shared<Probe>();  // shared: an answer may come after a failed wait
    ASSERT_TRUE(until([&] {
        if (!probe->pending && !probe->ready) {
            probe->pending = true;
            manager->recognitionReady([probe](bool ready) { *probe = {false, ready}; });
        }
        return probe->ready;
    })) << [&] {
        QString why;
        manager->trustedEndpoint(&why);
        return ("the started stand-in never answered: " + why + "\n" + QString::fromUtf8(test::readFile(Log::sidecarPath("whisper-server.log"))) +
                "\n" + desk.env.logText())
            .toStdString();
    }();
    // The poll asks every 1.5 s until the started server answers.
    ASSERT_TRUE(until([&] {
        desk.env.advance(1.5);
        return st.footer() == "Модель: " + tiny.shortTitle + " · Готова";
    })) << footers.join(" | ").toStdString();
    EXPECT_EQ(desk.env.logText().count("whisper-server старт: ggml-tiny.bin"), 1);

    desk.open("org.kde.kate");
    play(2.0);
    const size_t before = outcomes.size();
    desk.hold(kRightCtrl, 2.0, kCommand);
    desk.wait(0.3);
    ASSERT_TRUE(until([&] { return outcomes.size() > before; }));
    EXPECT_EQ(desk.fieldText(), "модель на месте");

    // The choice is in the settings file: a store read anew holds it.
    Defaults reread(settingsFile);
    ScopedService<Defaults> rereadScope(reread);
    EXPECT_EQ(currentSelectedID(), "tiny");
}

}  // namespace

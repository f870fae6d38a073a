// The first launch of a new user: onboarding fetches the first voice model from the test
// catalog (served on this machine) while the window is up, a dictation press meanwhile is
// refused, and once the model is in place the recognition server (the stand-in, started by
// the server manager with the real command line) recognises the next press.
#include "DictationSupport.h"
#include "LocalHttpServer.h"
#include "ScopedEnv.h"
#include "StandIns.h"
#include "TestFiles.h"

#include "base/Defaults.h"
#include "dictation/DictationSeam.h"
#include "dictation/ServerManager.h"
#include "layout/LayoutSwitcher.h"
#include "layout/LayoutSwitcherTestSupport.h"
#include "onboarding/FirstRunVoiceModel.h"
#include "onboarding/OnboardingAccents.h"
#include "onboarding/OnboardingContract.h"
#include "onboarding/OnboardingSeam.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/PermissionsOnboarding.h"
#include "shell/OnboardingLink.h"
#include "sim/SimPermissions.h"
#include "ui/AppState.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

using e2e::kCommand;
using e2e::kRightCtrl;

class FirstLaunchModelTest : public e2e::RecognitionFixture {
protected:
    FirstLaunchModelTest() {
        // The first-run settings switch the layout correction through its engine.
        LayoutSwitcher::install(&engine);
        DictationSeam::shared().tapDictationInstall();
        AppState::shared().ensureStatusItem();
        recordTakes();
        dictationSeam.refreshModelMenu = [this] { ++menuRefreshes; };
        system.microphone = MicrophoneAuthorization::authorized;
        system.trusted = true;

        test::writeFile(scripts + "/default.txt", "первая фраза\n");
        QRandomGenerator random(89);
        modelFile.resize(60000);
        for (char& c : modelFile) c = char(random.bounded(256));
        http.set("/q5", {200, modelFile});

        port = test::freePort();
        ServerManager::Config config;
        config.binary = test::toolPath("murmelo-whisper-stand-in");
        config.modelsDir = Folders::join(desk.env.root(), "models");
        config.port = port;
        config.vadModel = [] { return std::optional<QString>(); };
        manager = std::make_unique<ServerManager>(config);
        // The dictation's path sends speech only to the server the shared manager started.
        managerScope = std::make_unique<ScopedService<ServerManager>>(*manager);
        neighbours.waitServerReady = [this](double timeout) { return manager->waitReady(timeout); };

        FirstRunVoiceModel::Environment environment;
        environment.server = manager.get();
        environment.minimumBytes = 10000;
        environment.catalog = [this] {
            QList<ModelChoice> catalog = MODELS();
            for (ModelChoice& m : catalog)
                if (m.id == "q5") {
                    m.url = http.url("/q5").toString();
                    m.sha256 = test::sha(modelFile);
                }
            return catalog;
        };
        model = std::make_unique<FirstRunVoiceModel>(Defaults::shared(), environment);
        modelScope = std::make_unique<ScopedService<FirstRunVoiceModel>>(*model);
        onboarding = std::make_unique<PermissionsOnboarding>(link, Defaults::shared());
        link.serve(*onboarding);
        neighbours.deferVoiceInputUntilModelReady = [this] { return onboarding->deferVoiceInputUntilModelReady(); };
        linkOnboarding();
    }
    ~FirstLaunchModelTest() override {
        onboarding.reset();
        if (manager) manager->stop();
        LayoutSwitcher::install(nullptr);
    }

    bool dictate(double seconds) {
        const size_t before = outcomes.size();
        desk.hold(kRightCtrl, seconds, kCommand);
        desk.wait(0.3);
        return until([&] { return outcomes.size() > before; });
    }
    int serverStarts() const { return desk.logCount("whisper-server старт: ggml-large-v3-turbo-q5_0.bin"); }

    test::PartSlots steps;
    test::SlotParts parts{steps};
    LayoutSwitcher engine{parts};
    const QString scripts = Folders::join(desk.env.root(), "scripts");
    test::ScopedEnv scriptDir{"MURMELO_WHISPER_STAND_IN_SCRIPTS", scripts.toUtf8()};
    sim::SimPermissions system;
    ScopedService<Permissions> permissionsScope{static_cast<Permissions&>(system)};
    DictationSeam dictationSeam;
    ScopedService<DictationSeam> dictationSeamScope{dictationSeam};
    OnboardingSeam onboardingSeam;
    ScopedService<OnboardingSeam> onboardingSeamScope{onboardingSeam};
    test::LocalHttpServer http;
    QByteArray modelFile;
    std::unique_ptr<ServerManager> manager;
    std::unique_ptr<ScopedService<ServerManager>> managerScope;
    std::unique_ptr<FirstRunVoiceModel> model;
    std::unique_ptr<ScopedService<FirstRunVoiceModel>> modelScope;
    OnboardingLink link;
    std::unique_ptr<PermissionsOnboarding> onboarding;
    int menuRefreshes = 0;
};

}  // namespace

TEST_F(FirstLaunchModelTest, TheFirstModelArrivesWhileEarlyPressesAreRefusedAndThenRecognises) {
    onboarding->showAtLaunchIfNeeded();
    EXPECT_TRUE(desk.logHas("онбординг: решение=full"));
    EXPECT_EQ(model->phase(), VoiceModelPreparationPhase::downloading);
    EXPECT_TRUE(Defaults::shared().boolValue(OnboardingContract::modelRequestedKey));
    // Start-up asks through the seam and leaves the download to onboarding.
    EXPECT_TRUE(OnboardingSeam::shared().onboardingIsManagingModelSetup());

    // Pressed before the model is there: nothing is recorded, the window comes back.
    play(1.5);
    desk.hold(kRightCtrl, 1.0, kCommand);
    desk.wait(0.3);
    EXPECT_TRUE(desk.logHas("голосовой ввод ещё готовится — раннее нажатие не начинает запись"));
    EXPECT_TRUE(paths.isEmpty());
    EXPECT_TRUE(outcomes.empty());

    ASSERT_TRUE(until([&] { return model->isReady(); }));
    EXPECT_FALSE(Defaults::shared().boolValue(OnboardingContract::modelRequestedKey));
    EXPECT_EQ(model->receivedBytes(), modelFile.size());
    EXPECT_EQ(model->expectedBytes(), modelFile.size());
    EXPECT_EQ(currentSelectedID(), "q5");
    EXPECT_EQ(menuRefreshes, 1);
    ASSERT_TRUE(manager->lastModel().has_value());
    EXPECT_EQ(manager->lastModel()->id, "q5");
    EXPECT_FALSE(OnboardingSeam::shared().onboardingIsManagingModelSetup());
    EXPECT_FALSE(onboarding->deferVoiceInputUntilModelReady());

    desk.open("org.kde.kate");
    play(2.0);
    ASSERT_TRUE(dictate(2.0));
    EXPECT_EQ(outcomes, std::vector{DictationVisualCompletion::succeeded});
    EXPECT_EQ(desk.fieldText(), "первая фраза");
    EXPECT_EQ(serverStarts(), 1);
}

// The window shows the flow of the controller the link serves and reports its closing to it.
TEST_F(FirstLaunchModelTest, TheWindowShowsItsOwnFlowAndReportsItsClosingToIt) {
    onboarding->showAtLaunchIfNeeded();
    OnboardingWindow* window = link.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->view().pageSlot()->objectName(), QStringLiteral("voicePage"));
    onboarding->state().setStep(OnboardingStep::permissions);
    EXPECT_EQ(window->view().pageSlot()->objectName(), QStringLiteral("permissionsPage"));
    EXPECT_TRUE(onboarding->pollRunning());
    window->view().closeButton()->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(onboarding->pollRunning());
}

// Onboarding meets dictation: the dictation key pressed while a first run still prepares its
// voice model goes through the simulated tap and the real dispatcher to recording control,
// which asks the onboarding controller (on fakes for its window, model and welcome scene)
// as the program's join does.
#include "Desk.h"
#include "DictationSupport.h"

#include "dictation/DictationSeam.h"
#include "onboarding/OnboardingTestSupport.h"

#include <gtest/gtest.h>

using namespace murmelo;

namespace {

using e2e::kCommand;
using e2e::kRightCtrl;
const QString kEarlyPress = QStringLiteral("голосовой ввод ещё готовится — раннее нажатие не начинает запись");

class OnboardingEarlyPressTest : public e2e::DictationFixture {
protected:
    OnboardingEarlyPressTest() {
        DictationSeam::shared().tapDictationInstall();
        neighbours.deferVoiceInputUntilModelReady = [this] {
            return onboarding && onboarding->deferVoiceInputUntilModelReady();
        };
        // Takes stop at the transcription step: recognition is not what this test is about.
        neighbours.transcribeAndPaste = [this](const StoppedTake& take, auto) {
            ++takes;
            QFile::remove(take.path);
        };
    }

    void makeController() {
        onboarding = std::make_unique<PermissionsOnboarding>(fake, desk.env.defaults());
        fake.controller = onboarding.get();
    }
    // Holds the dictation key long enough for a take; true when one was recorded.
    bool dictationRecords() {
        const int before = takes;
        const int captures = mic.capturesStarted();
        desk.hold(kRightCtrl, 2.0, kCommand);
        desk.wait(1);
        return takes == before + 1 && mic.capturesStarted() == captures + 1;
    }

    test::FakeOnboardingNeighbours fake;
    std::unique_ptr<PermissionsOnboarding> onboarding;
    int takes = 0;
};

TEST_F(OnboardingEarlyPressTest, DuringAFirstRunWhoseModelDownloadsThePressRecordsNothing) {
    desk.open(QStringLiteral("org.kde.kate"));
    makeController();
    onboarding->showAtLaunchIfNeeded();
    fake.actions.close();
    desk.wait(0.1);
    ASSERT_FALSE(fake.visible);

    fake.calls.clear();
    desk.press(kRightCtrl, kCommand);
    EXPECT_EQ(desk.logCount(kEarlyPress), 1);
    // The window is not thrown over the user's application: the quick panel, which takes no
    // focus, says it once.
    EXPECT_FALSE(fake.visible);
    EXPECT_EQ(fake.calls.count(QStringLiteral("panel show")), 1);
    EXPECT_FALSE(dictationRecords());
    EXPECT_FALSE(fake.visible);
    EXPECT_EQ(fake.calls.count(QStringLiteral("panel show")), 1);
    EXPECT_FALSE(desk.logHas(QStringLiteral("=== старт записи ===")));

    // While the welcome scene plays the window stays away: showing it would cut the scene short.
    fake.magicShowing = true;
    fake.visible = false;
    fake.calls.clear();
    EXPECT_FALSE(dictationRecords());
    EXPECT_FALSE(fake.visible);
    EXPECT_FALSE(fake.calls.contains(QStringLiteral("window show")));
    EXPECT_FALSE(desk.logHas(QStringLiteral("=== старт записи ===")));

    // Once the model is there the same press records.
    fake.magicShowing = false;
    fake.ready = true;
    EXPECT_TRUE(dictationRecords());
}

TEST_F(OnboardingEarlyPressTest, InAPreviewOrAPermissionsOnlyRunThePressRecordsAsUsual) {
    desk.open(QStringLiteral("org.kde.kate"));
    makeController();
    onboarding->showPreview();
    EXPECT_TRUE(dictationRecords()) << "preview";

    for (const QString& key : {OnboardingContract::completedKey, OnboardingContract::startedKey,
                               OnboardingContract::shownKey})
        desk.setting(key, true);
    makeController();
    onboarding->showAtLaunchIfNeeded();
    ASSERT_TRUE(onboarding->state().permissionsOnly());
    EXPECT_TRUE(dictationRecords()) << "permissions only";
    EXPECT_EQ(desk.logCount(kEarlyPress), 0);
}

}  // namespace

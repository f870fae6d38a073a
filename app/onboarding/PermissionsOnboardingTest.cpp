#include "onboarding/PermissionsOnboarding.h"
#include "onboarding/OnboardingTestSupport.h"

#include "base/Defaults.h"
#include "onboarding/MagicTestStages.h"
#include "platform/Service.h"
#include "sim/SimPower.h"
#include "sim/SimScreens.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace murmelo {
namespace {

using Step = OnboardingStep;

using FakeNeighbours = test::FakeOnboardingNeighbours;

class PermissionsOnboardingTest : public ::testing::Test {
protected:
    void launch() {
        makeController();
        onboarding->showAtLaunchIfNeeded();
    }
    void makeController() {
        onboarding = std::make_unique<PermissionsOnboarding>(fake, defaults, &experiment);
        fake.controller = onboarding.get();
    }
    bool stored(const QString& key) const { return defaults.realBool(key).value_or(false); }
    Step step() { return onboarding->state().step(); }
    // A machine as a case of a table finds it: only these settings stored, a fresh neighbourhood.
    void startFresh(const QStringList& storedTrue, bool mic, bool ax) {
        for (const QString& key : defaults.keys()) defaults.remove(key);
        for (const QString& key : storedTrue) defaults.set(key, true);
        fake = FakeNeighbours{};
        fake.mic = mic;
        fake.ax = ax;
    }
    // The outcome the experiment's record holds, if any.
    std::optional<OnboardingMagicExperiment::Outcome> outcome() const {
        const auto record = experiment.record();
        return record ? record->outcome : std::nullopt;
    }

    test::TestEnvironment env;
    Defaults defaults;
    // The experiment's switches are read from the shared defaults.
    ScopedService<Defaults> defaultsScope{defaults};
    double clock = 1765000000;
    OnboardingMagicExperiment experiment{&defaults, [this] { return clock; }, [] { return qint64(50); }};
    FakeNeighbours fake;
    std::unique_ptr<PermissionsOnboarding> onboarding;
};

TEST_F(PermissionsOnboardingTest, FirstLaunchWritesInitialSettingsOnceThroughTheirOwners) {
    launch();
    EXPECT_TRUE(env.logContains(QStringLiteral("онбординг: решение=full, микрофон=false, AX=false")));
    EXPECT_EQ(fake.calls, (QStringList{"model q5", "hotkey 54", "commandHotkey 61", "polishHotkey 60", "layout 1",
                                       "polish 0", "quickActions 1", "meetings 0", "clipboard 0",
                                       "model prepare preserving 0", "window show"}));
    EXPECT_EQ(defaults.realBool(OnboardingContract::startedKey), true);
    EXPECT_EQ(defaults.realBool(OnboardingContract::completedKey), false);
    EXPECT_EQ(defaults.realBool(OnboardingContract::shownKey), true);
    EXPECT_EQ(defaults.stringValue(QStringLiteral("orbStyle")), QStringLiteral("light"));
    EXPECT_EQ(defaults.stringValue(QStringLiteral("presenceStyle")), QStringLiteral("drop"));
    EXPECT_EQ(step(), Step::voice);
    EXPECT_FALSE(onboarding->state().meetingsOn());  // read back after the writes
    EXPECT_TRUE(env.logContains(QStringLiteral("onboarding: window visible=true, key=true, preview=false")));

    // A relaunch before completion shows the flow again and writes no initial setting.
    fake.calls.clear();
    launch();
    EXPECT_TRUE(env.logText().count(QStringLiteral("решение=full")) == 2);
    EXPECT_EQ(fake.calls, (QStringList{"model prepare preserving 0", "window show"}));
}

TEST_F(PermissionsOnboardingTest, OlderInstallationSeesTheFlowButKeepsItsSettings) {
    for (bool byModel : {false, true}) {
        SCOPED_TRACE(byModel);
        defaults.remove(OnboardingContract::startedKey);
        fake.calls.clear();
        fake.downloaded = byModel;
        if (!byModel) defaults.set(QStringLiteral("murmelo.hotkeyCode"), qlonglong(55));
        else defaults.remove(QStringLiteral("murmelo.hotkeyCode"));
        launch();
        EXPECT_EQ(fake.calls, (QStringList{"model prepare preserving 1", "window show"}));
        EXPECT_EQ(onboarding->state().step(), Step::voice);
        EXPECT_TRUE(stored(OnboardingContract::startedKey));
    }
    EXPECT_TRUE(env.logContains(QStringLiteral("онбординг: решение=full")));
}

TEST_F(PermissionsOnboardingTest, FullFlowMovesForwardAndBack) {
    launch();
    auto& a = fake.actions;
    // Without a command key the command page holds.
    a.next();
    ASSERT_EQ(step(), Step::command);
    a.pickCommandKey(-1);
    EXPECT_EQ(onboarding->state().commandKey(), std::nullopt);
    a.next();
    EXPECT_EQ(step(), Step::command);
    a.pickCommandKey(61);
    a.next();
    a.next();
    ASSERT_EQ(step(), Step::permissions);
    // The permissions page asks for the microphone first, then accessibility.
    fake.calls.clear();
    a.next();
    fake.mic = true;
    a.next();
    EXPECT_EQ(fake.calls, (QStringList{"request mic", "request AX"}));
    EXPECT_EQ(step(), Step::permissions);
    fake.ax = true;
    a.next();
    EXPECT_EQ(step(), Step::ready);
    a.showPolish();
    EXPECT_EQ(step(), Step::polish);

    const std::pair<Step, Step> backs[] = {
        {Step::voice, Step::voice},         {Step::command, Step::voice},  {Step::selection, Step::command},
        {Step::permissions, Step::selection}, {Step::ready, Step::permissions}, {Step::layout, Step::ready},
        {Step::polish, Step::ready},
    };
    for (auto [from, to] : backs) {
        onboarding->state().setStep(from);
        a.back();
        EXPECT_EQ(step(), to) << static_cast<int>(from);
    }
}

TEST_F(PermissionsOnboardingTest, ReadyWithAFailedModelRetriesInsteadOfFinishing) {
    launch();
    onboarding->state().setStep(Step::layout);
    fake.failed = true;
    fake.calls.clear();
    fake.actions.next();
    EXPECT_EQ(fake.calls, QStringList{"model retry"});
    EXPECT_TRUE(onboarding->activeFlow());
}

TEST_F(PermissionsOnboardingTest, PermissionsOnlyFlowFinishesOnceBothAreGranted) {
    for (const QString& key : {OnboardingContract::completedKey, OnboardingContract::startedKey,
                               OnboardingContract::shownKey})
        defaults.set(key, true);
    fake.mic = true;
    launch();
    EXPECT_TRUE(env.logContains(QStringLiteral("онбординг: решение=permissionsOnly, микрофон=true, AX=false")));
    EXPECT_TRUE(onboarding->state().permissionsOnly());
    EXPECT_EQ(step(), Step::permissions);
    fake.actions.back();
    EXPECT_EQ(step(), Step::permissions);
    fake.ax = true;
    fake.calls.clear();
    fake.actions.next();
    EXPECT_EQ(fake.calls, (QStringList{"window close", "presence apply", "panel release"}));
    EXPECT_TRUE(stored(OnboardingContract::completedKey));
    EXPECT_FALSE(onboarding->activeFlow());
    EXPECT_EQ(outcome(), std::nullopt);
    env.runPending();
    EXPECT_FALSE(fake.calls.contains("panel show"));  // a finished flow offers no resume
}

// A microphone unread because no sound server runs is nothing to grant: an everyday launch
// opens no window for it, while a real refusal, a missing trust or a first run still does.
TEST_F(PermissionsOnboardingTest, NoSoundServerAloneOpensNoWindowAtAnEverydayLaunch) {
    const QStringList onboarded{OnboardingContract::completedKey, OnboardingContract::startedKey,
                                OnboardingContract::shownKey};
    struct Case {
        const char* name;
        QStringList flags;  // stored true before the launch
        bool mic, noServer, ax;
        const char* decision;
    };
    const Case cases[] = {
        {"no sound server, trusted", onboarded, false, true, true, "none"},
        {"microphone refused, trusted", onboarded, false, false, true, "permissionsOnly"},
        {"no sound server, not trusted", onboarded, false, true, false, "permissionsOnly"},
        {"no sound server, first launch", {}, false, true, true, "full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh(c.flags, c.mic, c.ax);
        fake.noSoundServer = c.noServer;
        launch();
        const QString line = QStringLiteral("онбординг: решение=") + c.decision +
                             QStringLiteral(", микрофон=false, AX=") + (c.ax ? "true" : "false");
        EXPECT_TRUE(env.logContains(line)) << line.toStdString();
        const bool window = QLatin1String(c.decision) != QLatin1String("none");
        EXPECT_EQ(fake.exists, window);
        EXPECT_EQ(onboarding->pollRunning(), window);
        onboarding.reset();
    }
}

TEST_F(PermissionsOnboardingTest, NothingToDoContinuesARequestedModelSilently) {
    for (const QString& key : {OnboardingContract::completedKey, OnboardingContract::startedKey})
        defaults.set(key, true);
    fake.mic = fake.ax = true;
    launch();
    EXPECT_EQ(fake.calls, QStringList{"model continue"});
    EXPECT_FALSE(fake.exists);
    EXPECT_FALSE(onboarding->deferVoiceInputUntilModelReady());
}

// At start-up the decision and its settings come before the event tap and the window after it:
// held, the window is neither built nor marked as shown until it is asked for, and then once.
TEST_F(PermissionsOnboardingTest, AHeldLaunchWindowShowsOnlyWhenAskedForAndOnce) {
    struct Case {
        const char* name;
        QStringList flags;  // stored true before the launch
        bool mic, ax;
        bool window;
    };
    const Case cases[] = {
        {"full", {}, false, false, true},
        {"permissionsOnly",
         {OnboardingContract::completedKey, OnboardingContract::startedKey, OnboardingContract::shownKey},
         true, false, true},
        {"none", {OnboardingContract::completedKey, OnboardingContract::startedKey}, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startFresh(c.flags, c.mic, c.ax);
        makeController();
        onboarding->showAtLaunchIfNeeded(PermissionsOnboarding::LaunchWindow::held);
        EXPECT_TRUE(env.logContains(QStringLiteral("онбординг: решение=") + c.name));
        EXPECT_FALSE(fake.exists);
        EXPECT_FALSE(fake.calls.contains("window show"));
        EXPECT_EQ(stored(OnboardingContract::shownKey), c.flags.contains(OnboardingContract::shownKey));
        EXPECT_FALSE(onboarding->pollRunning());

        onboarding->showLaunchWindow();
        onboarding->showLaunchWindow();
        EXPECT_EQ(fake.calls.count("window show"), c.window ? 1 : 0);
        EXPECT_EQ(fake.exists, c.window);
        EXPECT_EQ(stored(OnboardingContract::shownKey), c.window || c.flags.contains(OnboardingContract::shownKey));
    }
}

TEST_F(PermissionsOnboardingTest, ClosedFlowIsOfferedInTheQuickPanelAndResumesWhereItWas) {
    launch();
    fake.actions.next();
    fake.actions.next();
    ASSERT_EQ(step(), Step::selection);
    EXPECT_FALSE(onboarding->canResume());
    fake.actions.close();
    EXPECT_TRUE(env.logContains(QStringLiteral("onboarding: close button")));
    EXPECT_FALSE(onboarding->pollRunning());
    EXPECT_FALSE(fake.calls.contains("panel show"));
    env.runPending();
    EXPECT_TRUE(fake.calls.contains("panel show"));
    EXPECT_TRUE(onboarding->canResume());
    onboarding->resume();
    EXPECT_EQ(step(), Step::selection);
    EXPECT_TRUE(fake.visible);
    EXPECT_TRUE(onboarding->pollRunning());
    EXPECT_FALSE(onboarding->canResume());
}

TEST_F(PermissionsOnboardingTest, EarlyPressIsRefusedOnlyDuringAFullFirstRunWhoseModelIsNotReady) {
    launch();
    // The window on screen: the press points at its model status, nothing is raised.
    fake.calls.clear();
    EXPECT_TRUE(onboarding->deferVoiceInputUntilModelReady());
    EXPECT_TRUE(env.logContains(QStringLiteral("голосовой ввод ещё готовится — раннее нажатие не начинает запись")));
    EXPECT_FALSE(fake.calls.contains("window show"));
    EXPECT_TRUE(onboarding->state().modelAttention());
    env.advance(1.1);
    EXPECT_TRUE(onboarding->state().modelAttention());
    env.advance(0.1);
    EXPECT_FALSE(onboarding->state().modelAttention());

    // Closed: the window is never thrown over the user's application again; the first press
    // is answered by the quick panel, which takes no focus, the next ones quietly.
    fake.actions.close();
    env.runPending();
    ASSERT_FALSE(fake.visible);
    fake.calls.clear();
    for (int press = 0; press < 3; ++press) EXPECT_TRUE(onboarding->deferVoiceInputUntilModelReady());
    EXPECT_FALSE(fake.visible);
    EXPECT_FALSE(fake.calls.contains("window show"));
    EXPECT_EQ(fake.calls.count("panel show"), 1);

    fake.ready = true;
    EXPECT_FALSE(onboarding->deferVoiceInputUntilModelReady());
    fake.ready = false;

    // While the welcome scene plays the press is refused without bringing the window back:
    // showing it would interrupt the scene.
    fake.magicShowing = true;
    fake.visible = false;
    fake.calls.clear();
    EXPECT_TRUE(onboarding->deferVoiceInputUntilModelReady());
    EXPECT_FALSE(fake.visible);
    EXPECT_FALSE(fake.calls.contains("window show"));
    EXPECT_FALSE(onboarding->canResume());
}

// The download failed: the introduction ends without the model, and a later press says once
// that there is none, without any window of ours taking the focus.
TEST_F(PermissionsOnboardingTest, FinishedWithoutTheModelTheKeyNeverBringsTheWindowBack) {
    launch();
    onboarding->state().setStep(Step::ready);
    fake.failed = true;
    fake.calls.clear();
    fake.actions.next();
    EXPECT_EQ(fake.calls, QStringList{"model retry"});
    EXPECT_TRUE(onboarding->activeFlow());
    fake.actions.later();
    EXPECT_FALSE(onboarding->activeFlow());
    EXPECT_FALSE(fake.visible);
    EXPECT_TRUE(stored(OnboardingContract::completedKey));
    EXPECT_TRUE(env.logContains(QStringLiteral("онбординг: завершён без голосовой модели")));
    EXPECT_FALSE(fake.calls.contains("magic"));

    fake.usable = false;
    fake.calls.clear();
    EXPECT_TRUE(onboarding->deferVoiceInputUntilModelReady());
    EXPECT_TRUE(onboarding->deferVoiceInputUntilModelReady());
    EXPECT_EQ(fake.calls, QStringList{"panel show"});
    EXPECT_TRUE(env.logContains(QStringLiteral("нажатие проигнорировано: голосовой модели нет на диске")));
    // The model arrives: presses go through, and a later loss is told again.
    fake.usable = true;
    EXPECT_FALSE(onboarding->deferVoiceInputUntilModelReady());
    fake.usable = false;
    EXPECT_TRUE(onboarding->deferVoiceInputUntilModelReady());
    EXPECT_EQ(fake.calls.count("panel show"), 2);
    // Still without one a minute later: the next press tells it again, the ones in between not.
    env.advance(PermissionsOnboarding::NO_MODEL_RETELL_SECONDS - 1);
    EXPECT_TRUE(onboarding->deferVoiceInputUntilModelReady());
    EXPECT_EQ(fake.calls.count("panel show"), 2);
    env.advance(1);
    EXPECT_TRUE(onboarding->deferVoiceInputUntilModelReady());
    EXPECT_EQ(fake.calls.count("panel show"), 3);
}

TEST_F(PermissionsOnboardingTest, PreviewWritesNoMarkerAndAlwaysPlaysTheScene) {
    makeController();
    onboarding->showPreview();
    EXPECT_EQ(fake.calls, (QStringList{"model adopt", "window show"}));
    EXPECT_TRUE(env.logContains(QStringLiteral("preview=true")));
    EXPECT_FALSE(onboarding->deferVoiceInputUntilModelReady());
    onboarding->state().setStep(Step::ready);
    fake.calls.clear();
    fake.actions.next();
    EXPECT_EQ(fake.calls, (QStringList{"panel hold", "window out", "drop hide", "magic"}));
    EXPECT_FALSE(onboarding->pollRunning());
    fake.arrival();
    fake.result(MagicCompletionReason::completed);
    fake.magicShowing = false;
    fake.completion();
    // The scene revealed the indicator: it is applied once.
    EXPECT_EQ(fake.calls.count("presence apply"), 1);
    EXPECT_TRUE(fake.calls.endsWith("panel release"));
    EXPECT_TRUE(defaults.keys().filter(QStringLiteral("onboarding.")).isEmpty()) << defaults.keys().join(' ').toStdString();
}

TEST_F(PermissionsOnboardingTest, RefusedSceneRecordsRenderFailureAndFinishes) {
    defaults.set(OnboardingMagicExperiment::allEnabledKey, true);
    // Every first run gets the scene, whatever half the shipped experiment would draw.
    defaults.set(OnboardingMagicExperiment::enabledKey, false);
    launch();
    onboarding->state().setStep(Step::ready);
    fake.magicStarts = false;
    fake.actions.next();
    EXPECT_TRUE(fake.calls.contains("magic"));
    EXPECT_FALSE(onboarding->activeFlow());
    EXPECT_TRUE(stored(OnboardingContract::completedKey));
    EXPECT_EQ(outcome(), OnboardingMagicExperiment::Outcome::renderFailed);
}

TEST_F(PermissionsOnboardingTest, WelcomeSceneThatRunsItsCourseFinishesTheFlow) {
    sim::SimScreens screens;
    sim::SimPower power;
    ScopedService<Screens> screensScope{screens};
    ScopedService<Power> powerScope{power};
    test::Events events;
    test::FakeMagicStages stages{events};
    MagicOnboarding presenter{stages};
    fake.presenter = &presenter;
    defaults.set(OnboardingMagicExperiment::allEnabledKey, true);
    // Every first run gets the scene, whatever half the shipped experiment would draw.
    defaults.set(OnboardingMagicExperiment::enabledKey, false);
    launch();
    onboarding->state().setStep(Step::ready);
    fake.calls.clear();
    fake.actions.next();
    ASSERT_TRUE(presenter.isShowing());
    test::FakeMagicView& view = stages.last->fake();
    view.keyDown(MagicView::KEY_SPACE);
    double t = 0;
    while (presenter.isShowing() && t < 10) view.frame(t += 1.0 / 60);
    EXPECT_FALSE(presenter.isShowing());
    EXPECT_EQ(outcome(), OnboardingMagicExperiment::Outcome::magicCompleted);
    EXPECT_EQ(fake.calls.count("presence apply"), 1) << fake.calls.join(", ").toStdString();
    EXPECT_TRUE(fake.calls.endsWith("panel release"));
    EXPECT_FALSE(onboarding->activeFlow());
    EXPECT_TRUE(stored(OnboardingContract::completedKey));
    EXPECT_EQ(events, (test::Events{"present", "close"}));
}

TEST_F(PermissionsOnboardingTest, ActionsDoNothingOnceTheControllerIsGone) {
    launch();
    const OnboardingActions actions = fake.actions;
    onboarding.reset();
    fake.controller = nullptr;
    fake.calls.clear();
    actions.next();
    actions.close();
    actions.toggleMeetings();
    env.advance(5);
    EXPECT_TRUE(fake.calls.isEmpty());
}

}  // namespace
}  // namespace murmelo

// The onboarding's switch of the layout correction in the running program: the first
// launch's settings come before the event tap, so the engine's models load at its own start
// after the tap; once the engine runs, the switch loads them at once as the settings do. The
// introduction's window: closed, it goes with what it drew with, and opens again built anew.
#include "base/DevPaths.h"
#include "layout/LayoutSwitcherTestSupport.h"
#include "shell/OnboardingLink.h"

#include "base/Defaults.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/PermissionsOnboarding.h"
#include "ui/Blur.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThreadPool>

using namespace murmelo;

namespace {

struct OnboardingLayoutSwitch : test::SwitcherFixture {
    OnboardingLink link;

    void SetUp() override {
        SwitcherFixture::SetUp();
        const QString models = env.root() + "/repo/layout/models";
        QDir().mkpath(models);
        ASSERT_TRUE(QFile::copy(murmeloSourceRoot() + "/resources/layout-models/en.json", models + "/en.json"));
        freshEngine();
        ASSERT_EQ(engine->modelsDir, models);
    }
    // The application's engine, not started, with a models folder of the test's own.
    void freshEngine() {
        qputenv("MURMELO_REPO_ROOT", (env.root() + "/repo").toUtf8());
        makeEngine();
        qunsetenv("MURMELO_REPO_ROOT");
        LayoutSwitcher::install(engine.get());
    }
    void TearDown() override { LayoutSwitcher::install(nullptr); }

    int modelLines() const { return int(env.logLines().filter("layout: модели [").size()); }
};

TEST_F(OnboardingLayoutSwitch, BeforeTheEngineStartsTheChoiceIsStoredAndTheStartLoadsWhatItSays) {
    struct Case {
        bool on;
        bool loadedAtStart;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.on ? "on" : "off");
        freshEngine();
        env.defaults().remove(LayoutSwitcher::ENABLED_KEY);
        const int linesBefore = modelLines();

        link.setLayoutEnabled(c.on);
        EXPECT_EQ(env.defaults().object(LayoutSwitcher::ENABLED_KEY), QVariant(c.on));
        EXPECT_EQ(link.layoutEnabled(), c.on);
        EXPECT_FALSE(engine->loaded) << "nothing is loaded before the engine's start";
        EXPECT_EQ(modelLines(), linesBefore);

        engine->start();
        // The start reads the models on a worker and installs them from the main queue.
        engine->joinModelReader();
        env.runPending();
        EXPECT_EQ(engine->loaded, c.loadedAtStart);
        EXPECT_EQ(modelLines(), linesBefore + (c.loadedAtStart ? 1 : 0));
    }
}

TEST_F(OnboardingLayoutSwitch, OnceTheEngineRunsTheSwitchLoadsAtOnceAndEmptiesTheWord) {
    env.defaults().set(LayoutSwitcher::ENABLED_KEY, false);
    engine->start();
    ASSERT_FALSE(engine->loaded);
    engine->buf = "ab";

    link.setLayoutEnabled(true);
    EXPECT_TRUE(engine->loaded);
    EXPECT_EQ(engine->buf, "");
    EXPECT_EQ(modelLines(), 1);

    link.setLayoutEnabled(false);
    EXPECT_EQ(env.defaults().object(LayoutSwitcher::ENABLED_KEY), QVariant(false));
    EXPECT_FALSE(link.layoutEnabled());
}

}  // namespace

namespace {

// The introduction in the running program, opened and closed as from the settings or the tray.
struct OnboardingWindowLink : OnboardingLayoutSwitch {
    std::unique_ptr<PermissionsOnboarding> controller;

    void SetUp() override {
        OnboardingLayoutSwitch::SetUp();
        controller = std::make_unique<PermissionsOnboarding>(link, Defaults::shared());
        link.serve(*controller);
    }
    void TearDown() override {
        link.closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        controller.reset();
        OnboardingLayoutSwitch::TearDown();
    }
    // Opens the introduction and draws its page, as on the screen.
    void openAndDraw() {
        controller->showPreview();
        ASSERT_TRUE(link.windowExists());
        ASSERT_TRUE(link.windowVisible());
        (void)link.window()->grab();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
};

TEST_F(OnboardingWindowLink, AClosedIntroductionLetsGoOfItsWindowAndWhatItDrewWithAndOpensAgain) {
    openAndDraw();
    ASSERT_GT(Blur::cachedCount(), 0) << "the page drew no blurred layer";
    const QPointer<OnboardingWindow> first = link.window();

    link.closeWindow();
    EXPECT_FALSE(link.windowExists());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the closed window is kept";
    EXPECT_EQ(Blur::cachedCount(), 0) << "the layers of a closed introduction are kept";

    // Opened again from the settings or the tray: built anew, shown and drawn as the first time.
    openAndDraw();
    EXPECT_NE(link.window(), nullptr);
    EXPECT_GT(Blur::cachedCount(), 0);
}

}  // namespace

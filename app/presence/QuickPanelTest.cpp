#include "presence/QuickPanel.h"

#include "input/InputTestFixture.h"
#include "input/TapConsumers.h"
#include "presence/QuickPanelView.h"
#include "sim/SimScreens.h"
#include "ui/AppState.h"

#include <QDir>

namespace murmelo::test {
namespace {

struct FakeNeighbours : QuickPanelNeighbours {
    bool recording = false;
    QStringList calls;
    bool layoutEnabled() override { return false; }
    bool spellEnabled() override { return false; }
    bool meetingRecording() override { return recording; }
    bool meetingHotkeyEnabled() override { return true; }
    bool onboardingCanResume() override { return false; }
    void resumeOnboarding() override {}
    void toggleMeetingCapture() override {
        calls << QStringLiteral("toggle");
        recording = !recording;
    }
    void openMeeting(const MeetingStore::Folder& folder) override { calls << QStringLiteral("open ") + folder.name(); }
};

class QuickPanelTest : public SimInputTest {
protected:
    QuickPanelTest() {
        MeetingStore::setRootsForTesting(env.root() + "/meetings");
        panel.state.cloudHistory = [] { return QList<CloudActionHistoryItem>(); };
        screens.setScreens({screenA, screenB});
        // The pointer rests on the open panel of the first screen: the hover poll folds a panel
        // the pointer has left.
        screens.setMouse({720, 890});
        panel.windows.prepare = [this](double, double, DropPlacement) { return cardHeight; };
        panel.windows.setFrame = [](const QRectF&) {};
        panel.windows.orderFront = [this] { windows << QStringLiteral("front"); };
        panel.windows.orderOut = [this] { windows << QStringLiteral("out"); };
        panel.recognitionReady = [](std::function<void(bool, bool)> answer) { answer(true, false); };
        panel.watchRecognition = [](std::function<void()>) { return std::function<void()>([] {}); };
        AppState::shared().frontAppBeforeMenu.reset();
    }
    ~QuickPanelTest() override {
        AppState::shared().frontAppBeforeMenu.reset();
        MeetingStore::setRootsForTesting(std::nullopt);
    }
    // The editor in front, then the panel opened over it as the status item's click does.
    std::shared_ptr<sim::SimField> openOverEditor() {
        auto field = frontField(QStringLiteral("org.example.editor"));
        AppState::shared().frontAppBeforeMenu = desktop.frontmostApplication();
        panel.show();
        env.advance(0.3);  // part-way through the unfold
        return field;
    }

    ClipboardManager clipboard{&pasteboard};
    ScopedService<ClipboardManager> clipboardScope{clipboard};
    const ScreenInfo screenA = sim::SimScreens::screen(QRectF(0, 0, 1440, 900));
    const ScreenInfo screenB = sim::SimScreens::screen(QRectF(1440, 0, 1280, 800));
    sim::SimScreens screens;
    ScopedService<Screens> screensScope{screens};
    double cardHeight = 300;
    FakeNeighbours neighbours;
    QuickPanel panel{neighbours};
    QStringList windows;
};

TEST_F(QuickPanelTest, OpeningRefreshesAndUnfoldsClosingFoldsThenOrdersOut) {
    env.defaults().set(QStringLiteral("dictationHistory"), QStringList{QStringLiteral("привет")});
    panel.state.openFlyout(QuickPanelState::FlyoutKind::history);
    panel.toggle(std::nullopt);
    EXPECT_TRUE(panel.isOpen);
    EXPECT_EQ(panel.state.history, QStringList{QStringLiteral("привет")});
    EXPECT_EQ(panel.state.flyout, std::nullopt) << "each opening starts without a flyout";
    EXPECT_EQ(panel.driver.t(), 0.0);
    env.advance(1);
    EXPECT_EQ(panel.driver.t(), 1.0);

    panel.toggle(std::nullopt);
    EXPECT_FALSE(panel.isOpen);
    EXPECT_TRUE(panel.driver.closing());
    EXPECT_EQ(windows, QStringList{QStringLiteral("front")}) << "the windows stay while the card folds";
    env.advance(0.6);
    EXPECT_EQ(windows, QStringList({QStringLiteral("front"), QStringLiteral("out")}));
    EXPECT_EQ(panel.driver.t(), 0.0);
    panel.hide(false);
    EXPECT_EQ(windows.size(), 2) << "a closed panel does nothing";
}

// Every row leaves the panel at once, without the fold, and blocks the drop's hover briefly;
// the text goes back to the application that was in front before.
TEST_F(QuickPanelTest, RowTapsCloseAtOnceAndInsertIntoTheEditorWithTheirSource) {
    clipboard.capture(QStringLiteral("старый"));
    clipboard.capture(QStringLiteral("новый"));
    const ClipItem older = clipboard.items().back();
    struct Case {
        const char* name;
        std::function<void()> tap;
        QString text;
        QString source;
    };
    const std::vector<Case> cases{
        {"history", [&] { panel.tapHistory(QStringLiteral("надиктовано")); }, QStringLiteral("надиктовано"),
         QStringLiteral("истории")},
        {"cloud action",
         [&] { panel.tapCloudAction({QStringLiteral("ID"), QStringLiteral("Перевод"), QStringLiteral("Hello"), 1}); },
         QStringLiteral("Hello"), QStringLiteral("облачных действий")},
        {"clipboard", [&] { panel.tapClip(older); }, QStringLiteral("старый"), QStringLiteral("буфера")},
    };
    for (const Case& c : cases) {
        auto field = openOverEditor();
        windows.clear();
        c.tap();
        EXPECT_FALSE(panel.isOpen) << c.name;
        EXPECT_EQ(panel.driver.t(), 1.0) << c.name << ": no fold";
        EXPECT_FALSE(panel.driver.closing()) << c.name;
        EXPECT_EQ(windows, QStringList{QStringLiteral("out")}) << c.name;
        EXPECT_GE(panel.presenceEntryBlockedUntil, env.clock().uptime() + 0.6 - 1e-9) << c.name;
        env.advance(0.14);
        EXPECT_EQ(field->value, QString()) << c.name << ": the paste waits 0.15 s";
        env.advance(1);
        EXPECT_EQ(field->value, c.text) << c.name;
        EXPECT_TRUE(env.logContains(QStringLiteral("из ") + c.source + QStringLiteral(" вставлено"))) << c.name;
        desktop.quit(QStringLiteral("org.example.editor"));
    }
    EXPECT_EQ(clipboard.items().front().text, QStringLiteral("старый")) << "a tapped clip moves to the top";
}

TEST_F(QuickPanelTest, AMeetingRowClosesThePanelAndOpensThatMeeting) {
    QDir().mkpath(MeetingStore::root() + "/2026-03-14 09-30 Zoom");
    openOverEditor();
    ASSERT_EQ(panel.state.meetingRows.size(), 1);
    panel.tapMeeting(panel.state.meetingRows.front());
    EXPECT_FALSE(panel.isOpen);
    EXPECT_EQ(panel.driver.t(), 1.0);
    EXPECT_EQ(neighbours.calls, QStringList{QStringLiteral("open 2026-03-14 09-30 Zoom")});
}

TEST_F(QuickPanelTest, TheLensClosesThePanelAndOpensTheAppearancePage) {
    int appearance = 0;
    panel.openers.appearance = [&] { ++appearance; };
    openOverEditor();
    panel.act({QuickPanelHit::Target::lens, std::nullopt, -1, {}});
    EXPECT_FALSE(panel.isOpen);
    EXPECT_EQ(panel.driver.t(), 1.0) << "no fold";
    EXPECT_EQ(appearance, 1);
}

// The switch shows the recorder's answer at once and again 0.4 s later, with the lists reread
// (a stopped recording's folder shows up among the meetings).
TEST_F(QuickPanelTest, TheMeetingSwitchRereadsTheRecorderAndRefreshes) {
    openOverEditor();
    EXPECT_EQ(panel.state.meetings, 0);
    panel.toggleMeetingRecording();
    EXPECT_TRUE(panel.state.meetingRecording);
    neighbours.recording = false;  // the start failed after a moment
    QDir().mkpath(MeetingStore::root() + "/2026-03-14 09-30");
    env.advance(0.39);
    EXPECT_TRUE(panel.state.meetingRecording);
    EXPECT_EQ(panel.state.meetings, 0);
    env.advance(0.01);
    EXPECT_FALSE(panel.state.meetingRecording);
    EXPECT_EQ(panel.state.meetings, 1);
    EXPECT_TRUE(panel.isOpen) << "the panel stays open";
    EXPECT_EQ(neighbours.calls, QStringList{QStringLiteral("toggle")});
}


// A click on the other screen moves the open panel there at once; on its own screen it folds.
TEST_F(QuickPanelTest, ToggleAcrossScreensReopensAtOnceAndFoldsOnTheSameScreen) {
    panel.toggle(screenA);
    ASSERT_TRUE(panel.isOpen);
    EXPECT_EQ(panel.frame, QRectF(516, 600, 408, 300)) << "centred, hanging from the top";
    env.advance(1);

    panel.toggle(screenB);
    EXPECT_TRUE(panel.isOpen);
    EXPECT_EQ(panel.targetScreen, screenB);
    EXPECT_EQ(windows, QStringList({"front", "out", "front"})) << "closed without the fold, then reopened";
    EXPECT_EQ(panel.driver.t(), 0.0) << "the unfold replays on the new screen";
    EXPECT_EQ(panel.frame.x(), 1440 + 640 - 204);

    screens.setMouse({2080, 790});  // the pointer follows to the panel
    env.advance(1);
    panel.toggle(screenB);
    EXPECT_FALSE(panel.isOpen);
    EXPECT_TRUE(panel.driver.closing());
    panel.toggle(std::nullopt);
    EXPECT_TRUE(panel.isOpen);
    EXPECT_EQ(panel.targetScreen, screenB) << "no screen keeps the last target";
}

// The tap sees every click and key: only Escape and clicks outside our windows fold the panel.
TEST_F(QuickPanelTest, OutsideClickAndEscapeFoldOtherKeysAndInsideClicksDoNot) {
    const QRectF zone(600, 870, 240, 30);
    panel.zoneFrames = [zone] { return std::vector<QRectF>{zone}; };
    struct Case {
        const char* name;
        std::function<void()> act;
        bool closes;
    };
    const std::vector<Case> cases{
        {"key a", [] { TapQuickPanel::shared().keyDown(0); }, false},
        {"click inside the panel", [] { TapQuickPanel::shared().mouseDown({700, 700}); }, false},
        {"click on the hover zone", [] { TapQuickPanel::shared().mouseDown({610, 880}); }, false},
        {"Escape", [] { TapQuickPanel::shared().keyDown(QuickPanel::ESCAPE_KEY_CODE); }, true},
        {"click elsewhere", [] { TapQuickPanel::shared().mouseDown({100, 100}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel.toggle(screenA);
        ASSERT_TRUE(panel.isOpen);
        c.act();
        EXPECT_EQ(panel.isOpen, !c.closes);
        if (c.closes) {
            EXPECT_TRUE(panel.driver.closing()) << "folds with the animation";
            EXPECT_FALSE(panel.monitorsOn());
            TapQuickPanel::shared().keyDown(QuickPanel::ESCAPE_KEY_CODE);  // no longer listened to
        } else {
            panel.hide(false);
        }
        env.advance(1);
    }
}

TEST_F(QuickPanelTest, ReadinessFollowsTheServerEveryThreeSecondsOnlyWhileOpen) {
    bool serverReady = false;
    int asked = 0;
    panel.recognitionReady = [&](std::function<void(bool, bool)> answer) {
        ++asked;
        answer(serverReady, false);
    };
    // The notice "starting" makes the card 30 pt taller until the server answers.
    panel.windows.prepare = [this](double, double, DropPlacement) { return panel.state.ready ? 300.0 : 330.0; };
    panel.show();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(panel.state.ready);
    EXPECT_EQ(panel.frame.height(), 330);
    serverReady = true;
    env.advance(2.9);
    EXPECT_FALSE(panel.state.ready);
    env.advance(0.2);
    EXPECT_TRUE(panel.state.ready);
    EXPECT_EQ(panel.frame.height(), 300) << "the window follows the card, leaving no empty strip that takes clicks";
    panel.hide(true);
    env.advance(10);
    EXPECT_EQ(asked, 2) << "the ping stops with the panel";
}

// With no server running the "no" stands until the server's state changes: the open panel
// stops asking, and a start, stop or death it is told of asks again at once.
TEST_F(QuickPanelTest, ReadinessThatStandsIsAskedAgainOnlyWhenTheServerChanges) {
    bool serverRuns = false;
    int asked = 0, watching = 0;
    std::function<void()> changed;
    panel.recognitionReady = [&](std::function<void(bool, bool)> answer) {
        ++asked;
        // Answered a turn of the queue later, as the server manager does.
        MainQueue::shared().post([&, answer] { answer(serverRuns, !serverRuns); });
    };
    panel.watchRecognition = [&](std::function<void()> tell) {
        ++watching;
        changed = std::move(tell);
        return std::function<void()>([&] { --watching; });
    };
    panel.show();
    env.advance(30);
    EXPECT_EQ(asked, 1) << "a standing no is not asked again";
    EXPECT_FALSE(panel.state.ready);
    serverRuns = true;
    changed();
    env.advance(0.1);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(panel.state.ready) << "the server's start shows at once";
    env.advance(6);
    EXPECT_EQ(asked, 4) << "a running server is asked every three seconds";
    serverRuns = false;
    changed();
    env.advance(0.1);
    EXPECT_FALSE(panel.state.ready) << "its death shows at once";
    const int afterDeath = asked;
    env.advance(30);
    EXPECT_EQ(asked, afterDeath);
    panel.hide(true);
    EXPECT_EQ(watching, 0) << "the closed panel watches nothing";
    changed();
    env.advance(10);
    EXPECT_EQ(asked, afterDeath);
}

// The onboarding welcome keeps the panel shut; a pointer resting on the drop when it ends has to
// leave before hovering opens the panel.
TEST_F(QuickPanelTest, WelcomeHoldKeepsThePanelClosedAndEndsNeedingAnExit) {
    const QRectF zone(600, 870, 240, 30);
    panel.zoneFrames = [zone] { return std::vector<QRectF>{zone}; };
    panel.show();
    panel.hide(true);
    panel.beginMagicWelcome();
    EXPECT_FALSE(panel.driver.closing()) << "an earlier fold is finished at once";
    EXPECT_EQ(windows.last(), QStringLiteral("out"));
    panel.show();
    panel.toggle(screenA);
    EXPECT_FALSE(panel.isOpen);
    EXPECT_FALSE(QuickPanel::presenceEntryAllowed(10, 0, false, panel.magicWelcomeActive));

    screens.setMouse({700, 880});
    panel.endMagicWelcome();
    EXPECT_TRUE(panel.presenceEntryNeedsExit);
    EXPECT_FALSE(QuickPanel::presenceEntryAllowed(10, 0, panel.presenceEntryNeedsExit, panel.magicWelcomeActive));
    panel.show();
    EXPECT_TRUE(panel.isOpen) << "show works again after the hold";

    panel.hide(false);
    panel.beginMagicWelcome();
    screens.setMouse({100, 100});
    panel.endMagicWelcome();
    EXPECT_FALSE(panel.presenceEntryNeedsExit);
}

TEST(QuickPanelPlacement, FramesStayOnTheScreenAndRoundTheCardUp) {
    const ScreenInfo screen = sim::SimScreens::screen(QRectF(0, 0, 1440, 900));
    struct Case {
        const char* name;
        std::optional<double> anchor;
        double card;
        DropPlacement placement;
        QRectF frame;
        std::optional<QRectF> icon = std::nullopt;
    };
    const std::vector<Case> cases{
        {"no anchor: the screen centre", std::nullopt, 300, DropPlacement::top, {516, 600, 408, 300}},
        // Opened from a tray icon: clear of it, under a tray at the top, over one at the bottom.
        {"under a tray icon at the top", 700.0, 300, DropPlacement::top, {496, 576, 408, 300}, QRectF(688, 876, 24, 24)},
        {"over a tray icon at the bottom", 700.0, 300, DropPlacement::top, {496, 600, 408, 300}, QRectF(688, 0, 24, 24)},
        {"a corner card over a tray icon at the bottom", 1250.0, 300, DropPlacement::bottomRight, {1030, 24, 408, 300},
         QRectF(1240, 0, 24, 24)},
        {"an icon on another screen", 700.0, 300, DropPlacement::top, {496, 600, 408, 300}, QRectF(2000, 876, 24, 24)},
        {"anchor at 10", 10.0, 300, DropPlacement::top, {2, 600, 408, 300}},
        {"anchor at the right edge", 1440.0, 300, DropPlacement::top, {1030, 600, 408, 300}},
        {"short card", std::nullopt, 150, DropPlacement::top, {516, 700, 408, 200}},
        {"fractional card", std::nullopt, 200.4, DropPlacement::top, {516, 699, 408, 201}},
        {"bottom left", 190.0, 300, DropPlacement::bottomLeft, {2, 16, 408, 300}},
        {"bottom right", 1250.0, 300, DropPlacement::bottomRight, {1030, 16, 408, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuickPanel::panelFrame(screen, c.anchor, c.card, c.placement, c.icon), c.frame);
    }
    // A screen narrower than the panel: the right bound wins.
    EXPECT_EQ(QuickPanel::panelFrame(sim::SimScreens::screen(QRectF(0, 0, 300, 600)), 150.0, 300, DropPlacement::top).x(),
              300 - 410);
}

TEST(QuickPanelPlacement, BandNotchAndAnchorFollowTheScreen) {
    ScreenInfo plain = sim::SimScreens::screen(QRectF(0, 0, 1440, 900), 1, 27);
    EXPECT_EQ(QuickPanel::bandHeight(plain), 27);
    EXPECT_EQ(QuickPanel::bandHeight(std::nullopt), 32);
    EXPECT_EQ(QuickPanel::notchWidth(plain), 200);
    EXPECT_EQ(QuickPanel::anchorCenterX(plain), 720);

    ScreenInfo notched = plain;
    notched.auxiliaryTopLeftArea = QRectF(0, 868, 660, 32);
    notched.auxiliaryTopRightArea = QRectF(850, 868, 590, 32);
    EXPECT_EQ(QuickPanel::bandHeight(notched), 32);
    EXPECT_EQ(QuickPanel::notchWidth(notched), 190);
    EXPECT_EQ(QuickPanel::anchorCenterX(notched), 755);

    EXPECT_EQ(QuickPanel::panelUnfoldEntryWidth(200, DropPlacement::bottomLeft), 30);
    EXPECT_EQ(QuickPanel::panelUnfoldEntryWidth(200, DropPlacement::top), 200);
    EXPECT_EQ(QuickPanel::panelOriginX(100, true, true), 100 - 14 - 330);
    EXPECT_EQ(QuickPanel::panelOriginX(100, true, false), 86);
}

}  // namespace
}  // namespace murmelo::test

// The quick panel's hover zones, the pointer poll and the flyout window, in virtual time on a
// simulated 1440 × 900 screen.
#include "presence/QuickPanelTestSupport.h"
#include "presence/QuickPanel.h"
#include "presence/Ladder.h"

#include "input/InputTestFixture.h"
#include "input/TapConsumers.h"
#include "input/TextWriteTrace.h"
#include "sim/SimHoverZones.h"
#include "sim/SimScreens.h"
#include "ui/AppState.h"

#include <QMenu>

namespace murmelo::test {
namespace {

using Kind = QuickPanelState::FlyoutKind;

class QuickPanelHoverTest : public SimInputTest {
protected:
    QuickPanelHoverTest() {
        MeetingStore::setRootsForTesting(env.root() + "/meetings");
        panel.state.cloudHistory = [] { return QList<CloudActionHistoryItem>(); };
        screens.setScreens({screenA});
        panel.windows.prepare = [](double, double, DropPlacement) { return 300.0; };
        panel.windows.orderFront = [this] { windows << QStringLiteral("front"); };
        panel.windows.orderOut = [this] { windows << QStringLiteral("out"); };
        panel.windows.prepareFlyout = [this](Kind) { return flyoutSize; };
        panel.windows.setFlyoutFrame = [this](const QRectF& f) { flyoutFrames.push_back(f); };
        panel.windows.orderFlyoutFront = [this] { windows << QStringLiteral("flyout front"); };
        panel.windows.orderFlyoutOut = [this] { windows << QStringLiteral("flyout out"); };
        panel.recognitionReady = [](std::function<void(bool, bool)> answer) { answer(true, false); };
        panel.watchRecognition = [](std::function<void()>) { return std::function<void()>([] {}); };
        AppState::shared().frontAppBeforeMenu.reset();
    }
    ~QuickPanelHoverTest() override {
        AppState::shared().frontAppBeforeMenu.reset();
        MeetingStore::setRootsForTesting(std::nullopt);
    }
    // Lands just after the poll's tick at that moment, so that a step starts on a tick.
    void advance(double seconds) { env.advance(seconds + 0.001); }
    HoverZone& zone(size_t i = 0) { return *panel.zones.at(i); }

    ClipboardManager clipboard{&pasteboard};
    ScopedService<ClipboardManager> clipboardScope{clipboard};
    // The band of a 24 pt top panel, around a 200 pt stand-in notch: 272 × 24 in the middle.
    const ScreenInfo screenA = sim::SimScreens::screen(QRectF(0, 0, 1440, 900));
    const QPointF onZone{720, 880};
    const QPointF onPanel{720, 700};  // the panel is (516, 600, 408, 300)
    const QPointF away{100, 100};
    sim::SimScreens screens;
    ScopedService<Screens> screensScope{screens};
    sim::SimHoverZones zoneBackend{screens};
    ScopedService<HoverZones> zonesScope{zoneBackend};
    NoNeighbours neighbours;
    QuickPanel panel{neighbours};
    QStringList windows;
    QSizeF flyoutSize{340, 412};
    std::vector<QRectF> flyoutFrames;
};

TEST(QuickPanelZones, OneScreensZoneSitsOverItsDrop) {
    ScreenInfo notched = sim::SimScreens::screen(QRectF(0, 0, 1440, 900), 2, 32);
    notched.auxiliaryTopLeftArea = QRectF(0, 868, 660, 32);
    notched.auxiliaryTopRightArea = QRectF(850, 868, 590, 32);
    struct Case {
        const char* name;
        ScreenInfo screen;
        DropPlacement placement;
        QRectF zone;
    };
    const std::vector<Case> cases{
        {"2x bottom right", sim::SimScreens::screen(QRectF(0, 0, 1440, 900), 2), DropPlacement::bottomRight,
         {1410, 0, 30, 30}},
        {"1x bottom left: 50 device pixels", sim::SimScreens::screen(QRectF(0, 0, 1440, 900), 1), DropPlacement::bottomLeft,
         {0, 0, 50, 50}},
        {"second screen, 1x bottom right", sim::SimScreens::screen(QRectF(1440, 0, 1280, 800), 1),
         DropPlacement::bottomRight, {2670, 0, 50, 50}},
        {"top without a notch: 272 wide, centred", sim::SimScreens::screen(QRectF(0, 0, 1440, 900), 1, 24),
         DropPlacement::top, {584, 876, 272, 24}},
        // Never past the strip: resting on the application's title bar below it opens nothing.
        {"top under a 28 pt strip", sim::SimScreens::screen(QRectF(0, 0, 1280, 800), 1, 28), DropPlacement::top,
         {504, 772, 272, 28}},
        {"top around a notch", notched, DropPlacement::top, {755 - 131, 900 - 32, 262, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QuickPanel::zoneFrame(c.screen, c.placement), c.zone);
    }
}

// Resting 0.28 s opens; out 0.30 s and back keeps the panel; out longer folds it.
TEST_F(QuickPanelHoverTest, RestingOpensAndOnlyALongerAbsenceFolds) {
    panel.installHoverZone(DropPlacement::top);
    ASSERT_EQ(panel.zones.size(), 1u);
    EXPECT_EQ(zone().frame(), QRectF(584, 876, 272, 24));
    EXPECT_TRUE(env.logContains(QStringLiteral("панель: зон наведения 1 - по мониторам, top")));

    zoneBackend.movePointer(onZone);
    env.advance(0.2);
    zoneBackend.movePointer(away);
    env.advance(1);
    EXPECT_FALSE(panel.isOpen) << "left within 0.28 s";

    zoneBackend.movePointer(onZone);
    env.advance(0.27);
    EXPECT_FALSE(panel.isOpen);
    env.advance(0.011);
    ASSERT_TRUE(panel.isOpen);
    EXPECT_EQ(panel.targetScreen, screenA);
    EXPECT_TRUE(zone().ignoresMouse()) << "the open panel's own zone lets the pointer through";

    zoneBackend.movePointer(onPanel);
    advance(1);
    zoneBackend.movePointer(away);
    advance(0.3);
    EXPECT_TRUE(panel.isOpen) << "0.30 s away";
    zoneBackend.movePointer(onPanel);
    advance(0.5);
    EXPECT_TRUE(panel.isOpen);
    zoneBackend.movePointer(away);
    advance(0.45);
    EXPECT_FALSE(panel.isOpen) << "away more than 0.32 s";
    EXPECT_TRUE(panel.driver.closing()) << "with the fold";
    env.advance(1);
    EXPECT_FALSE(zone().ignoresMouse()) << "the zone feels the pointer again once the panel is gone";
}

// The pointer in the zone has the panel made ready while the open waits (its window placed where
// it opens, its pictures made), and nothing shown until then; an open or folding panel is left as
// it is.
TEST_F(QuickPanelHoverTest, ThePointerOnItsWayMakesThePanelReadyAndShowsNothing) {
    std::vector<QRectF> frames;
    panel.windows.setFrame = [&frames](const QRectF& f) { frames.push_back(f); };
    panel.windows.prepareAhead = [this] { windows << QStringLiteral("ahead"); };
    panel.installHoverZone(DropPlacement::top);
    zoneBackend.movePointer(onZone);
    env.advance(0.01);
    EXPECT_EQ(windows, QStringList{"ahead"});
    EXPECT_FALSE(panel.isOpen);
    ASSERT_EQ(frames.size(), 1u);
    env.advance(0.28);
    ASSERT_TRUE(panel.isOpen);
    EXPECT_EQ(windows, QStringList({"ahead", "front"}));
    EXPECT_EQ(frames.size(), 1u) << "opened where it was placed ahead";

    panel.prepareAhead();
    EXPECT_EQ(windows, QStringList({"ahead", "front"})) << "open";
    panel.hide(true);
    ASSERT_TRUE(panel.driver.isRunning());
    panel.prepareAhead();
    EXPECT_EQ(windows.count(QStringLiteral("ahead")), 1) << "folding";
    env.advance(1);
    panel.prepareAhead();
    EXPECT_EQ(windows.count(QStringLiteral("ahead")), 2) << "closed";
}

// An open panel at rest costs nothing: with the pointer on its card or its flyout, or a clicked
// panel waiting for the pointer, nothing wakes to ask where the pointer is. The window's leave
// starts the look again, and the panel folds as before; a flyout that goes while the pointer
// is over it tells of no leave, so the look starts then.
TEST_F(QuickPanelHoverTest, AnOpenPanelAtRestAsksNothing) {
    panel.installHoverZone(DropPlacement::top);
    zoneBackend.movePointer(onZone);
    env.advance(0.3);
    ASSERT_TRUE(panel.isOpen);
    zoneBackend.movePointer(onPanel);
    panel.pointerOverWindow(false, true);
    advance(0.2);
    EXPECT_FALSE(panel.hoverPolling()) << "the pointer rests on the card";
    const size_t timers = env.queue().pendingTimers();
    advance(10);
    EXPECT_TRUE(panel.isOpen);
    EXPECT_LE(env.queue().pendingTimers(), timers);

    // Over to the flyout and back out of it as the flyout goes.
    panel.state.openFlyout(Kind::history);
    advance(0.1);
    panel.pointerOverWindow(true, true);
    panel.pointerOverWindow(false, false);
    advance(1);
    EXPECT_FALSE(panel.hoverPolling()) << "the pointer rests on the flyout";
    zoneBackend.movePointer(onPanel);
    panel.state.closeFlyoutImmediately();
    panel.syncFlyoutWindow();
    EXPECT_TRUE(panel.hoverPolling()) << "the flyout went from under the pointer";
    advance(1);
    EXPECT_TRUE(panel.isOpen) << "the pointer is over the panel's frame";

    zoneBackend.movePointer(away);
    advance(0.45);
    EXPECT_FALSE(panel.isOpen) << "left: it folds";
    env.advance(1.5);

    // A clicked panel waits, asking nothing, until the pointer comes.
    panel.toggle(screenA);
    ASSERT_TRUE(panel.awaitingVisit());
    advance(0.3);
    EXPECT_FALSE(panel.hoverPolling());
    panel.pointerOverWindow(false, true);
    EXPECT_FALSE(panel.awaitingVisit());
    zoneBackend.movePointer(away);
    panel.pointerOverWindow(false, false);
    EXPECT_TRUE(panel.hoverPolling());
    advance(0.45);
    EXPECT_FALSE(panel.isOpen);
}

// A click on the status item in the top panel opens a corner panel far from the pointer: it
// waits for the pointer however long. The status item's click gives it the keyboard, and then
// it stays wherever the pointer goes, its side list open or not, until a click elsewhere;
// opened by a click without the keyboard, once visited it folds as a hovered one does.
TEST_F(QuickPanelHoverTest, AClickedCornerPanelWaitsForThePointer) {
    panel.installHoverZone(DropPlacement::bottomRight);
    int keyboards = 0;
    panel.windows.takeKeyboard = [&keyboards] { ++keyboards; };
    const QPointF onTrayIcon{1300, 890};
    for (const bool fromStatusItem : {true, false}) {
        for (const bool listOpen : {false, true}) {
            SCOPED_TRACE(std::string(fromStatusItem ? "the status item's click" : "a click without the keyboard") +
                         (listOpen ? ", the side list open" : ""));
            zoneBackend.movePointer(onTrayIcon);
            panel.toggle(screenA);
            if (fromStatusItem) panel.takeKeyboard();
            ASSERT_TRUE(panel.isOpen);
            EXPECT_TRUE(panel.awaitingVisit());
            EXPECT_FALSE(panel.frame.contains(onTrayIcon)) << "the panel stands in its corner";
            advance(10);
            EXPECT_TRUE(panel.isOpen) << "not gone while the pointer is on its way";
            EXPECT_FALSE(panel.hoverPolling()) << "waiting, it does not ask where the pointer is";

            // The window tells of the pointer's coming and going.
            zoneBackend.movePointer(panel.frame.center());
            panel.pointerOverWindow(false, true);
            advance(0.2);
            EXPECT_FALSE(panel.awaitingVisit());
            if (listOpen) panel.state.openFlyout(Kind::history);
            zoneBackend.movePointer(away);
            panel.pointerOverWindow(false, false);
            advance(2);
            EXPECT_EQ(panel.isOpen, fromStatusItem) << "visited, then left";
            if (fromStatusItem) EXPECT_FALSE(panel.hoverPolling()) << "held open, it asks nothing";
            panel.globalMouseDown(away);
            EXPECT_FALSE(panel.isOpen) << "a click elsewhere";
            env.advance(1.5);
        }
    }
    EXPECT_EQ(keyboards, 2);
}

// The status item's press reaches the panel twice: as the tray's click, which toggles it, and
// from the global tap, in either order. The tap's copy never closes the panel the click opened,
// nor reopens one the click closed.
TEST_F(QuickPanelHoverTest, TheTrayIconsOwnPressNeverClosesThePanelItOpened) {
    panel.installHoverZone(DropPlacement::top);
    const QRectF icon(1300, 876, 22, 22);
    const QPointF onIcon = icon.center();
    zoneBackend.movePointer(onIcon);
    panel.anchorIcon = icon;
    panel.anchorX = onIcon.x();
    for (const bool tapFirst : {false, true}) {
        SCOPED_TRACE(tapFirst ? "the tap's press first" : "the tray's click first");
        ASSERT_FALSE(panel.isOpen);
        if (tapFirst) panel.globalMouseDown(onIcon);
        panel.toggle(screenA);
        if (!tapFirst) panel.globalMouseDown(onIcon);
        advance(5);
        EXPECT_TRUE(panel.isOpen) << "the opening click closed it";
        // The next click on the icon closes it, whichever copy comes first.
        if (tapFirst) panel.globalMouseDown(onIcon);
        panel.toggle(screenA);
        if (!tapFirst) panel.globalMouseDown(onIcon);
        advance(1);
        EXPECT_FALSE(panel.isOpen) << "the closing click left it open";
        env.advance(1.5);
    }
}

// Shown for a notice, away from the pointer: the panel stays for the time its notice takes to
// read, longer for a longer one, and no longer than the ceiling.
TEST_F(QuickPanelHoverTest, ANoticeStaysForItsReadingTime) {
    EXPECT_LT(QuickPanel::readingSeconds(QStringLiteral("Нет модели")),
              QuickPanel::readingSeconds(QStringLiteral("Нет голосовой модели — Настройки → Диктовка")));
    EXPECT_GE(QuickPanel::readingSeconds(QString()), QuickPanel::READING_BASE_SECONDS);
    EXPECT_EQ(QuickPanel::readingSeconds(QString(2000, QLatin1Char('x'))), QuickPanel::READING_MAX_SECONDS);

    panel.recognitionReady = [](std::function<void(bool, bool)> answer) { answer(false, false); };
    panel.installHoverZone(DropPlacement::top);
    zoneBackend.movePointer(away);
    panel.showUntilVisited();
    ASSERT_TRUE(panel.isOpen);
    const double reading = QuickPanel::readingSeconds(panel.state.shownNotice());
    EXPECT_TRUE(env.logContains(QStringLiteral("панель: показана для чтения")));
    advance(reading - 0.2);
    EXPECT_TRUE(panel.isOpen) << "still being read";
    advance(0.3);
    EXPECT_FALSE(panel.isOpen) << "read, and the pointer never came";
}

// With a side list shown, leaving closes at once; the zone then opens nothing until the pointer
// has left it and come back after the 0.6 s block.
TEST_F(QuickPanelHoverTest, LeavingWithAFlyoutClosesAtOnceAndBlocksReentry) {
    panel.installHoverZone(DropPlacement::top);
    zoneBackend.movePointer(onZone);
    env.advance(0.3);
    ASSERT_TRUE(panel.isOpen);
    zoneBackend.movePointer(onPanel);
    panel.state.openFlyout(Kind::history);
    advance(0.5);
    ASSERT_EQ(panel.visibleFlyoutKind, Kind::history);

    windows.clear();
    zoneBackend.movePointer(away);
    advance(0.1);
    EXPECT_FALSE(panel.isOpen);
    EXPECT_EQ(panel.driver.t(), 1.0) << "no fold";
    EXPECT_EQ(windows, QStringList({"flyout out", "out"}));

    zoneBackend.movePointer(onZone);
    env.advance(1.5);
    EXPECT_FALSE(panel.isOpen) << "entered during the block: an exit is required first";
    zoneBackend.movePointer(away);
    zoneBackend.movePointer(onZone);
    env.advance(0.3);
    EXPECT_TRUE(panel.isOpen) << "left and entered again after the block";
}

TEST_F(QuickPanelHoverTest, ClicksOnAZoneToggleAtOnceOrShowTheApplicationMenu) {
    panel.installHoverZone(DropPlacement::bottomRight);
    QMenu menu;
    QList<QMenu*> popped;
    panel.popUpZoneMenu = [&](QMenu* m) { popped << m; };
    zoneBackend.movePointer({1430, 10});
    EXPECT_TRUE(zoneBackend.press(true));
    EXPECT_TRUE(popped.isEmpty()) << "no application menu yet";
    AppState::shared().appMenu = &menu;
    zoneBackend.press(true);
    EXPECT_EQ(popped, QList<QMenu*>{&menu});
    EXPECT_FALSE(panel.isOpen);

    zoneBackend.press(false);
    EXPECT_TRUE(panel.isOpen) << "a left click opens without the delay";
    EXPECT_EQ(panel.frame.right(), 1440 - 2) << "the corner panel stands at the right edge";
    AppState::shared().appMenu = nullptr;
}

// The zones follow the screens and what covers them; the welcome hold and the open panel's own
// screen make zones ignore the pointer.
TEST_F(QuickPanelHoverTest, ZonesFollowScreensMenuBarAndTheOpenPanel) {
    const ScreenInfo screenB = sim::SimScreens::screen(QRectF(1440, 0, 1280, 800));
    panel.installHoverZone(DropPlacement::top);
    screens.setScreens({screenA, screenB});
    env.advance(0.5);
    ASSERT_EQ(panel.zones.size(), 2u) << "a new screen gets its zone within the watch period";
    EXPECT_EQ(zone(1).frame(), QRectF(1440 + 640 - 136, 800 - 24, 272, 24));

    zoneBackend.movePointer(onPanel);
    panel.toggle(screenA);
    env.advance(0.5);
    EXPECT_TRUE(zone(0).ignoresMouse());
    EXPECT_FALSE(zone(1).ignoresMouse()) << "the other screen's zone still reacts";
    panel.hide(false);

    // A top panel that takes no room: the top zone lets the pointer through.
    screens.setScreens({sim::SimScreens::screen(QRectF(0, 0, 1440, 900), 1, 0)});
    env.advance(0.5);
    ASSERT_EQ(panel.zones.size(), 1u);
    EXPECT_TRUE(zone().ignoresMouse());

    screens.setScreens({screenA});
    env.advance(0.5);
    EXPECT_FALSE(zone().ignoresMouse());
    panel.toggle(screenA);
    panel.installHoverZone(DropPlacement::bottomLeft);
    EXPECT_FALSE(panel.isOpen) << "a new placement closes the panel";
    EXPECT_EQ(panel.driver.t(), 1.0) << "without the fold";
    EXPECT_EQ(zone().frame(), QRectF(0, 0, 50, 50));

    panel.removeHoverZone();
    EXPECT_TRUE(panel.zones.empty());
    EXPECT_TRUE(zoneBackend.zones().empty());
    EXPECT_TRUE(env.logContains(QStringLiteral("панель: зоны наведения сняты - присутствие не на капле")));
}

// Where the window system tells of changes to the window list, the zones follow it and the
// screens from those changes alone: no watch wakes at rest.
TEST_F(QuickPanelHoverTest, WithoutATimerZonesFollowTheWindowSystemsChanges) {
    std::vector<QRectF> windowList;
    std::function<void()> tell;
    WindowBoundsCache windows{[&] { return windowList; }, [this] { return env.clock().uptime(); },
                              [](std::function<void()> fn) { fn(); }, [] { return true; }};
    windows.setChangeSource([&](std::function<void()> changed) {
        tell = std::move(changed);
        return true;
    });
    ScopedService<WindowBoundsCache> windowsScope{windows};
    // The zones let go of the cache before it goes.
    struct Remove {
        QuickPanel& panel;
        ~Remove() { panel.removeHoverZone(); }
    } remove{panel};
    const size_t timers = env.queue().pendingTimers();
    panel.installHoverZone(DropPlacement::bottomLeft);
    EXPECT_EQ(env.queue().pendingTimers(), timers);
    EXPECT_FALSE(zone().ignoresMouse());

    windowList = {QRectF(0, 0, 1440, 900)};
    ASSERT_TRUE(tell);
    tell();
    env.runPending();
    EXPECT_TRUE(zone().ignoresMouse()) << "a full-screen window covers the corner";
    env.advance(1);
    windowList.clear();
    tell();
    env.runPending();
    EXPECT_FALSE(zone().ignoresMouse());

    const ScreenInfo screenB = sim::SimScreens::screen(QRectF(1440, 0, 1280, 800));
    screens.setScreens({screenA, screenB});
    ASSERT_EQ(panel.zones.size(), 2u) << "a new screen gets its zone at once";
    panel.installHoverZone(DropPlacement::top);
    screens.setScreens({sim::SimScreens::screen(QRectF(0, 0, 1440, 900), 1, 0), screenB});
    EXPECT_TRUE(zone(0).ignoresMouse()) << "no strip left to hang from";
    EXPECT_FALSE(zone(1).ignoresMouse());
    EXPECT_EQ(env.queue().pendingTimers(), timers);
}

TEST(QuickPanelFlyout, FrameStandsBesideThePanelAtItsSectionAndStaysOnTheScreen) {
    const QRectF main(100, 500, 408, 600);
    const QSizeF size(348, 412);
    const QRectF wide(0, 0, 1440, 1200);
    struct Case {
        const char* name;
        QRectF main;
        QSizeF size;
        bool left;
        std::optional<QRectF> screen;
        QRectF frame;
    };
    const std::vector<Case> cases{
        {"right of the panel", main, size, false, wide, {490, 530, 348, 412}},
        {"left without a screen to check", main, size, true, std::nullopt, {-230, 530, 348, 412}},
        {"left wanted but only the right fits", main, size, true, wide, {490, 530, 348, 412}},
        {"right wanted, panel at the right edge", {1030, 500, 408, 600}, size, false, wide, {700, 530, 348, 412}},
        {"a wider flyout on the left ends 10 pt before the card", {1030, 500, 408, 600}, QSizeF(400, 412), true, wide,
         {648, 530, 400, 412}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF f = QuickPanel::flyoutWindowFrame(c.main, c.size, 172, c.left, c.screen);
        EXPECT_EQ(f, c.frame);
        if (c.screen) {
            EXPECT_TRUE(c.screen->contains(f)) << "fully on the screen";
        }
    }
}

TEST_F(QuickPanelHoverTest, TheTapsViewOfAClickOnTheFlyoutLeavesItOpenForItsRowToAct) {
    panel.toggle(screenA);
    zoneBackend.movePointer(onPanel);
    panel.state.openFlyout(Kind::clips);
    advance(0.01);
    ASSERT_EQ(panel.visibleFlyoutKind, Kind::clips);
    ASSERT_FALSE(flyoutFrames.empty());
    TapQuickPanel::shared().mouseDown(flyoutFrames.back().center());
    EXPECT_TRUE(panel.isOpen);
    EXPECT_EQ(panel.visibleFlyoutKind, Kind::clips);
    TapQuickPanel::shared().mouseDown(away);
    EXPECT_FALSE(panel.isOpen);
}

TEST_F(QuickPanelHoverTest, FlyoutWindowFollowsTheModelAndItsSection) {
    env.defaults().set(TextWriteTrace::SETTING_KEY, true);
    panel.toggle(screenA);
    // The card hangs from the top edge, where it should.
    EXPECT_TRUE(env.logContains(
        QStringLiteral("панель/кадр: show 0x0 -> 408x300, край 900.000, якорь 900.000, дрейф 0.000 pt, flyout none")));
    zoneBackend.movePointer(onPanel);
    panel.state.openFlyout(Kind::clips);
    env.advance(0.01);
    // No section top reported: the band's 24 pt, so the top inset is 16.
    ASSERT_EQ(flyoutFrames.size(), 1u);
    EXPECT_EQ(flyoutFrames.back(), QRectF(516 + 390, 900 - 16 + 14 - 412, 348, 412));
    EXPECT_TRUE(env.logContains(QStringLiteral("панель/флайаут: clips, отдельное окно 348x412 в (906, 486)")));

    panel.state.reportSectionCapTops({{Kind::meetings, 180}});
    panel.state.openFlyout(Kind::meetings);
    env.advance(0.01);
    EXPECT_EQ(flyoutFrames.back(), QRectF(906, 900 - 172 + 14 - 412, 348, 412));
    EXPECT_EQ(panel.visibleFlyoutKind, Kind::meetings);

    flyoutSize = QSizeF();
    panel.state.openFlyout(Kind::history);
    env.advance(0.01);
    EXPECT_EQ(flyoutFrames.back().size(), QSizeF(348, 1)) << "never collapses to nothing";

    windows.clear();
    panel.hide(true);
    EXPECT_EQ(windows, QStringList{"flyout out"}) << "the flyout goes at once while the card folds";
    env.advance(1);
    EXPECT_EQ(panel.visibleFlyoutKind, std::nullopt);
}

}  // namespace
}  // namespace murmelo::test

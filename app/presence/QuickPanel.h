#pragma once
#include "presence/QuickPanelState.h"
#include "presence/Unfold.h"
#include "platform/HoverZones.h"
#include "platform/Screens.h"
#include "ui/Presence.h"

#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>

class QMenu;

namespace murmelo {

class TapQuickPanel;
class WindowBoundsCache;
struct QuickPanelHit;

// The quick panel's controller: opening refreshes the model, places the window and plays the
// unfold; closing folds it back or, for an action that leaves the panel, stops at once; what a
// tap on one of its rows does; the outside-click and Escape monitors, the readiness ping and
// the hold during the onboarding welcome. The window itself comes through the entries below,
// so the logic runs without a screen.
class QuickPanel : public QuickPanelController {
public:
    // After a close without animation the drop's hover may not open the panel again at once.
    static constexpr double ENTRY_BLOCK_AFTER_INSTANT_CLOSE = 0.6;
    // The recording switch reads the recorder again this long after it acted.
    static constexpr double MEETING_SWITCH_RECHECK = 0.4;
    // While open, the panel asks the recognition server this often whether dictation works,
    // unless its answer stands until the server's state changes, which is then what asks again.
    static constexpr double READINESS_PING_INTERVAL = 3.0;
    static constexpr qint64 ESCAPE_KEY_CODE = 53;

    // Geometry in screen points, origin bottom-left, y up; the panel window is the card plus
    // 14 pt each side, kept 2 pt inside the screen.
    static constexpr double CARD_HALF_WIDTH = 190;
    static constexpr double PANEL_SIDE_PADDING = 14;
    static constexpr double PANEL_WIDTH = 408;
    static constexpr double PANEL_WIDTH_WITH_FLYOUT = 738;
    static constexpr double EMBEDDED_FLYOUT_SHIFT = 330;
    static constexpr double SCREEN_MARGIN = 2;
    static constexpr double MIN_CARD_HEIGHT = 200;
    static constexpr double CORNER_PANEL_BOTTOM_INSET = 16;
    static constexpr double BAND_HEIGHT_WITHOUT_SCREEN = 32;
    static constexpr double NOTCH_WIDTH_WITHOUT_NOTCH = 200;

    static double bandHeight(const std::optional<ScreenInfo>& screen);
    static double notchWidth(const std::optional<ScreenInfo>& screen);
    static double anchorCenterX(const ScreenInfo& screen);
    static double panelAnchorY(const ScreenInfo& screen, DropPlacement placement);
    static double panelOriginY(const ScreenInfo& screen, double height, DropPlacement placement);
    static bool panelOpensUpward(DropPlacement placement) { return isCorner(placement); }
    static bool panelFlyoutOpensLeft(DropPlacement placement) { return placement == DropPlacement::bottomRight; }
    static double panelWidth(bool hasFlyout) { return hasFlyout ? PANEL_WIDTH_WITH_FLYOUT : PANEL_WIDTH; }
    static double panelOriginX(double cardLeft, bool hasFlyout, bool flyoutOnLeft);
    // The width the unfold starts from: the corner drop's visible part, else the notch.
    static double panelUnfoldEntryWidth(double notchWidth, DropPlacement placement);

    // The flyout window beside the panel, at the height of its section.
    static constexpr double FLYOUT_PADDING = 14;
    static constexpr double FLYOUT_MIN_WIDTH = 348;
    static constexpr double FLYOUT_PAD_V = 8;
    static constexpr double FLYOUT_OFFSET_RIGHT = 390;
    // Between the panel's card and the flyout's card.
    static constexpr double FLYOUT_CARD_GAP = 10;
    static constexpr double SECTION_OFFSET_WITHOUT_VIEW = 32;
    // The flyout's frame: its top 14 pt above the section's inset from the panel's top; to the
    // right of the card, or to its left with its right card edge 10 pt before the card. The side
    // is the preferred one unless only the other fits on the screen, so a panel at the screen's
    // right edge never puts its flyout off the screen.
    static QRectF flyoutWindowFrame(const QRectF& mainWindow, QSizeF flyoutSize, double topInset, bool flyoutOnLeft,
                                    std::optional<QRectF> screen = std::nullopt);

    // Hover zones and the pointer.
    static constexpr double OPEN_DELAY = 0.28;
    static constexpr double CLOSE_DELAY = 0.32;
    static constexpr double ZONE_WATCH_PERIOD = 0.5;
    static constexpr double HOVER_POLL_PERIOD = 0.1;
    static constexpr double HIT_MARGIN = 6;
    static constexpr double ZONE_PAD = 36;
    // One screen's zone: a band over the top panel's reserved strip (never below it) around the
    // notch, or the corner's square.
    static QRectF zoneFrame(const ScreenInfo& screen, DropPlacement placement);
    static double cornerZoneSide(double backingScaleFactor);
    // The window frame for a measured card: centred on the anchor (else the screen's middle),
    // kept on the screen with the right bound winning, hanging from the top or standing 16 pt
    // above the bottom.
    // Opened from a status item's icon, the panel stands clear of it: under an icon in the
    // screen's upper half, over one in its lower half.
    static QRectF panelFrame(const ScreenInfo& screen, std::optional<double> anchorX, double cardHeight,
                             DropPlacement placement, std::optional<QRectF> anchorIcon = std::nullopt);

    // What the windows do for the controller; the shell joins the real panel window, tests
    // record the calls.
    struct Windows {
        // Makes the window for the screen's band, notch and the placement (rebuilt only when
        // one of them changed) and measures the card's fitting height.
        std::function<double(double bandH, double notchW, DropPlacement placement)> prepare;
        std::function<void(const QRectF& frame)> setFrame;
        // Makes the hidden window's native window and pictures for the card as it stands.
        std::function<void()> prepareAhead;
        std::function<void()> orderFront;
        std::function<void()> orderOut;
        // Brings the keyboard to the shown window.
        std::function<void()> takeKeyboard;
        // The flyout window: its view made (or its root replaced) for the kind, and its fitting
        // size with the padding.
        std::function<QSizeF(QuickPanelState::FlyoutKind kind)> prepareFlyout;
        std::function<void(const QRectF& frame)> setFlyoutFrame;
        std::function<void()> orderFlyoutFront;
        std::function<void()> orderFlyoutOut;
    };
    // Where the footer and the saved time lead; the shell joins them.
    struct Openers {
        std::function<void()> settings;
        // The settings on their appearance page (the lens in the band).
        std::function<void()> appearance;
        std::function<void()> statistics;
        // Asks the application to quit; its one quit decision, with the dialog, follows.
        std::function<void()> quit;
    };

    explicit QuickPanel(QuickPanelNeighbours& neighbours);
    ~QuickPanel() override;

    QuickPanelState state;
    UnfoldDriver driver;
    Windows windows;
    // Asks the recognition server whether it can work; answers on the main queue whether it
    // does, and whether that answer stands until watchRecognition tells of a change (no server
    // runs that could come up meanwhile), so that nothing needs to ask again until then.
    std::function<void(std::function<void(bool ready, bool stands)>)> recognitionReady;
    // Calls back at every change of the recognition server's state (started, stopped, died,
    // another model) until the function it gives back is called.
    std::function<std::function<void()>(std::function<void()>)> watchRecognition;
    Openers openers;
    // The frames of the hover-zone windows, one per screen; empty while the drop has none.
    std::function<std::vector<QRectF>()> zoneFrames;
    // Pops the application menu up at the pointer, for a right click on a zone.
    std::function<void(QMenu*)> popUpZoneMenu;

    std::optional<ScreenInfo> targetScreen;
    bool isOpen = false;
    bool magicWelcomeActive = false;
    bool overPanel = false;
    bool overLadder = false;
    // Media time before which a hover on the drop may not open the panel.
    double presenceEntryBlockedUntil = 0;
    // The pointer rested on the drop when the welcome ended: it must leave before hovering opens.
    bool presenceEntryNeedsExit = false;
    double lastInside = 0;
    double cardH = 400;
    DropPlacement zonePlacement = DropPlacement::top;
    // The window's frame as last placed, in screen points.
    QRectF frame;
    // The flyout window's frame as last placed, and the kind it shows (none while ordered out).
    QRectF flyoutFrame;
    std::optional<QuickPanelState::FlyoutKind> visibleFlyoutKind;
    std::vector<std::unique_ptr<HoverZone>> zones;
    bool monitorsOn() const { return monitorsOn_; }
    bool hasPendingPresenceOpen() const { return openTimer_.isPending(); }

    void show();
    // Opens the panel where the pointer did not lead to it, for what it has to say (a notice
    // of the program's): the pointer's absence does not fold it; it stays until the pointer has
    // been over it (then it folds as a hovered one does), a click outside, Escape, or the time
    // its notice takes to read, whichever comes first.
    void showUntilVisited();
    // How long a notice of this text stays unvisited: a start, and more for a longer text.
    static double readingSeconds(const QString& text);
    static constexpr double READING_BASE_SECONDS = 5;
    static constexpr double READING_SECONDS_PER_CHARACTER = 0.08;
    static constexpr double READING_MAX_SECONDS = 30;
    void hide(bool animated);
    // A click on the status item: the panel opens wherever its placement puts it, far from
    // the pointer for a corner, and waits for the pointer (or an outside click, Escape, or
    // another click) instead of folding at once.
    void toggle(std::optional<ScreenInfo> screen) override;
    // Only an open panel takes it; it then stays open until closed, whatever the pointer does.
    void takeKeyboard() override;
    void prepareAhead() override;
    // Whether the open panel waits for the pointer's first visit.
    bool awaitingVisit() const { return awaitingVisit_; }
    void layout(const QString& reason);
    void syncFlyoutWindow();

    void installHoverZone(DropPlacement placement) override;
    void removeHoverZone() override;
    void syncZone();
    // The pointer entered a presence (a zone, on its screen) or left it.
    void presenceEntered(std::optional<ScreenInfo> screen);
    void presenceExited();
    void startHoverPoll();
    // The pointer came over the panel's window (or the flyout's) or left it, as the window's
    // enter and leave events tell. While it is over one nothing polls: its leave says when it
    // goes. An open panel still waiting for its first visit polls neither.
    void pointerOverWindow(bool flyout, bool over);
    bool hoverPolling() const { return hoverPoll_.isPending(); }

    void beginMagicWelcome();
    void endMagicWelcome();
    static bool presenceEntryAllowed(double at, double blockedUntil, bool requiresExit, bool welcomeActive);

    // From the event tap while the monitors are on: points in screen points, y up.
    void globalMouseDown(QPointF at);
    void globalKeyDown(qint64 keyCode);

    // Row taps: the panel closes without the fold, then the text goes back into the
    // application that was in front before the panel opened.
    void tapHistory(const QString& text);
    void tapCloudAction(const CloudActionHistoryItem& item);
    void tapClip(const ClipItem& item);
    void tapMeeting(const QuickMeetingItem& row);
    // The record control: starts or stops a meeting and shows the recorder's word for it.
    void toggleMeetingRecording();
    // The onboarding resume row: the panel closes without the fold, then the closed flow
    // comes back where it was.
    void resumeOnboarding();
    void dismissShortcutHint() { state.dismissShortcutHint(); }
    // A click on the panel's view or a flyout.
    void act(const QuickPanelHit& hit);
    // Closes the panel at once, then shows the settings window on its home page.
    void openSettings();

private:
    // One look at the pointer; whether to look again.
    bool hoverTick();
    void scheduleFlyoutSync();
    // Logs, under the write trace, that the panel's windows are gone.
    void traceClosed();
    void startPing();
    void stopPing();
    void installMonitors();
    void stopFollowingZones();
    void removeMonitors();

    QuickPanelNeighbours& neighbours_;
    bool layingOut_ = false;
    bool monitorsOn_ = false;
    TimerHandle pingTimer_;
    // Counts the readiness asks: only the latest answer may stop the asking.
    int pingAsks_ = 0;
    TimerHandle openTimer_;
    TimerHandle hoverPoll_;
    TimerHandle zoneWatch_;
    TimerHandle unvisitedClose_;
    bool awaitingVisit_ = false;
    // The status item gave the open panel the keyboard: the hover poll leaves it open.
    bool keyboardHeld_ = false;
    bool pointerOverPanel_ = false;
    bool pointerOverFlyout_ = false;
    bool zoneWatchOn_ = false;
    std::shared_ptr<std::function<void()>> zoneWatchFn_;
    // What the zones follow where the window system tells of changes.
    WindowBoundsCache* zoneWindows_ = nullptr;
    int zoneWindowsObserver_ = 0;
    Screens* zoneScreens_ = nullptr;
    int zoneScreensObserver_ = 0;
    std::shared_ptr<std::function<void()>> hoverPollFn_;
    bool windowMade_ = false;
    std::shared_ptr<std::function<void()>> pingAsk_;
    std::function<void()> stopWatchingRecognition_;
    std::unique_ptr<TapQuickPanel> monitors_;
    std::shared_ptr<QuickPanel*> self_ = std::make_shared<QuickPanel*>(this);
};

}  // namespace murmelo

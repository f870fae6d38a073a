#include "presence/QuickPanel.h"

#include "base/Unbuilt.h"
#include "dictation/ServerManager.h"
#include "input/HistoryMenus.h"
#include "input/TapConsumers.h"
#include "presence/Ladder.h"
#include "presence/DropMotion.h"
#include "ui/AppState.h"

#include <cmath>

namespace murmelo {

namespace {

// The tap's stream reaches the controller only while the panel is open.
class QuickPanelMonitors final : public TapQuickPanel {
public:
    explicit QuickPanelMonitors(QuickPanel& panel) : panel_(panel) {}
    void mouseDown(QPointF at) override { panel_.globalMouseDown(at); }
    void keyDown(qint64 keyCode) override { panel_.globalKeyDown(keyCode); }

private:
    QuickPanel& panel_;
};

std::optional<ScreenInfo> fallbackScreen() {
    if (auto notch = Ladder::notchScreen()) return notch;
    const auto all = Screens::shared().screens();
    if (all.empty()) return std::nullopt;
    return all.front();
}

}  // namespace

double QuickPanel::bandHeight(const std::optional<ScreenInfo>& screen) {
    if (!screen) return BAND_HEIGHT_WITHOUT_SCREEN;
    if (!screen->auxiliaryTopLeftArea) return screen->frame.bottom() - screen->visibleFrame.bottom();
    return screen->auxiliaryTopLeftArea->height();
}

double QuickPanel::notchWidth(const std::optional<ScreenInfo>& screen) {
    if (!screen || !screen->auxiliaryTopLeftArea || !screen->auxiliaryTopRightArea) return NOTCH_WIDTH_WITHOUT_NOTCH;
    return std::max(0.0, screen->auxiliaryTopRightArea->left() - screen->auxiliaryTopLeftArea->right());
}

double QuickPanel::anchorCenterX(const ScreenInfo& screen) {
    if (screen.auxiliaryTopLeftArea && screen.auxiliaryTopRightArea)
        return (screen.auxiliaryTopLeftArea->right() + screen.auxiliaryTopRightArea->left()) / 2;
    return screen.frame.center().x();
}

// QRectF in the y-up model: top() is the minimum y, bottom() the maximum.
double QuickPanel::panelAnchorY(const ScreenInfo& screen, DropPlacement placement) {
    return isCorner(placement) ? screen.frame.top() + CORNER_PANEL_BOTTOM_INSET : screen.frame.bottom();
}

double QuickPanel::panelOriginY(const ScreenInfo& screen, double height, DropPlacement placement) {
    const double anchor = panelAnchorY(screen, placement);
    return isCorner(placement) ? anchor : anchor - height;
}

double QuickPanel::panelOriginX(double cardLeft, bool hasFlyout, bool flyoutOnLeft) {
    return cardLeft - PANEL_SIDE_PADDING - (hasFlyout && flyoutOnLeft ? EMBEDDED_FLYOUT_SHIFT : 0);
}

double QuickPanel::panelUnfoldEntryWidth(double notchWidth, DropPlacement placement) {
    return isCorner(placement) ? DropMotion::CORNER_IDLE_REVEAL_POINTS : notchWidth;
}

QRectF QuickPanel::panelFrame(const ScreenInfo& screen, std::optional<double> anchorX, double cardHeight,
                              DropPlacement placement) {
    const double card = cardHeight <= MIN_CARD_HEIGHT ? MIN_CARD_HEIGHT : cardHeight;
    const double centre = anchorX ? *anchorX : anchorCenterX(screen);
    double x = panelOriginX(centre - CARD_HALF_WIDTH, false, false);
    x = std::max(x, screen.frame.left() + SCREEN_MARGIN);
    x = std::min(screen.frame.right() - PANEL_WIDTH - SCREEN_MARGIN, x);
    const double height = std::ceil(card);
    return {x, panelOriginY(screen, height, placement), PANEL_WIDTH, height};
}

QuickPanel::QuickPanel(QuickPanelNeighbours& neighbours) : state(neighbours), neighbours_(neighbours) {
    windows.prepare = [](double, double, DropPlacement) { return 0.0; };
    windows.setFrame = [](const QRectF&) {};
    windows.orderFront = unbuilt("quickPanelWindow");
    windows.orderOut = [] {};
    recognitionReady = [](std::function<void(bool)> answer) { ServerManager::shared().recognitionReady(std::move(answer)); };
    // A section that comes or goes while the panel is open (the start-up notice once the server
    // answers) changes the card's height: the window follows, so no empty strip of it stays
    // over the application below taking its clicks.
    QObject::connect(&state, &QuickPanelState::changed, &state, [this] {
        if (isOpen) layout(QStringLiteral("content"));
    });
}

QuickPanel::~QuickPanel() { removeMonitors(); }

void QuickPanel::show() {
    if (magicWelcomeActive) return;
    if (!targetScreen) targetScreen = fallbackScreen();
    if (!targetScreen) return;
    AppState::shared().rememberFrontApp();
    state.refresh();
    state.closeFlyoutImmediately();
    layout(QStringLiteral("show"));
    windows.orderFront();
    isOpen = true;
    overPanel = true;
    driver.play();
    startPing();
    installMonitors();
    logLine(QStringLiteral("панель: открыта %1x%2 в (%3, %4), экран %5, надиктовок %6, буфер %7")
                .arg(int(frame.width()))
                .arg(int(frame.height()))
                .arg(int(frame.x()))
                .arg(int(frame.y()))
                .arg(targetScreen->name)
                .arg(state.history.size())
                .arg(state.clips.size()));
}

void QuickPanel::layout(const QString& reason) {
    (void)reason;
    if (layingOut_ || !targetScreen) return;
    layingOut_ = true;
    const double measured =
        windows.prepare(bandHeight(targetScreen), notchWidth(targetScreen), zonePlacement);
    cardH = measured <= MIN_CARD_HEIGHT ? MIN_CARD_HEIGHT : measured;
    const QRectF next = panelFrame(*targetScreen, anchorX, cardH, zonePlacement);
    if (next != frame) {
        frame = next;
        windows.setFrame(frame);
    }
    AppState::shared().drop().bringToFront();
    layingOut_ = false;
}

void QuickPanel::hide(bool animated) {
    if (!isOpen) return;
    stopPing();
    removeMonitors();
    state.closeFlyoutImmediately();
    isOpen = false;
    overPanel = false;
    if (animated) {
        std::weak_ptr<QuickPanel*> panel = self_;
        driver.reverse([panel] {
            if (const auto alive = panel.lock()) (*alive)->windows.orderOut();
        });
        return;
    }
    presenceEntryBlockedUntil =
        std::max(presenceEntryBlockedUntil, Clock::shared().uptime() + ENTRY_BLOCK_AFTER_INSTANT_CLOSE);
    presenceEntryNeedsExit = false;
    driver.finish();
    windows.orderOut();
}

void QuickPanel::toggle(std::optional<ScreenInfo> screen) {
    if (isOpen) {
        const QRectF current = targetScreen ? targetScreen->frame : QRectF();
        if (screen && screen->frame != current) {
            hide(false);
            targetScreen = screen;
            show();
        } else {
            hide(true);
        }
        return;
    }
    if (screen) targetScreen = screen;
    show();
}

void QuickPanel::beginMagicWelcome() {
    magicWelcomeActive = true;
    overLadder = false;
    hide(false);
    if (driver.closing()) {
        driver.finish();
        windows.orderOut();
    }
    removeHoverZone();
}

void QuickPanel::endMagicWelcome() {
    if (!magicWelcomeActive) return;
    const QPointF pointer = Screens::shared().mouseLocation();
    bool inside = false;
    for (const QRectF& zone : zoneFrames()) inside = inside || zone.contains(pointer);
    presenceEntryNeedsExit = inside;
    magicWelcomeActive = false;
}

bool QuickPanel::presenceEntryAllowed(double at, double blockedUntil, bool requiresExit, bool welcomeActive) {
    return !welcomeActive && !requiresExit && at >= blockedUntil;
}

void QuickPanel::startPing() {
    stopPing();
    std::weak_ptr<QuickPanel*> panel = self_;
    auto ask = std::make_shared<std::function<void()>>();
    *ask = [panel, weakAsk = std::weak_ptr<std::function<void()>>(ask)] {
        const auto alive = panel.lock();
        if (!alive) return;
        QuickPanel& p = **alive;
        p.recognitionReady([panel](bool ready) {
            if (const auto still = panel.lock()) {
                QuickPanel& q = **still;
                if (q.state.ready != ready) q.state.setReady(ready);
            }
        });
        if (const auto again = weakAsk.lock()) p.pingTimer_ = MainQueue::shared().after(READINESS_PING_INTERVAL, *again);
    };
    pingAsk_ = ask;
    (*ask)();
}

void QuickPanel::stopPing() {
    pingTimer_.cancel();
    pingAsk_.reset();
}

void QuickPanel::installMonitors() {
    removeMonitors();
    monitors_ = std::make_unique<QuickPanelMonitors>(*this);
    TapQuickPanel::install(monitors_.get());
}

void QuickPanel::removeMonitors() {
    if (!monitors_) return;
    if (installedService<TapQuickPanel>() == monitors_.get()) TapQuickPanel::install(nullptr);
    monitors_.reset();
}

void QuickPanel::globalMouseDown(QPointF at) {
    if (!isOpen) return;
    // The tap also sees clicks on our own windows: those belong to the panel.
    if (frame.contains(at)) return;
    for (const QRectF& zone : zoneFrames())
        if (zone.contains(at)) return;
    hide(true);
}

void QuickPanel::globalKeyDown(qint64 keyCode) {
    if (isOpen && keyCode == ESCAPE_KEY_CODE) hide(true);
}

void QuickPanel::tapHistory(const QString& text) {
    hide(false);
    HistoryMenus::pasteReturningFocus(text, QStringLiteral("истории"));
}

void QuickPanel::tapCloudAction(const CloudActionHistoryItem& item) {
    hide(false);
    HistoryMenus::pasteReturningFocus(item.text, QStringLiteral("облачных действий"));
}

void QuickPanel::tapClip(const ClipItem& item) {
    ClipboardManager::shared().markUsed(item.id);
    hide(false);
    HistoryMenus::pasteReturningFocus(item.text, QStringLiteral("буфера"));
}

void QuickPanel::tapMeeting(const QuickMeetingItem& row) {
    hide(false);
    neighbours_.openMeeting(row.folder);
}

void QuickPanel::resumeOnboarding() {
    hide(false);
    neighbours_.resumeOnboarding();
}

void QuickPanel::toggleMeetingRecording() {
    neighbours_.toggleMeetingCapture();
    state.meetingRecording = neighbours_.meetingRecording();
    emit state.changed();
    std::weak_ptr<QuickPanel*> panel = self_;
    MainQueue::shared().after(MEETING_SWITCH_RECHECK, [panel] {
        const auto alive = panel.lock();
        if (!alive) return;
        QuickPanel& p = **alive;
        p.state.meetingRecording = p.neighbours_.meetingRecording();
        p.state.refresh();
    });
}

}  // namespace murmelo

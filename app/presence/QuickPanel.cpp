#include "presence/QuickPanel.h"

#include "base/Log.h"
#include "base/Unbuilt.h"
#include "dictation/ServerManager.h"
#include "input/HistoryMenus.h"
#include "input/TapConsumers.h"
#include "presence/Ladder.h"
#include "presence/DropMotion.h"
#include "presence/DropPresenceWindows.h"
#include "presence/QuickPanelView.h"
#include "input/TextWriteTrace.h"
#include "ui/AppState.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <cmath>
#include <utility>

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
                              DropPlacement placement, std::optional<QRectF> anchorIcon) {
    const double card = cardHeight <= MIN_CARD_HEIGHT ? MIN_CARD_HEIGHT : cardHeight;
    const double centre = anchorX ? *anchorX : anchorCenterX(screen);
    double x = panelOriginX(centre - CARD_HALF_WIDTH, false, false);
    x = std::max(x, screen.frame.left() + SCREEN_MARGIN);
    x = std::min(screen.frame.right() - PANEL_WIDTH - SCREEN_MARGIN, x);
    const double height = std::ceil(card);
    double y = panelOriginY(screen, height, placement);
    if (anchorIcon && anchorIcon->intersects(screen.frame)) {
        // Model coordinates: y grows upwards, a frame's y is its lower edge.
        if (anchorIcon->center().y() >= screen.frame.center().y()) y = std::min(y, anchorIcon->top() - height);
        else y = std::max(y, anchorIcon->bottom());
    }
    return {x, y, PANEL_WIDTH, height};
}

QRectF QuickPanel::flyoutWindowFrame(const QRectF& mainWindow, QSizeF size, double topInset, bool flyoutOnLeft,
                                     std::optional<QRectF> screen) {
    const double rightX = mainWindow.left() + FLYOUT_OFFSET_RIGHT;
    // The flyout's card ends FLYOUT_CARD_GAP before the panel's card: x follows the width.
    const double leftX =
        mainWindow.left() + PANEL_SIDE_PADDING - FLYOUT_CARD_GAP - (size.width() - FLYOUT_PADDING);
    bool left = flyoutOnLeft;
    if (screen) {
        const bool fitsRight = rightX + size.width() <= screen->right();
        const bool fitsLeft = leftX >= screen->left();
        if (left && !fitsLeft && fitsRight) left = false;
        else if (!left && !fitsRight && fitsLeft) left = true;
    }
    const double y = mainWindow.bottom() - topInset + FLYOUT_PADDING - size.height();
    return {left ? leftX : rightX, y, size.width(), size.height()};
}

double QuickPanel::cornerZoneSide(double backingScaleFactor) {
    const double scale = backingScaleFactor > 0 ? backingScaleFactor : 1;
    return std::max(DropMotion::CORNER_IDLE_REVEAL_POINTS, DROP_CORNER_VISIBLE_DEVICE_PX / scale);
}

QRectF QuickPanel::zoneFrame(const ScreenInfo& screen, DropPlacement placement) {
    if (isCorner(placement)) {
        const double side = cornerZoneSide(screen.backingScaleFactor);
        const double x = placement == DropPlacement::bottomLeft ? screen.frame.left() : screen.frame.right() - side;
        return {x, screen.frame.top(), side, side};
    }
    const double width = notchWidth(screen) + 2 * ZONE_PAD;
    // The panel's own strip and nothing below it: under the strip lie the applications' title
    // and menu bars, where a resting pointer means the application.
    const double height = bandHeight(screen);
    return {anchorCenterX(screen) - width / 2, screen.frame.bottom() - height, width, height};
}

QuickPanel::QuickPanel(QuickPanelNeighbours& neighbours) : state(neighbours), neighbours_(neighbours) {
    windows.prepare = [](double, double, DropPlacement) { return 0.0; };
    windows.setFrame = [](const QRectF&) {};
    windows.prepareAhead = unbuilt("quickPanelPrepareAhead");
    windows.orderFront = unbuilt("quickPanelWindow");
    windows.orderOut = [] {};
    windows.prepareFlyout = [](QuickPanelState::FlyoutKind) { return QSizeF(); };
    windows.setFlyoutFrame = [](const QRectF&) {};
    windows.orderFlyoutFront = unbuilt("quickPanelFlyoutWindow");
    windows.orderFlyoutOut = [] {};
    openers.settings = unbuilt("quickPanelSettings");
    openers.appearance = unbuilt("quickPanelAppearance");
    openers.statistics = unbuilt("quickPanelStatistics");
    openers.quit = [] { QCoreApplication::quit(); };
    recognitionReady = [](std::function<void(bool, bool)> answer) {
        ServerManager::shared().recognitionReady([answer = std::move(answer)](bool ready) {
            answer(ready, ServerManager::shared().readinessStands());
        });
    };
    watchRecognition = [](std::function<void()> changed) -> std::function<void()> {
        QPointer<ServerManager> manager(&ServerManager::shared());
        const int id = manager->addStateObserver(std::move(changed));
        return [manager, id] {
            if (manager) manager->removeStateObserver(id);
        };
    };
    zoneFrames = [this] {
        std::vector<QRectF> frames;
        for (const auto& zone : zones) frames.push_back(zone->frame());
        return frames;
    };
    popUpZoneMenu = [](QMenu* menu) { menu->popup(QCursor::pos()); };
    // The flyout window follows the model's flyout and the section tops the view reports, a
    // turn of the main queue later, never from inside the model's own change.
    QObject::connect(&state, &QuickPanelState::flyoutChanged, [this] { scheduleFlyoutSync(); });
    // A section that comes or goes while the panel is open (the start-up notice once the server
    // answers) changes the card's height: the window follows, so no empty strip of it stays
    // over the application below taking its clicks.
    QObject::connect(&state, &QuickPanelState::changed, &state, [this] {
        if (isOpen) layout(QStringLiteral("content"));
    });
    state.onSectionCapTops = [this] { scheduleFlyoutSync(); };
    // The separate flyout window never resizes the panel.
    state.onFlyoutNeed = nullptr;
    // Where the card stands still and where it is gone, for whoever watches the write trace
    // (a pointer that moves on before the unfold ends aims at a card still growing).
    QObject::connect(&driver, &UnfoldDriver::tChanged, &driver, [this, growing = false](double t) mutable {
        if (t >= 1 && growing && isOpen && TextWriteTrace::isEnabled()) logLine(QStringLiteral("панель/раскрытие: окончено"));
        growing = t < 1 && !driver.closing();
    });
}

void QuickPanel::scheduleFlyoutSync() {
    std::weak_ptr<QuickPanel*> panel = self_;
    MainQueue::shared().post([panel] {
        if (const auto alive = panel.lock()) (*alive)->syncFlyoutWindow();
    });
}

namespace {
QString flyoutName(QuickPanelState::FlyoutKind kind) {
    static const char* names[] = {"history", "cloudActions", "clips", "meetings"};
    return QString::fromLatin1(names[int(kind)]);
}
}  // namespace

void QuickPanel::syncFlyoutWindow() {
    if (!isOpen || !state.flyout || !windowMade_) {
        if (visibleFlyoutKind) windows.orderFlyoutOut();
        visibleFlyoutKind.reset();
        // A hidden window tells of no leave: the pointer is looked for again.
        if (pointerOverFlyout_) pointerOverWindow(true, false);
        return;
    }
    const QuickPanelState::FlyoutKind kind = *state.flyout;
    const QSizeF fitting = windows.prepareFlyout(kind);
    const double offset = state.sectionCapTops.contains(kind) ? state.sectionCapTops.value(kind)
                          : targetScreen                      ? bandHeight(targetScreen)
                                                              : SECTION_OFFSET_WITHOUT_VIEW;
    const QSizeF size(std::max(std::ceil(fitting.width()), FLYOUT_MIN_WIDTH), std::max(std::ceil(fitting.height()), 1.0));
    const QRectF next =
        flyoutWindowFrame(frame, size, std::max(0.0, offset - FLYOUT_PAD_V), panelFlyoutOpensLeft(zonePlacement),
                          targetScreen ? std::optional<QRectF>(targetScreen->frame) : std::nullopt);
    const bool moved = next != flyoutFrame;
    if (moved) {
        flyoutFrame = next;
        windows.setFlyoutFrame(flyoutFrame);
    }
    windows.orderFlyoutFront();
    if (TextWriteTrace::isEnabled() && (moved || visibleFlyoutKind != kind)) {
        logLine(QStringLiteral("панель/флайаут: ") + flyoutName(kind) +
                QStringLiteral(", отдельное окно %1x%2 в (%3, %4); основная %5x%6 без resize")
                    .arg(int(flyoutFrame.width()))
                    .arg(int(flyoutFrame.height()))
                    .arg(int(flyoutFrame.x()))
                    .arg(int(flyoutFrame.y()))
                    .arg(int(frame.width()))
                    .arg(int(frame.height())));
    }
    visibleFlyoutKind = kind;
    AppState::shared().drop().bringToFront();
}

void QuickPanel::installHoverZone(DropPlacement placement) {
    if (placement != zonePlacement && isOpen) hide(false);
    zonePlacement = placement;
    if (!zoneWatchOn_) {
        zoneWatchOn_ = true;
        std::weak_ptr<QuickPanel*> panel = self_;
        // Where the window system tells of changes, the zones follow the screens (their strips
        // included) and the window list as they change, and nothing wakes at rest; elsewhere a
        // watch looks every ZONE_WATCH_PERIOD.
        if (WindowBoundsCache& cache = WindowBoundsCache::shared(); cache.followsChanges()) {
            const auto sync = [panel] {
                if (const auto alive = panel.lock()) (*alive)->syncZone();
            };
            zoneWindows_ = &cache;
            zoneWindowsObserver_ = cache.addChangeObserver(sync);
            zoneScreens_ = &Screens::shared();
            zoneScreensObserver_ = zoneScreens_->addChangeObserver(sync);
        } else {
            auto watch = std::make_shared<std::function<void()>>();
            *watch = [panel, weakWatch = std::weak_ptr<std::function<void()>>(watch)] {
                const auto alive = panel.lock();
                const auto again = weakWatch.lock();
                if (!alive || !again || !(*alive)->zoneWatchOn_) return;
                (*alive)->syncZone();
                (*alive)->zoneWatch_ = MainQueue::shared().after(ZONE_WATCH_PERIOD, *again);
            };
            zoneWatchFn_ = watch;
            zoneWatch_ = MainQueue::shared().after(ZONE_WATCH_PERIOD, *watch);
        }
    }
    syncZone();
    logLine(QStringLiteral("панель: зон наведения ") + QString::number(zones.size()) +
            QStringLiteral(" - по мониторам, ") + rawValue(placement));
}

void QuickPanel::removeHoverZone() {
    openTimer_.cancel();
    overLadder = false;
    zoneWatchOn_ = false;
    zoneWatch_.cancel();
    zoneWatchFn_.reset();
    stopFollowingZones();
    zones.clear();
    if (isOpen) hide(true);
    logLine(QStringLiteral("панель: зоны наведения сняты - присутствие не на капле"));
}

void QuickPanel::syncZone() {
    if (!zoneWatchOn_) return;
    const std::vector<ScreenInfo> screens = Screens::shared().screens();
    while (zones.size() > screens.size()) zones.pop_back();
    std::weak_ptr<QuickPanel*> panel = self_;
    while (zones.size() < screens.size()) {
        std::unique_ptr<HoverZone> zone = HoverZones::shared().make();
        if (!zone) return;
        const size_t index = zones.size();
        // A zone stands for its screen by position; the screen is looked up when it acts.
        const auto screenOf = [index]() -> std::optional<ScreenInfo> {
            const auto all = Screens::shared().screens();
            if (index < all.size()) return all[index];
            return std::nullopt;
        };
        zone->entered = [panel, screenOf] {
            if (const auto alive = panel.lock()) {
                AppState::shared().rememberFrontApp();
                (*alive)->presenceEntered(screenOf());
            }
        };
        zone->exited = [panel] {
            if (const auto alive = panel.lock()) (*alive)->presenceExited();
        };
        zone->pressed = [panel, screenOf](bool right) {
            const auto alive = panel.lock();
            if (!alive) return;
            AppState& app = AppState::shared();
            if (right) {
                if (!app.appMenu) return;
                app.rememberFrontApp();
                (*alive)->popUpZoneMenu(app.appMenu);
                return;
            }
            app.rememberFrontApp();
            (*alive)->toggle(screenOf());
        };
        zones.push_back(std::move(zone));
    }
    for (size_t i = 0; i < zones.size(); ++i) {
        HoverZone& zone = *zones[i];
        const ScreenInfo& screen = screens[i];
        const QRectF wanted = zoneFrame(screen, zonePlacement);
        if (zone.frame() != wanted) zone.setFrame(wanted);
        const bool visible =
            isCorner(zonePlacement) ? !Ladder::fullscreenWindowCovers(screen) : Ladder::menuBarShowing(screen);
        const bool onTarget = targetScreen && targetScreen->frame == screen.frame;
        const bool ignores = magicWelcomeActive || !visible || (onTarget && isOpen);
        if (zone.ignoresMouse() != ignores) zone.setIgnoresMouse(ignores);
        // The drop vanished under the open panel (an application went full screen).
        if (!visible && onTarget && isOpen) hide(true);
    }
}

void QuickPanel::presenceEntered(std::optional<ScreenInfo> screen) {
    const double now = Clock::shared().uptime();
    if (now < presenceEntryBlockedUntil) presenceEntryNeedsExit = true;
    if (!presenceEntryAllowed(now, presenceEntryBlockedUntil, presenceEntryNeedsExit, magicWelcomeActive)) {
        overLadder = false;
        openTimer_.cancel();
        if (TextWriteTrace::isEnabled()) logLine(QStringLiteral("панель/вход: подавлен после мгновенного закрытия"));
        return;
    }
    if (!screen) screen = fallbackScreen();
    if (screen) {
        switch (zonePlacement) {
        case DropPlacement::bottomLeft: anchorX = screen->frame.left() + CARD_HALF_WIDTH; break;
        case DropPlacement::bottomRight: anchorX = screen->frame.right() - CARD_HALF_WIDTH; break;
        case DropPlacement::top: anchorX.reset(); break;
        }
        anchorIcon.reset();
    }
    if (isOpen && screen && screen->frame != (targetScreen ? targetScreen->frame : QRectF())) hide(true);
    if (!isOpen && screen) targetScreen = screen;
    overLadder = true;
    lastInside = now;
    if (!isOpen && !openTimer_.isPending()) {
        std::weak_ptr<QuickPanel*> panel = self_;
        openTimer_ = MainQueue::shared().after(OPEN_DELAY, [panel] {
            const auto alive = panel.lock();
            if (!alive) return;
            QuickPanel& p = **alive;
            p.openTimer_.reset();
            if (p.overLadder) p.show();
        });
        prepareAhead();
    }
}

void QuickPanel::presenceExited() {
    overLadder = false;
    presenceEntryNeedsExit = false;
    openTimer_.cancel();
}

void QuickPanel::startHoverPoll() {
    hoverPoll_.cancel();
    lastInside = Clock::shared().uptime();
    std::weak_ptr<QuickPanel*> panel = self_;
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [panel, weakTick = std::weak_ptr<std::function<void()>>(tick)] {
        const auto alive = panel.lock();
        const auto again = weakTick.lock();
        if (!alive || !again) return;
        QuickPanel& p = **alive;
        p.hoverPoll_.reset();
        if (p.hoverTick()) p.hoverPoll_ = MainQueue::shared().after(HOVER_POLL_PERIOD, *again);
    };
    hoverPollFn_ = tick;
    hoverPoll_ = MainQueue::shared().after(HOVER_POLL_PERIOD, *tick);
}

void QuickPanel::pointerOverWindow(bool flyout, bool over) {
    (flyout ? pointerOverFlyout_ : pointerOverPanel_) = over;
    if (!isOpen || driver.closing()) return;
    if (pointerOverPanel_ || pointerOverFlyout_) {
        // Visited; the window's leave starts the look for where the pointer went.
        awaitingVisit_ = false;
        lastInside = Clock::shared().uptime();
        hoverPoll_.cancel();
    } else if (!hoverPoll_.isPending()) {
        startHoverPoll();
    }
}

bool QuickPanel::hoverTick() {
    if (!isOpen || driver.closing()) return false;
    // The pointer rests on the card: asking the window system where it is, ten times a second,
    // would be the open panel's whole cost at rest.
    if (pointerOverPanel_ || pointerOverFlyout_) return false;
    // Opened from the status item, the panel holds the keyboard the person means for it: the
    // pointer's comings and goings do not close it (a click elsewhere, Escape or the item do).
    if (keyboardHeld_) return false;
    const QPointF pointer = Screens::shared().mouseLocation();
    const auto grown = [](const QRectF& r) { return r.adjusted(-HIT_MARGIN, -HIT_MARGIN, HIT_MARGIN, HIT_MARGIN); };
    bool inside = grown(frame).contains(pointer) || (visibleFlyoutKind && grown(flyoutFrame).contains(pointer));
    for (const QRectF& zone : zoneFrames()) inside = inside || zone.contains(pointer);
    const double now = Clock::shared().uptime();
    if (inside) {
        awaitingVisit_ = false;
        lastInside = now;
        return true;
    }
    // Opened by a click or for a notice, the pointer elsewhere: the panel waits for it, and the
    // window's enter event tells when it comes.
    if (awaitingVisit_) {
        lastInside = now;
        return false;
    }
    if (!state.flyout) {
        if (now - lastInside > CLOSE_DELAY) {
            hide(true);
            return false;
        }
        return true;
    }
    if (TextWriteTrace::isEnabled())
        logLine(QStringLiteral("панель/уход: курсор вне раскрытого окна, закрываем сразу"));
    hide(false);
    return false;
}

QuickPanel::~QuickPanel() {
    removeMonitors();
    stopFollowingZones();
}

void QuickPanel::stopFollowingZones() {
    if (zoneWindows_) zoneWindows_->removeChangeObserver(zoneWindowsObserver_);
    if (zoneScreens_) zoneScreens_->removeChangeObserver(zoneScreensObserver_);
    zoneWindows_ = nullptr;
    zoneScreens_ = nullptr;
}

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
    startHoverPoll();
    syncZone();
    logLine(QStringLiteral("панель: открыта %1x%2 в (%3, %4), экран %5, надиктовок %6, буфер %7")
                .arg(int(frame.width()))
                .arg(int(frame.height()))
                .arg(int(frame.x()))
                .arg(int(frame.y()))
                .arg(targetScreen->name)
                .arg(state.history.size())
                .arg(state.clips.size()));
}

void QuickPanel::prepareAhead() {
    // Whenever the pointer heads here: what changed since (a copied text, a dictation) is drawn
    // now too; with nothing changed it is the layout's measuring only.
    if (isOpen || driver.isRunning() || magicWelcomeActive) return;
    if (!targetScreen) targetScreen = fallbackScreen();
    if (!targetScreen) return;
    state.refresh();
    layout(QStringLiteral("ahead"));
    windows.prepareAhead();
}

void QuickPanel::layout(const QString& reason) {
    if (layingOut_ || !targetScreen) return;
    layingOut_ = true;
    const double measured =
        windows.prepare(bandHeight(targetScreen), notchWidth(targetScreen), zonePlacement);
    cardH = measured <= MIN_CARD_HEIGHT ? MIN_CARD_HEIGHT : measured;
    const QRectF next = panelFrame(*targetScreen, anchorX, cardH, zonePlacement, anchorIcon);
    if (next != frame) {
        const QRectF old = frame;
        frame = next;
        windows.setFrame(frame);
        if (TextWriteTrace::isEnabled()) {
            // The edge the card hangs from (top) or stands on (corners), against where it should be.
            const double edge = isCorner(zonePlacement) ? frame.y() : frame.y() + frame.height();
            const double anchor = panelAnchorY(*targetScreen, zonePlacement);
            logLine(QStringLiteral("панель/кадр: %1 %2x%3 -> %4x%5, край %6, якорь %7, дрейф %8 pt, flyout %9")
                        .arg(reason)
                        .arg(int(old.width()))
                        .arg(int(old.height()))
                        .arg(int(frame.width()))
                        .arg(int(frame.height()))
                        .arg(edge, 0, 'f', 3)
                        .arg(anchor, 0, 'f', 3)
                        .arg(edge - anchor, 0, 'f', 3)
                        .arg(state.flyout ? flyoutName(*state.flyout) : QStringLiteral("none")));
        }
    }
    windowMade_ = true;
    AppState::shared().drop().bringToFront();
    layingOut_ = false;
    if (state.flyout) syncFlyoutWindow();
}

double QuickPanel::readingSeconds(const QString& text) {
    return std::min(READING_MAX_SECONDS, READING_BASE_SECONDS + READING_SECONDS_PER_CHARACTER * double(text.size()));
}

void QuickPanel::showUntilVisited() {
    if (!isOpen) show();
    if (!isOpen) return;
    awaitingVisit_ = true;
    const double seconds = readingSeconds(state.ready ? QString() : state.shownNotice());
    logLine(QStringLiteral("панель: показана для чтения, до %1 с без курсора").arg(seconds, 0, 'f', 1));
    std::weak_ptr<QuickPanel*> panel = self_;
    unvisitedClose_.cancel();
    unvisitedClose_ = MainQueue::shared().after(seconds, [panel] {
        const auto alive = panel.lock();
        if (!alive) return;
        QuickPanel& p = **alive;
        if (p.isOpen && p.awaitingVisit_) p.hide(true);
    });
}

void QuickPanel::hide(bool animated) {
    if (!isOpen) return;
    awaitingVisit_ = false;
    keyboardHeld_ = false;
    unvisitedClose_.cancel();
    openTimer_.cancel();
    hoverPoll_.cancel();
    hoverPollFn_.reset();
    stopPing();
    removeMonitors();
    // The flyout goes at once, also while the card folds.
    if (visibleFlyoutKind) windows.orderFlyoutOut();
    visibleFlyoutKind.reset();
    state.closeFlyoutImmediately();
    isOpen = false;
    overPanel = false;
    // Hidden windows tell of no leave; a window shown again under the pointer tells of its enter.
    pointerOverPanel_ = pointerOverFlyout_ = false;
    if (animated) {
        std::weak_ptr<QuickPanel*> panel = self_;
        driver.reverse([panel] {
            if (const auto alive = panel.lock()) {
                (*alive)->windows.orderOut();
                (*alive)->syncZone();
                (*alive)->traceClosed();
            }
        });
        return;
    }
    presenceEntryBlockedUntil =
        std::max(presenceEntryBlockedUntil, Clock::shared().uptime() + ENTRY_BLOCK_AFTER_INSTANT_CLOSE);
    presenceEntryNeedsExit = false;
    driver.finish();
    windows.orderOut();
    syncZone();
    traceClosed();
}

void QuickPanel::traceClosed() {
    if (TextWriteTrace::isEnabled()) logLine(QStringLiteral("панель/закрытие: окна убраны"));
}

void QuickPanel::toggle(std::optional<ScreenInfo> screen) {
    if (isOpen) {
        const QRectF current = targetScreen ? targetScreen->frame : QRectF();
        if (screen && screen->frame != current) {
            hide(false);
            targetScreen = screen;
            show();
            awaitingVisit_ = isOpen;
        } else {
            hide(true);
        }
        return;
    }
    if (screen) targetScreen = screen;
    show();
    awaitingVisit_ = isOpen;
}

void QuickPanel::takeKeyboard() {
    if (!isOpen) return;
    keyboardHeld_ = true;
    windows.takeKeyboard();
}

void QuickPanel::beginMagicWelcome() {
    magicWelcomeActive = true;
    openTimer_.cancel();
    overLadder = false;
    hide(false);
    if (driver.closing()) {
        driver.finish();
        windows.orderOut();
        syncZone();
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
    syncZone();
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
        p.pingTimer_.cancel();
        if (const auto again = weakAsk.lock()) p.pingTimer_ = MainQueue::shared().after(READINESS_PING_INTERVAL, *again);
        const int asking = ++p.pingAsks_;
        p.recognitionReady([panel, asking](bool ready, bool stands) {
            if (const auto still = panel.lock()) {
                QuickPanel& q = **still;
                if (q.state.ready != ready) q.state.setReady(ready);
                if (!ready) q.state.refreshNotice();
                // Nothing can change the answer but a change of the server's state, which the
                // watch tells of: asking again meanwhile would only wake the program.
                if (stands && asking == q.pingAsks_) q.pingTimer_.cancel();
            }
        });
    };
    pingAsk_ = ask;
    stopWatchingRecognition_ = watchRecognition([panel] {
        const auto alive = panel.lock();
        if (alive && (*alive)->pingAsk_) (*(*alive)->pingAsk_)();
    });
    (*ask)();
}

void QuickPanel::stopPing() {
    pingTimer_.cancel();
    pingAsk_.reset();
    if (stopWatchingRecognition_) std::exchange(stopWatchingRecognition_, nullptr)();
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
    // The tap also sees clicks on our own windows: those belong to the panel and its flyout,
    // whose rows act when the button comes up.
    if (frame.contains(at)) return;
    if (visibleFlyoutKind && flyoutFrame.contains(at)) return;
    // A press on the status item is its own click: the tray answers it with a toggle, and the
    // tap may tell of the same press only after the panel it opened is up.
    if (anchorIcon && anchorIcon->adjusted(-2, -2, 2, 2).contains(at)) return;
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

void QuickPanel::openSettings() {
    hide(false);
    openers.settings();
}

void QuickPanel::act(const QuickPanelHit& hit) {
    using T = QuickPanelHit::Target;
    using K = QuickPanelState::FlyoutKind;
    const auto row = [&hit](auto& list) -> decltype(&list[0]) {
        return hit.index >= 0 && size_t(hit.index) < size_t(list.size()) ? &list[hit.index] : nullptr;
    };
    switch (hit.target) {
    case T::row:
        if (!hit.kind) return;
        switch (*hit.kind) {
        case K::history:
            if (const auto* text = row(state.history)) tapHistory(QString(*text));
            return;
        case K::cloudActions:
            if (const auto* item = row(state.cloudActions)) tapCloudAction(CloudActionHistoryItem(*item));
            return;
        case K::clips:
            if (const auto* item = row(state.clips)) tapClip(ClipItem(*item));
            return;
        case K::meetings:
            if (const auto* item = row(state.meetingRows)) tapMeeting(QuickMeetingItem(*item));
            return;
        }
        return;
    case T::more:
        if (hit.kind) state.openFlyout(*hit.kind);
        return;
    case T::dismissHint: dismissShortcutHint(); return;
    case T::resumeOnboarding: resumeOnboarding(); return;
    case T::record: toggleMeetingRecording(); return;
    case T::savedTime:
        hide(false);
        openers.statistics();
        return;
    case T::settings: openSettings(); return;
    case T::lens:
        hide(false);
        openers.appearance();
        return;
    case T::quit: openers.quit(); return;
    }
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

#include "presence/Ladder.h"

#include "base/Log.h"
#include "platform/Service.h"
#include "platform/Workspace.h"

#include <QThreadPool>
#include <algorithm>
#include <utility>
#include <cmath>

namespace murmelo {

WindowBoundsCache::WindowBoundsCache(Reader reader, std::function<double()> now, Background background,
                                     std::function<bool()> onMainThread)
    : reader_(std::move(reader)), now_(std::move(now)), background_(std::move(background)),
      onMainThread_(std::move(onMainThread)) {}

double WindowBoundsCache::nextRefreshEarliest(double done, double walk) {
    return done + std::min(std::max(walk, 0.0), REFRESH_HOLD_CAP);
}

std::vector<QRectF> WindowBoundsCache::copyWindowBounds() {
    ++reads_;
    return reader_();
}

std::vector<QRectF> WindowBoundsCache::onScreenWindowBounds(double now) {
    // Other threads read the window system directly and leave the cache alone.
    if (!onMainThread_()) return copyWindowBounds();
    std::vector<QRectF> cached;
    bool everRead = false;
    bool startRefresh = false;
    {
        std::lock_guard lock(boundsLock_);
        // Told of every change: the last list holds until a read after the next change.
        if (follows_ && everRead_) return windowBounds_;
        if (now - windowBoundsAt_ < WINDOW_LIST_TTL) return windowBounds_;
        cached = windowBounds_;
        everRead = everRead_;
        startRefresh = everRead_ && !refreshing_ && now >= refreshHoldUntil_;
        // Nothing moved since the last read: that list is still the list.
        if (startRefresh && !forgotten_ && mayHaveChanged_ && !mayHaveChanged_()) {
            windowBoundsAt_ = now;
            return cached;
        }
        forgotten_ = false;
        if (startRefresh) refreshing_ = true;
    }
    if (!everRead) {
        auto fresh = copyWindowBounds();
        std::lock_guard lock(boundsLock_);
        windowBounds_ = fresh;
        windowBoundsAt_ = now;
        everRead_ = true;
        return fresh;
    }
    if (startRefresh) {
        background_([this, now] {
            const double a = now_();
            auto fresh = copyWindowBounds();
            const double walk = now_() - a;
            std::lock_guard lock(boundsLock_);
            windowBounds_ = std::move(fresh);
            windowBoundsAt_ = now + walk;
            refreshHoldUntil_ = nextRefreshEarliest(windowBoundsAt_, walk);
            refreshing_ = false;
        });
    }
    return cached;
}

void WindowBoundsCache::forgetWindowBounds() {
    {
        std::lock_guard lock(boundsLock_);
        forgotten_ = true;
        windowBoundsAt_ = LOWEST;
        refreshHoldUntil_ = LOWEST;
    }
    if (follows_) {
        lastReadStart_ = LOWEST;
        readTimer_.cancel();
        windowsMayHaveChanged();
    }
}

WindowBoundsCache::~WindowBoundsCache() { readTimer_.cancel(); }

bool WindowBoundsCache::followsChanges() {
    if (!std::exchange(sourceTried_, true) && source_)
        follows_ = source_([alive = std::weak_ptr<WindowBoundsCache*>(self_)] {
            if (const auto cache = alive.lock()) (*cache)->windowsMayHaveChanged();
        });
    return follows_;
}

void WindowBoundsCache::windowsMayHaveChanged() {
    changeUnread_ = true;
    readWhenDue();
}

void WindowBoundsCache::readWhenDue() {
    if (!changeUnread_ || readTimer_.isPending()) return;
    double due = 0;
    {
        std::lock_guard lock(boundsLock_);
        // The read under way ends by looking again.
        if (refreshing_) return;
        // A burst of changes (a window dragged) costs a read per TTL at most, and a slow
        // window system no more than half its time.
        due = std::max(refreshHoldUntil_, lastReadStart_ + WINDOW_LIST_TTL);
    }
    const double now = now_();
    if (now < due) {
        readTimer_ = MainQueue::shared().after(due - now, [alive = std::weak_ptr<WindowBoundsCache*>(self_)] {
            if (const auto cache = alive.lock()) (*cache)->readWhenDue();
        });
        return;
    }
    changeUnread_ = false;
    lastReadStart_ = now;
    {
        std::lock_guard lock(boundsLock_);
        refreshing_ = true;
    }
    background_([this, now, alive = std::weak_ptr<WindowBoundsCache*>(self_)] {
        const double a = now_();
        auto fresh = copyWindowBounds();
        const double walk = now_() - a;
        bool differs = false;
        {
            std::lock_guard lock(boundsLock_);
            differs = !everRead_ || fresh != windowBounds_;
            windowBounds_ = std::move(fresh);
            windowBoundsAt_ = now + walk;
            refreshHoldUntil_ = nextRefreshEarliest(windowBoundsAt_, walk);
            refreshing_ = false;
            everRead_ = true;
        }
        MainQueue::shared().post([alive, differs] {
            if (const auto cache = alive.lock()) (*cache)->readDone(differs);
        });
    });
}

void WindowBoundsCache::readDone(bool differs) {
    if (differs) {
        std::vector<std::function<void()>> calls;
        for (const auto& [id, observer] : observers_) calls.push_back(observer);
        // An observer may stop observing when told.
        for (auto& call : calls) call();
    }
    readWhenDue();
}

int WindowBoundsCache::addChangeObserver(std::function<void()> observer) {
    const int id = nextObserver_++;
    observers_[id] = std::move(observer);
    return id;
}

void WindowBoundsCache::removeChangeObserver(int id) { observers_.erase(id); }

bool WindowBoundsCache::isRefreshingWindowBounds() const {
    std::lock_guard lock(boundsLock_);
    return refreshing_;
}

WindowBoundsCache& WindowBoundsCache::shared() {
    if (auto* installed = installedService<WindowBoundsCache>()) return *installed;
    // Lives as long as the process: a background read may still be running at exit.
    static auto* cache = [] {
        auto* made = new WindowBoundsCache(
            [] { return Workspace::shared().onScreenWindowFrames(); }, [] { return Clock::shared().uptime(); },
            [](std::function<void()> fn) { QThreadPool::globalInstance()->start(std::move(fn)); },
            [] { return MainQueue::shared().isMainThread(); });
        // The window system tells of changes: the list is read only after one, and the watchers
        // wait for its call.
        made->setChangeSource([](std::function<void()> changed) {
            return Workspace::shared().watchWindowFrames(std::move(changed)) != 0;
        });
        return made;
    }();
    return *cache;
}

namespace Ladder {

std::optional<ScreenInfo> notchScreen() {
    for (const ScreenInfo& s : Screens::shared().screens())
        if (s.auxiliaryTopLeftArea && s.auxiliaryTopRightArea) return s;
    return std::nullopt;
}

bool menuBarAutoHides() {
    const auto all = Screens::shared().screens();
    if (all.empty()) return false;
    for (const ScreenInfo& s : all)
        if (s.frame.y() + s.frame.height() - (s.visibleFrame.y() + s.visibleFrame.height()) > 1) return false;
    return true;
}

bool menuBarShowing(const ScreenInfo& screen) {
    const double frameTop = screen.frame.y() + screen.frame.height();
    const double visibleTop = screen.visibleFrame.y() + screen.visibleFrame.height();
    return frameTop - visibleTop > 1 && !fullscreenWindowCovers(screen);
}

bool windowCoversScreen(double x, double y, double w, double h, const QRectF& screen, double top) {
    return y <= top + 1 && y + h >= top + screen.height() - 1 && x <= screen.x() + 1 &&
           x + w >= screen.x() + screen.width() - 1;
}

bool fullscreenWindowCovers(const ScreenInfo& screen) {
    const auto all = Screens::shared().screens();
    if (all.empty()) return false;
    const QRectF& first = all.front().frame;
    const double top = (first.y() + first.height()) - (screen.frame.y() + screen.frame.height());
    for (const QRectF& r : WindowBoundsCache::shared().onScreenWindowBounds())
        if (windowCoversScreen(r.x(), r.y(), r.width(), r.height(), screen.frame, top)) return true;
    return false;
}

}  // namespace Ladder

namespace {
const QString OFF_LINE = QStringLiteral("ступени: выключены - присутствие рисует капля или значок, по выбору");
}

LadderIndicator::LadderIndicator() {
    obsScreens_ = Screens::shared().addChangeObserver([this] { rebuild(); });
    scheduleWatch();
}

LadderIndicator::~LadderIndicator() {
    barWatch_.cancel();
    Screens::shared().removeChangeObserver(obsScreens_);
}

void LadderIndicator::set(LadderState state) { pending_ = state; }

void LadderIndicator::show() { logLine(OFF_LINE); }

void LadderIndicator::rebuild() {
    WindowBoundsCache::shared().forgetWindowBounds();
    logLine(OFF_LINE);
    if (!barWatch_.isPending()) scheduleWatch();
}

void LadderIndicator::scheduleWatch() {
    // Without a notched screen there is nothing to watch: the watch waits for a screen change
    // rather than waking the program for nothing.
    if (!Ladder::notchScreen()) return;
    barWatch_ = MainQueue::shared().after(BAR_WATCH_SECONDS, [this] {
        watchMenuBar();
        scheduleWatch();
    });
}

void LadderIndicator::watchMenuBar() {
    const auto screen = Ladder::notchScreen();
    if (!screen || Ladder::menuBarAutoHides()) return;
    const double frameTop = screen->frame.y() + screen->frame.height();
    const double visibleTop = screen->visibleFrame.y() + screen->visibleFrame.height();
    bool visible = false;
    if (frameTop - visibleTop > 1) visible = !Ladder::fullscreenWindowCovers(*screen);
    if (visible == barVisible_) return;
    barVisible_ = visible;
    logLine(QStringLiteral("ступени: меню-бар ") + (visible ? QStringLiteral("виден") : QStringLiteral("скрыт (fullscreen)")));
}

}  // namespace murmelo

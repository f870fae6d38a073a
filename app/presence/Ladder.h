#pragma once
#include "ui/Presence.h"
#include "platform/MainQueue.h"
#include "platform/Screens.h"

#include <QRectF>
#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace murmelo {

// The frames of the on-screen windows (window-system coordinates, front to back), cached so
// that the main thread waits for the window system only once per process: afterwards it
// gets the last list at once while one background read refreshes it.
class WindowBoundsCache {
public:
    static constexpr double WINDOW_LIST_TTL = 0.15;
    static constexpr double REFRESH_HOLD_CAP = 2.0;

    using Reader = std::function<std::vector<QRectF>()>;
    using Background = std::function<void(std::function<void()>)>;
    // reader: one read of the window list; now: media time in seconds; background: runs a
    // block off the main thread; onMainThread: whether the caller may use the cache.
    WindowBoundsCache(Reader reader, std::function<double()> now, Background background,
                      std::function<bool()> onMainThread);

    // Asked on the main thread before a refresh: false when the window list cannot have
    // changed since the last read, which is then kept without a read (none: always read).
    void setChangeProbe(std::function<bool()> mayHaveChanged) { mayHaveChanged_ = std::move(mayHaveChanged); }

    // Where the window system tells of changes: given a call for each change, it says whether
    // it will make them (false: it cannot tell). Tried once, on the first followsChanges().
    using ChangeSource = std::function<bool(std::function<void()> changed)>;
    void setChangeSource(ChangeSource source) { source_ = std::move(source); }
    // Whether the window system tells of every change: then the list is read only after a
    // change, in the background, and kept until the next one; watchers need no timer and wait
    // for the observers' call. Main thread.
    bool followsChanges();
    // The window list may have changed: it is read in the background (no sooner than
    // WINDOW_LIST_TTL after the last read began, nor before the hold after a long read) and,
    // when it differs, the observers hear of it. Main thread.
    void windowsMayHaveChanged();
    // Called on the main thread after a read that brought a list unlike the one before.
    int addChangeObserver(std::function<void()> observer);
    void removeChangeObserver(int id);

    std::vector<QRectF> onScreenWindowBounds(double now);
    std::vector<QRectF> onScreenWindowBounds() { return onScreenWindowBounds(now_()); }
    // Marks the list stale and lifts the pause, keeping the list until a read replaces it.
    void forgetWindowBounds();
    bool isRefreshingWindowBounds() const;
    int windowBoundsReads() const { return reads_; }

    static double nextRefreshEarliest(double done, double walk);

    // The process's cache over the workspace's window list; tests install their own
    // (ScopedService).
    static WindowBoundsCache& shared();

    ~WindowBoundsCache();

private:
    std::vector<QRectF> copyWindowBounds();
    void readWhenDue();
    void readDone(bool differs);

    static constexpr double LOWEST = std::numeric_limits<double>::lowest();
    Reader reader_;
    std::function<double()> now_;
    Background background_;
    std::function<bool()> onMainThread_;
    std::function<bool()> mayHaveChanged_;
    mutable std::mutex boundsLock_;
    std::vector<QRectF> windowBounds_;
    double windowBoundsAt_ = LOWEST;
    double refreshHoldUntil_ = LOWEST;
    bool refreshing_ = false;
    bool everRead_ = false;
    bool forgotten_ = false;  // forgetWindowBounds(): the next refresh reads whatever the probe says
    std::atomic<int> reads_{0};
    // Following the window system's changes (main thread).
    ChangeSource source_;
    bool sourceTried_ = false;
    bool follows_ = false;
    bool changeUnread_ = false;  // a change came after the last read began
    double lastReadStart_ = LOWEST;
    TimerHandle readTimer_;
    std::map<int, std::function<void()>> observers_;
    int nextObserver_ = 1;
    // Blocks posted back to the main thread do nothing once the cache is gone.
    std::shared_ptr<WindowBoundsCache*> self_ = std::make_shared<WindowBoundsCache*>(this);
};

// The screen queries the drop, the presence style and the quick panel ask.
namespace Ladder {
// The first screen with a camera notch (both auxiliary top areas); never on Linux.
std::optional<ScreenInfo> notchScreen();
// A top panel takes room (the frame's top more than 1 pt above the visible top) and no
// full-screen window covers the screen.
bool menuBarShowing(const ScreenInfo& screen);
bool fullscreenWindowCovers(const ScreenInfo& screen);
// top: the screen's top edge in window-system coordinates (y down from the first screen).
bool windowCoversScreen(double x, double y, double w, double h, const QRectF& screen, double top);
// No top panel reserves a strip on any screen (each screen's work area reaches its top edge):
// a desktop whose panel sits elsewhere or hides, or a bare window manager. False without screens.
bool menuBarAutoHides();
}  // namespace Ladder

// The notch ladder is switched off: it only says so, and keeps watching the notched
// screen's menu bar for when a ladder window exists.
class LadderIndicator : public LadderPresence {
public:
    static constexpr bool enabled = false;
    static constexpr double BAR_WATCH_SECONDS = 0.4;

    LadderIndicator();
    ~LadderIndicator() override;
    void set(LadderState state) override;
    void show() override;
    void rebuild();

    static bool shouldShowLadder(bool barVisible, LadderState state) { return barVisible || state != LadderState::rest; }
    bool barVisible() const { return barVisible_; }
    LadderState pending() const { return pending_; }

private:
    void watchMenuBar();
    void scheduleWatch();

    bool barVisible_ = true;
    LadderState pending_ = LadderState::rest;
    TimerHandle barWatch_;
    int obsScreens_ = 0;
};

}  // namespace murmelo

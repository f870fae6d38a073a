#pragma once
#include "platform/MainQueue.h"

#include <QObject>
#include <QPainterPath>
#include <QRectF>
#include <functional>
#include <memory>

namespace murmelo {

// Window collection behaviour of the quick panel, its flyout and other transient windows:
// move to the active space (2), stationary (16), full-screen auxiliary (256). The drop
// windows use the all-spaces variant instead.
inline constexpr int TRANSIENT_WINDOW_SPACES = 274;

// The cubic timing curve through (0, 0), (x1, y1), (x2, y2), (1, 1) at input x. The curve
// parameter is found by bisection, at most 24 halvings.
double bezier(double x1, double y1, double x2, double y2, double x);

enum class UnfoldHorizontalAnchor { center, left, right };

// The outline of the quick panel's card while it unfolds: a strip as wide as the indicator and
// as tall as the band widens to full width (up to t 0.38), then grows to full height. Works in
// the card's own coordinates, y down.
struct UnfoldShape {
    static constexpr double PHASE_SPLIT = 0.38;

    double t = 1;
    double bandH = 0;
    double entryW = 0;
    bool opensUpward = false;
    UnfoldHorizontalAnchor horizontalAnchor = UnfoldHorizontalAnchor::center;

    // The rectangle the outline follows, and its corner radius.
    QRectF frame(const QRectF& rect) const;
    double radius(const QRectF& rect) const;
    QPainterPath path(const QRectF& rect) const;
};

// The unfold progress: 0 folded, 1 unfolded. Frames come from main-queue timers at 60 Hz and
// the progress from the monotonic clock, so a slow frame never slows the animation.
class UnfoldDriver : public QObject {
    Q_OBJECT
public:
    static constexpr double OPEN_MS = 880;
    static constexpr double CLOSE_MS = 880 * 0.62;
    static constexpr double FRAME_INTERVAL = 1.0 / 60.0;

    double t() const { return t_; }
    bool closing() const { return closing_; }
    bool isRunning() const { return timer_.isPending(); }

    // From 0 to 1 over 880 ms, from whatever state; an interrupted reverse never calls its done.
    void play();
    // From the current progress to 0 over 545.6 ms whatever the start, then done.
    void reverse(std::function<void()> done);
    // Stops any run and leaves the card unfolded.
    void finish();

    static double meniscusOpacity(double t, bool closing);

signals:
    void tChanged(double t);

private:
    // tick gets the milliseconds since the run started and says whether the run is over.
    void start(std::function<bool(double elapsedMs)> tick);
    void scheduleFrame();
    void setT(double t);

    double t_ = 1.0;
    double startedAt_ = 0;
    bool closing_ = false;
    TimerHandle timer_;
    std::function<bool(double)> tick_;
    // Counts runs; a frame holds it weakly, so a frame of an older run, or one that outlived
    // its driver, does nothing.
    std::shared_ptr<int> runs_ = std::make_shared<int>(0);
};

}  // namespace murmelo

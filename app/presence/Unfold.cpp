#include "presence/Unfold.h"

#include <algorithm>
#include <cmath>

namespace murmelo {

double bezier(double x1, double y1, double x2, double y2, double x) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    const auto curve = [](double s, double p1, double p2) {
        const double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    double s = x, low = 0, high = 1;
    for (int halvings = 0; halvings < 24; ++halvings) {
        const double at = curve(s, x1, x2);
        if (std::abs(at - x) < 0.00001) break;
        if (at < x)
            low = s;
        else
            high = s;
        s = (low + high) / 2;
    }
    return curve(s, y1, y2);
}

namespace {

bool firstPhase(double t) { return t <= UnfoldShape::PHASE_SPLIT; }

}  // namespace

QRectF UnfoldShape::frame(const QRectF& r) const {
    double width = r.width();
    double height = bandH;
    if (firstPhase(t)) {
        const double p = bezier(0.32, 0.05, 0.2, 1.0, t / PHASE_SPLIT);
        const double w0 = std::min(r.width(), std::max(entryW, 0.0));
        width = w0 + p * (r.width() - w0);
    } else {
        const double p = bezier(0.25, 0.55, 0.3, 1.0, (t - PHASE_SPLIT) / (1 - PHASE_SPLIT));
        height = bandH + p * (r.height() - bandH);
    }
    height = std::min(r.height(), height);
    double left = r.center().x() - width / 2;
    if (horizontalAnchor == UnfoldHorizontalAnchor::left) left = r.left();
    if (horizontalAnchor == UnfoldHorizontalAnchor::right) left = r.right() - width;
    const double top = opensUpward ? r.bottom() - height : r.top();
    return {left, top, width, height};
}

double UnfoldShape::radius(const QRectF& r) const {
    const double height = frame(r).height();
    return std::min(height / 2, firstPhase(t) ? 10 + 4 * t / PHASE_SPLIT : 14.0);
}

QPainterPath UnfoldShape::path(const QRectF& rect) const {
    const QRectF s = frame(rect);
    const double r = radius(rect);
    QPainterPath p;
    // Each rounded corner is a quadratic curve whose control point is the corner itself.
    if (opensUpward) {
        p.moveTo(s.left() + r, s.bottom());
        p.lineTo(s.right() - r, s.bottom());
        p.quadTo(s.bottomRight(), {s.right(), s.bottom() - r});
        p.lineTo(s.right(), s.top() + r);
        p.quadTo(s.topRight(), {s.right() - r, s.top()});
        p.lineTo(s.left() + r, s.top());
        p.quadTo(s.topLeft(), {s.left(), s.top() + r});
        p.lineTo(s.left(), s.bottom() - r);
        p.quadTo(s.bottomLeft(), {s.left() + r, s.bottom()});
    } else {
        // Hanging from the band: the top corners stay square.
        p.moveTo(s.topLeft());
        p.lineTo(s.topRight());
        p.lineTo(s.right(), s.bottom() - r);
        p.quadTo(s.bottomRight(), {s.right() - r, s.bottom()});
        p.lineTo(s.left() + r, s.bottom());
        p.quadTo(s.bottomLeft(), {s.left(), s.bottom() - r});
    }
    p.closeSubpath();
    return p;
}

void UnfoldDriver::setT(double t) {
    t_ = t;
    emit tChanged(t);
}

void UnfoldDriver::start(std::function<bool(double)> tick) {
    timer_.cancel();
    ++*runs_;
    tick_ = std::move(tick);
    startedAt_ = Clock::shared().uptime();
    scheduleFrame();
}

void UnfoldDriver::scheduleFrame() {
    const int run = *runs_;
    timer_ = MainQueue::shared().after(FRAME_INTERVAL, [runs = std::weak_ptr<int>(runs_), run, this] {
        const auto alive = runs.lock();
        if (!alive || *alive != run) return;
        // The tick may call a completion that starts a new run; this run then ends here.
        const auto tick = tick_;
        if (tick((Clock::shared().uptime() - startedAt_) * 1000)) return;
        if (*alive == run) scheduleFrame();
    });
}

void UnfoldDriver::play() {
    closing_ = false;
    setT(0);
    start([this](double elapsedMs) {
        setT(std::min(elapsedMs / OPEN_MS, 1.0));
        return t_ >= 1;
    });
}

void UnfoldDriver::reverse(std::function<void()> done) {
    closing_ = true;
    const double t0 = t_;
    start([this, t0, done = std::move(done)](double elapsedMs) {
        setT(std::max(t0 * (1 - std::min(elapsedMs / CLOSE_MS, 1.0)), 0.0));
        if (t_ > 0) return false;
        closing_ = false;
        ++*runs_;
        if (done) done();
        return true;
    });
}

void UnfoldDriver::finish() {
    timer_.cancel();
    ++*runs_;
    closing_ = false;
    setT(1.0);
}

double UnfoldDriver::meniscusOpacity(double t, bool closing) {
    if (closing || t >= 1) return 0;
    if (t > 0.92) return (1 - t) / 0.08;
    return 1;
}

}  // namespace murmelo

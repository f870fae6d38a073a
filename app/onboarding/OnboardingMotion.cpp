#include "onboarding/OnboardingMotion.h"

#include "platform/MainQueue.h"
#include "ui/ReduceMotion.h"

#include <QEasingCurve>
#include <QEvent>
#include <QVariant>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace murmelo {

namespace {
// The desktop toolkit's ease-in-out: a cubic Bézier through (0.42, 0) and (0.58, 1).
const QEasingCurve& easeInOutCurve() {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

double now() { return Clock::shared().uptime(); }

// A timer may fire a little before the millisecond it was asked for.
constexpr double EARLY = 0.002;
}  // namespace

double OnboardingMotion::intervalFor(double seconds) {
    const double frames = std::max(seconds / FRAME_SECONDS, 1.0);
    return std::max(FRAME_SECONDS * std::exp2(std::round(std::log2(frames))), FASTEST_INTERVAL);
}

double OnboardingMotion::nextFrame(double t, double interval) {
    return (std::floor((t + EARLY) / interval) + 1) * interval;
}

// The one timer behind every running motion: it fires when the earliest of them is due, and
// is not there at all while none runs.
class OnboardingMotionTicker {
public:
    static OnboardingMotionTicker& shared() {
        static OnboardingMotionTicker ticker;
        return ticker;
    }
    void add(OnboardingMotion* m) {
        if (std::find(motions_.begin(), motions_.end(), m) == motions_.end()) motions_.push_back(m);
        schedule();
    }
    void remove(OnboardingMotion* m) {
        motions_.erase(std::remove(motions_.begin(), motions_.end(), m), motions_.end());
        schedule();
    }
    bool active() const { return !motions_.empty(); }

private:
    void schedule() {
        MainQueue& queue = MainQueue::shared();
        if (motions_.empty()) {
            timer_.cancel();
            timer_.reset();
            return;
        }
        double due = std::numeric_limits<double>::infinity();
        for (const OnboardingMotion* m : motions_) due = std::min(due, m->due_);
        // A pending tick at or before the earliest due one serves; a queue installed since
        // (tests) never runs the old one.
        if (timer_.isPending() && queue_ == &queue && at_ <= due + 1e-9) return;
        timer_.cancel();
        queue_ = &queue;
        at_ = due;
        timer_ = queue.after(std::max(0.0, due - now()), [this] { tick(); });
    }
    void tick() {
        const double t = now();
        timer_.reset();
        const std::vector<OnboardingMotion*> due = motions_;
        for (OnboardingMotion* m : due) {
            // A frame may pause another motion or end it (its view closing).
            if (std::find(motions_.begin(), motions_.end(), m) == motions_.end()) continue;
            if (m->due_ <= t + EARLY) m->frame(t);
        }
        schedule();
    }

    std::vector<OnboardingMotion*> motions_;
    TimerHandle timer_;
    const MainQueue* queue_ = nullptr;
    double at_ = 0;
};

OnboardingMotion::OnboardingMotion(double cycleSeconds, bool reverses, QObject* parent)
    : QObject(parent), cycle_(cycleSeconds), reverses_(reverses) {
    // The view's hiding and showing (a minimized window's too) pause and resume the motion.
    if (auto* view = qobject_cast<QWidget*>(parent)) view->installEventFilter(this);
}

OnboardingMotion::~OnboardingMotion() { OnboardingMotionTicker::shared().remove(this); }

OnboardingMotion* OnboardingMotion::reversing(double halfSeconds, QObject* parent) {
    return new OnboardingMotion(2 * halfSeconds, true, parent);
}

OnboardingMotion* OnboardingMotion::looping(double periodSeconds, QObject* parent) {
    return new OnboardingMotion(periodSeconds, false, parent);
}

double OnboardingMotion::reversingValue(double u) {
    u = u - std::floor(u);
    return easeInOutCurve().valueForProgress(1 - std::abs(1 - 2 * u));
}

bool OnboardingMotion::anyRunning() { return OnboardingMotionTicker::shared().active(); }

void OnboardingMotion::setSteps(int steps) {
    steps_ = steps;
    const double span = reverses_ ? cycle_ / 2 : cycle_;
    interval_ = steps > 0 ? intervalFor(span / steps) : FASTEST_INTERVAL;
}

bool OnboardingMotion::covered(const QWidget* widget) {
    return widget && widget->window()->property(COVERED_PROPERTY).toBool();
}

bool OnboardingMotion::viewShown() const {
    const auto* view = qobject_cast<const QWidget*>(parent());
    if (!view) return true;
    if (!view->isVisible() || view->window()->isMinimized() || covered(view)) return false;
    const QWindow* handle = view->window()->windowHandle();
    // Unmapped by the window manager (another workspace) without being hidden.
    return !handle || !exposureWatched_ || handle->isExposed();
}

bool OnboardingMotion::appear(bool motionEnabled) {
    if (running()) return true;
    if (!motionEnabled || reduceMotion()) return false;
    watchWindow();
    // A motion paused while its view was off screen goes on where it stood.
    if (state_ == State::paused) {
        resume();
    } else {
        state_ = State::running;
        origin_ = now();
        due_ = nextFrame(origin_, interval_);
        OnboardingMotionTicker::shared().add(this);
    }
    return running();
}

void OnboardingMotion::stop() {
    if (state_ == State::stopped) return;
    state_ = State::stopped;
    OnboardingMotionTicker::shared().remove(this);
    if (value_ == 0) return;
    value_ = 0;
    emit changed();
}

void OnboardingMotion::watchWindow() {
    auto* view = qobject_cast<QWidget*>(parent());
    if (view && view->window() != view && view->window() != top_) {
        if (top_) top_->removeEventFilter(this);
        top_ = view->window();
        top_->installEventFilter(this);
    }
    QWindow* handle = view ? view->window()->windowHandle() : nullptr;
    if (!handle || handle == window_) return;
    if (window_) window_->removeEventFilter(this);
    window_ = handle;
    handle->installEventFilter(this);
}

void OnboardingMotion::pause() {
    if (state_ != State::running) return;
    state_ = State::paused;
    origin_ = now() - origin_;
    OnboardingMotionTicker::shared().remove(this);
}

void OnboardingMotion::resume() {
    if (state_ != State::paused) return;
    state_ = State::running;
    const double t = now();
    origin_ = t - origin_;
    due_ = nextFrame(t, interval_);
    OnboardingMotionTicker::shared().add(this);
}

bool OnboardingMotion::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Hide: pause(); break;
    case QEvent::Show:
        // Shown again after a minimized window came back; a view's own appearance starts it.
        if (state_ == State::paused && viewShown() && !reduceMotion()) resume();
        break;
    case QEvent::DynamicPropertyChange:
        if (static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == COVERED_PROPERTY) {
            if (covered(qobject_cast<QWidget*>(watched))) pause();
            else if (state_ == State::paused && viewShown() && !reduceMotion()) resume();
        }
        break;
    case QEvent::Expose:
        if (watched == window_) {
            exposureWatched_ = true;
            if (!window_->isExposed()) pause();
            else if (state_ == State::paused && viewShown() && !reduceMotion()) resume();
        }
        break;
    default: break;
    }
    return false;
}

void OnboardingMotion::seek(double seconds) {
    if (!running()) return;
    origin_ = now() - seconds;
    frame(now());
}

void OnboardingMotion::frame(double t) {
    // The view's window was closed, hidden or minimized without telling: the motion stops
    // until the view appears again, rather than running on for nothing.
    if (!viewShown()) {
        pause();
        return;
    }
    due_ = nextFrame(t, interval_);
    double u = cycle_ > 0 ? std::fmod(t - origin_, cycle_) / cycle_ : 0;
    if (u < 0) u += 1;
    double v = reverses_ ? reversingValue(u) : u;
    if (steps_ > 0) v = std::round(v * steps_) / steps_;
    if (v == value_) return;
    value_ = v;
    emit changed();
}

}  // namespace murmelo

#include "onboarding/OnboardingMotion.h"

#include "ui/ReduceMotion.h"

#include <QEasingCurve>
#include <QPointF>
#include <QWidget>
#include <cmath>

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
}  // namespace

OnboardingMotion::OnboardingMotion(double cycleSeconds, bool reverses, QObject* parent)
    : QObject(parent), reverses_(reverses) {
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    animation_.setDuration(int(std::lround(cycleSeconds * 1000)));
    animation_.setLoopCount(-1);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { take(v.toDouble()); });
}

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

bool OnboardingMotion::appear(bool motionEnabled) {
    if (running()) return true;
    if (!motionEnabled || reduceMotion()) return false;
    // A motion paused while its view was off screen goes on where it stood.
    if (animation_.state() == QAbstractAnimation::Paused) animation_.resume();
    else animation_.start();
    return true;
}

void OnboardingMotion::seek(double seconds) {
    if (!running()) return;
    const int cycle = animation_.duration();
    // The animation counts its loops itself; a position inside the current one is enough.
    animation_.setCurrentTime(int(std::lround(seconds * 1000)) % (cycle > 0 ? cycle : 1));
}

void OnboardingMotion::take(double u) {
    // The view's window was closed or hidden: the clock (some 60 frames a second) stops until
    // the view appears again, rather than running on for nothing.
    if (const auto* view = qobject_cast<const QWidget*>(parent()); view && !view->isVisible()) {
        animation_.pause();
        return;
    }
    double v = reverses_ ? reversingValue(u) : u;
    if (steps_ > 0) v = std::round(v * steps_) / steps_;
    if (v == value_) return;
    value_ = v;
    emit changed();
}

}  // namespace murmelo

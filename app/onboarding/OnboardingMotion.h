#pragma once
#include <QObject>
#include <QVariantAnimation>

namespace murmelo {

// The one motion of the onboarding views: a value that a view starts, at most once, when it
// comes on screen and motion is allowed, and that then runs while the view (its parent
// widget) is visible: hidden, it pauses at its next frame, and its next appearance resumes it. Views draw pure poses of
// value(); nothing else in them moves. The reduce-motion setting is read only in appear(), so
// a later change of it neither starts nor stops a running motion.
class OnboardingMotion : public QObject {
    Q_OBJECT
public:
    // Glides 0 → 1 → 0 without end, each half-cycle `halfSeconds` long, with ease-in-out timing.
    static OnboardingMotion* reversing(double halfSeconds, QObject* parent);
    // Runs 0 → 1 linearly in `periodSeconds`, then starts again at 0 (a seamless loop).
    static OnboardingMotion* looping(double periodSeconds, QObject* parent);

    // The view came on screen: starts the motion when `motionEnabled` is true and the
    // reduce-motion setting is off and it does not run yet; otherwise the rest pose stays (a
    // motion that runs keeps running: the next appearance is what decides). True when it runs.
    bool appear(bool motionEnabled);
    bool running() const { return animation_.state() == QAbstractAnimation::Running; }
    // 0 is the rest pose; 1 the far pose (the end of the loop for a looping motion).
    double value() const { return value_; }
    // Moves a running motion to `seconds` after its start, as its clock would.
    void seek(double seconds);
    // Announces a change only when the value moved by 1/steps (0: at every frame). Slow,
    // large views redraw a few times a second instead of at every frame of the clock.
    void setSteps(int steps) { steps_ = steps; }

    // The eased position of a reversing motion `u` of the way through its whole cycle.
    static double reversingValue(double u);

signals:
    void changed();

private:
    OnboardingMotion(double cycleSeconds, bool reverses, QObject* parent);
    void take(double u);

    QVariantAnimation animation_;
    bool reverses_;
    int steps_ = 0;
    double value_ = 0;
};

}  // namespace murmelo

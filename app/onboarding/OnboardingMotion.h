#pragma once
#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace murmelo {

// The one motion of the onboarding views: a value that a view starts, at most once, when it
// comes on screen and motion is allowed, and that then runs while the view (its parent
// widget) is shown: hidden, minimized or no longer exposed, it pauses at once, and showing it
// again resumes it. Views draw pure poses of value(); nothing else in them moves. The
// reduce-motion setting is read only in appear(), so a later change of it neither starts nor
// stops a running motion.
//
// Frames come from one shared tick on the main queue, and each motion asks for a frame only
// as often as its value moves by a step: a slow swell over a large view is redrawn twice a
// second, not at every frame of a 60 Hz animation clock, and motions due about the same time
// share a frame. With no motion running no timer is left.
class OnboardingMotion : public QObject {
    Q_OBJECT
public:
    // The grid that frames are gathered on. A motion's frames come every 1, 2, 4… grid steps
    // (20, 10, 5… a second), at whole multiples of that interval, so that the frames of a
    // slower motion always fall on frames of the faster ones: the window is drawn as often as
    // its fastest motion needs, not once more for each motion.
    static constexpr double FRAME_SECONDS = 1.0 / 20;
    static constexpr double FASTEST_INTERVAL = FRAME_SECONDS;
    // The dynamic property of a top-level window that says it lies wholly under other windows:
    // the motions of its views pause while it is true (the window sets it as it learns).
    static constexpr const char* COVERED_PROPERTY = "murmeloCovered";
    // Whether the window holding `widget` is marked covered.
    static bool covered(const QWidget* widget);

    // The interval for a motion that needs a frame every `seconds`: the nearest of the above.
    static double intervalFor(double seconds);
    // The first frame time after `t` for frames every `interval` seconds.
    static double nextFrame(double t, double interval);

    // Glides 0 → 1 → 0 without end, each half-cycle `halfSeconds` long, with ease-in-out timing.
    static OnboardingMotion* reversing(double halfSeconds, QObject* parent);
    // Runs 0 → 1 linearly in `periodSeconds`, then starts again at 0 (a seamless loop).
    static OnboardingMotion* looping(double periodSeconds, QObject* parent);
    ~OnboardingMotion() override;

    // The view came on screen: starts the motion when `motionEnabled` is true and the
    // reduce-motion setting is off and it does not run yet; otherwise the rest pose stays (a
    // motion that runs keeps running: the next appearance is what decides). True when it runs.
    bool appear(bool motionEnabled);
    // Ends a running or paused motion: its frames stop and it goes back to the rest pose (a
    // change is announced when that moves it). A later appear() starts it again.
    void stop();
    bool running() const { return state_ == State::running; }
    // 0 is the rest pose; 1 the far pose (the end of the loop for a looping motion).
    double value() const { return value_; }
    // Moves a running motion to `seconds` after its start, as its clock would.
    void seek(double seconds);
    // Announces a change only when the value moved by 1/steps (0: at every frame), and asks
    // for frames only as often as a step takes.
    void setSteps(int steps);
    // Seconds between two frames of this motion.
    double frameInterval() const { return interval_; }

    // The eased position of a reversing motion `u` of the way through its whole cycle.
    static double reversingValue(double u);
    // Whether any motion asks for frames now (the shared tick is scheduled).
    static bool anyRunning();

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class State { stopped, running, paused };
    friend class OnboardingMotionTicker;
    OnboardingMotion(double cycleSeconds, bool reverses, QObject* parent);
    // The frame at uptime `now`.
    void frame(double now);
    void pause();
    void resume();
    // Whether the view this motion belongs to can be seen now.
    bool viewShown() const;
    // Follows the exposure of the view's window once it has one.
    void watchWindow();

    double cycle_;
    bool reverses_;
    int steps_ = 0;
    double interval_ = FASTEST_INTERVAL;
    State state_ = State::stopped;
    // Uptime at which the cycle began (running), or the position within it (paused).
    double origin_ = 0;
    double due_ = 0;
    double value_ = 0;
    QPointer<QWindow> window_;
    QPointer<QWidget> top_;
    // Set by the window's first exposure report: before it, a window counts as exposed.
    bool exposureWatched_ = false;
};

}  // namespace murmelo

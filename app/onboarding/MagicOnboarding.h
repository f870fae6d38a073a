#pragma once
#include "onboarding/MagicScene.h"
#include "platform/Screens.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace murmelo {

// How a welcome presentation ended.
enum class MagicCompletionReason { completed, skipped, interrupted, renderFailed };

// The scene's interface texts.
struct MagicCopy {
    static QString title();
    static QString body();
    static QString reduced();
    static QString skip();
    static QString hint();
};

// The overlay over the scene: a translucent card with the title and the hint, which fades as
// the wave builds up and vanishes at the cast, and the skip button in the bottom-left corner.
// Geometry in the overlay's points, origin at the bottom left.
class MagicHUD {
public:
    MagicHUD(QSizeF size, bool reducedMotion);

    QSizeF size() const { return size_; }
    bool reducedMotion() const { return reducedMotion_; }
    QRectF card() const;
    // Inside the card.
    QRectF titleFrame() const;
    QRectF bodyFrame() const;
    QRectF skipFrame() const { return {32, 25, 132, 34}; }
    QString bodyText() const { return reducedMotion_ ? MagicCopy::reduced() : MagicCopy::body(); }

    // The card's opacity for this frame of the scene; the skip button never fades.
    void update(const MagicScene& scene);
    double cardOpacity() const { return cardOpacity_; }

    // Only the skip button takes clicks; everything else goes through to the scene.
    bool hits(QPointF point) const { return skipFrame().contains(point); }
    // A click at that point: the skip button runs onSkip.
    void click(QPointF point);

    std::function<void()> onSkip;

private:
    QSizeF size_;
    bool reducedMotion_;
    double cardOpacity_ = 1;
};

// The scene view's frame clock and input, apart from how a frame reaches the screen: each
// frame steps the scene, hands the pointer back once the wand has gone, runs the presenter's
// step and draws; frames that cannot be drawn are counted, and sixteen in a row are a failure.
class MagicView {
public:
    static constexpr int MAX_MISSING_FRAMES = 16;
    static constexpr float POINTER_RETURN_SECONDS = 1.8f;
    // Along the bottom edge the normal pointer stays, over the skip button.
    static constexpr double ARROW_STRIP = 80;
    static constexpr int KEY_ESCAPE = 53;
    static constexpr int KEY_SPACE = 49;

    explicit MagicView(MagicScene& scene);
    virtual ~MagicView() = default;
    MagicView(const MagicView&) = delete;
    MagicView& operator=(const MagicView&) = delete;

    std::function<void()> onFrame;
    std::function<void()> onSkip;
    std::function<void()> onFailure;

    // One display frame at that monotonic time in seconds.
    void frame(double now);
    // Key codes are the scene's (Escape 53, Space 49); true when the key was taken.
    bool keyDown(int keyCode);
    // Points in the view, origin at the bottom left, with the view's size.
    void mouseMoved(QPointF point, QSizeF bounds);
    void mouseExited();
    float2 scenePoint(QPointF point, QSizeF bounds) const;
    // Whether the pointer is hidden (the wand stands in) at that point of the view.
    bool hidesPointerAt(QPointF point, QSizeF bounds) const;

    // Pauses drawing and drops the callbacks; the pointer is the arrow again.
    void stop();
    void pause() { paused_ = true; }
    bool paused() const { return paused_; }
    bool pointerReturned() const { return returnedPointer_; }
    int missingFrames() const { return missingFrames_; }
    MagicScene& scene() { return scene_; }

protected:
    // Draws the current scene; false when the frame could not be drawn (the window not
    // exposed, a framebuffer that is not complete, an OpenGL error, a lost context).
    virtual bool drawFrame() = 0;
    // The pointer over the view changed between hidden and the arrow.
    virtual void pointerChanged() = 0;

private:
    MagicScene& scene_;
    std::optional<double> previous_;
    int missingFrames_ = 0;
    bool returnedPointer_ = false;
    bool paused_ = false;
};

// The full-screen window that shows one scene: its view and overlay.
class MagicStage {
public:
    virtual ~MagicStage() = default;
    virtual MagicView& view() = 0;
    virtual MagicHUD& hud() = 0;
    // Shows the window over the whole screen above every other, gives it the keyboard and
    // puts the pointer at the screen's centre.
    virtual void present() = 0;
    // Hides and closes the window; after this no window callback runs.
    virtual void close() = 0;
    // Set by the presenter: the window lost the keyboard (another program or window came
    // forward) or was closed by someone else.
    std::function<void()> onDeactivated;
};

// Makes stages: the program's draws with OpenGL, tests hand in their own.
class MagicStages {
public:
    virtual ~MagicStages() = default;
    // Nothing when the scene cannot be drawn on that screen: no compositing manager (a
    // transparent window would be black), no OpenGL 3.3, or a program that does not build.
    virtual std::unique_ptr<MagicStage> make(MagicScene& scene, const ScreenInfo& screen) = 0;
};

// Presents the welcome scene full-screen on one screen and reports, once, how it ended.
// Main thread only; every callback it hands out holds it weakly.
class MagicOnboarding {
public:
    explicit MagicOnboarding(MagicStages& stages);
    ~MagicOnboarding();
    MagicOnboarding(const MagicOnboarding&) = delete;
    MagicOnboarding& operator=(const MagicOnboarding&) = delete;

    // destination: a point on the screen (points, bottom-left origin) in place of the
    // presence indicator's place under the top edge. False when a scene is already showing
    // or this one cannot be drawn; then no callback runs.
    bool show(const ScreenInfo& screen, std::optional<QPointF> destination, std::function<void()> onArrival,
              bool present, std::function<void(MagicCompletionReason)> onResult, std::function<void()> completion);
    bool isShowing() const { return stage_ != nullptr; }
    // Ends the presentation: the first reason wins, later calls do nothing.
    void complete(MagicCompletionReason reason);

    MagicScene* scene() const { return scene_.get(); }
    MagicStage* stage() const { return stage_.get(); }

    // The point under the top edge where the indicator sits, in scene units.
    static float2 defaultDestination(const MagicScene& scene, const ScreenInfo& screen);

private:
    void step();

    MagicStages& stages_;
    std::unique_ptr<MagicScene> scene_;
    std::unique_ptr<MagicStage> stage_;
    std::function<void()> completion_;
    std::function<void()> arrival_;
    std::function<void(MagicCompletionReason)> result_;
    bool didArrive_ = false;
    int screensObserver_ = 0;
    int sleepObserver_ = 0;
    std::shared_ptr<MagicOnboarding*> self_;
};

}  // namespace murmelo

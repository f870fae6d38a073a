#pragma once
#include "onboarding/MagicOnboarding.h"
#include "onboarding/MagicWindowInput.h"

#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLWindow>
#include <memory>

namespace murmelo {

class MagicRenderer;
class MagicWindow;

// The scene view drawn with OpenGL into the scene window.
class GlMagicView : public MagicView {
public:
    explicit GlMagicView(MagicScene& scene) : MagicView(scene) {}
    void attach(MagicWindow* window) { window_ = window; }

protected:
    bool drawFrame() override;
    void pointerChanged() override;

private:
    MagicWindow* window_ = nullptr;
};

// The scene's window: full-screen, frameless, above every other, with an alpha channel (a
// compositing manager shows the desktop through it), taking the keyboard. Its frames follow
// the swapped ones; while it is not exposed a frame still comes every 1/60 s and counts as
// not drawn (after a first grace for the window to appear).
class MagicWindow : public QOpenGLWindow {
public:
    // How long the window may take to appear before frames without it count.
    static constexpr double FIRST_EXPOSURE_SECONDS = 2.0;

    MagicWindow(MagicView& view, MagicHUD& hud, std::unique_ptr<MagicRenderer> renderer);
    ~MagicWindow() override;

    // Starts the frames.
    void start();
    // No more frames and no more callbacks.
    void stopFrames();
    std::function<void()> onDeactivated;

    // Draws the current scene and the overlay into the window (inside a frame only).
    bool drawScene();
    // Sets the pointer for its place: hidden over the scene, the arrow at the bottom.
    void updatePointer();

protected:
    void paintGL() override;
    void exposeEvent(QExposeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void tick();
    void scheduleFallback();
    double now() const { return double(clock_.nsecsElapsed()) / 1e9; }
    GLuint texture(const QImage& image, GLuint& name);
    void paintOverlay();

    MagicView& view_;
    MagicHUD& hud_;
    std::unique_ptr<MagicRenderer> renderer_;
    QElapsedTimer clock_;
    bool running_ = false;
    bool exposedOnce_ = false;
    double startedAt_ = 0;
    bool inPaint_ = false;
    bool drewThisPaint_ = false;
    quint64 paints_ = 0;
    QImage cardImage_, skipImage_;
    GLuint cardTexture_ = 0, skipTexture_ = 0;
    qreal overlayRatio_ = 0;
    MagicWindowInput input_;
};

// The program's stages: the OpenGL window over the screen, or nothing without a compositing
// manager or OpenGL.
class GlMagicStages : public MagicStages {
public:
    std::unique_ptr<MagicStage> make(MagicScene& scene, const ScreenInfo& screen) override;
};

}  // namespace murmelo

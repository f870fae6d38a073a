#pragma once
#include "onboarding/MagicOnboarding.h"
#include "onboarding/MagicRasterPainter.h"
#include "onboarding/MagicWindowInput.h"

#include <QElapsedTimer>
#include <QImage>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <mutex>

class QBackingStore;

namespace murmelo {

class RasterMagicWindow;

// The scene view whose frames the raster painter draws.
class RasterMagicView : public MagicView {
public:
    explicit RasterMagicView(MagicScene& scene) : MagicView(scene) {}
    void attach(RasterMagicWindow* window) { window_ = window; }

protected:
    bool drawFrame() override;
    void pointerChanged() override;

private:
    RasterMagicWindow* window_ = nullptr;
};

// The scene's window drawn by the processor: full-screen, frameless, above every other, with an
// alpha channel and a backing store, taking the keyboard; no OpenGL context. A frame is taken
// from the scene on the main thread every 1/30 s and painted on a thread of the window's own,
// one at a time: while one is being painted the next display frame steps the scene without
// drawing, as a GPU with its frames in flight would. The main thread only copies the painted
// part to the window. While it is not exposed a frame still counts as not drawn (after a
// first grace for the window to appear).
class RasterMagicWindow : public QWindow {
public:
    static constexpr double FIRST_EXPOSURE_SECONDS = 2.0;
    static constexpr int FRAME_MS = 33;

    RasterMagicWindow(MagicView& view, MagicHUD& hud);
    ~RasterMagicWindow() override;

    void start();
    // No more frames and no more callbacks.
    void stopFrames();
    std::function<void()> onDeactivated;

    // Hands the current scene to the painting thread; false when the window is not exposed.
    bool drawScene();
    void updatePointer() { input_.updatePointer(); }
    // Frames copied to the window (tests).
    int shownFrames() const { return shown_; }

protected:
    void exposeEvent(QExposeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Studio {
        std::mutex lock;
        MagicRasterPainter painter;
        QImage canvas;
        QRect lastDrawn;
    };
    void tick();
    void landed(const QImage& frame, const QRect& dirty);
    double now() const { return double(clock_.nsecsElapsed()) / 1e9; }

    MagicView& view_;
    MagicHUD& hud_;
    MagicWindowInput input_;
    QElapsedTimer clock_;
    QTimer frames_;
    bool running_ = false;
    bool exposedOnce_ = false;
    bool painting_ = false;
    double startedAt_ = 0;
    int shown_ = 0;
    QImage cardImage_, skipImage_;
    qreal overlayRatio_ = 0;
    std::unique_ptr<QBackingStore> store_;
    std::shared_ptr<Studio> studio_ = std::make_shared<Studio>();
    QThreadPool pool_;
    std::shared_ptr<RasterMagicWindow*> self_ = std::make_shared<RasterMagicWindow*>(this);
};

// Stages drawn by the processor, for desktops whose OpenGL would itself be the processor's:
// nothing without a compositing manager (a transparent window would be black).
class RasterMagicStages : public MagicStages {
public:
    std::unique_ptr<MagicStage> make(MagicScene& scene, const ScreenInfo& screen) override;
};

}  // namespace murmelo

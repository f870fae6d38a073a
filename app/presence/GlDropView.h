#pragma once
#include "presence/DropRenderer.h"

#include <QSize>
#include <QWindow>
#include <memory>

namespace murmelo {

class DropFramePainter;
class GlDropView;

// One frame as the drop's window shows it: the design's uniforms and the window's size in
// device pixels.
struct DropFrame {
    bool solar = true;
    SolarUniforms light;
    bool cloud = false;
    DropUniforms water;
    QSize pixels;
};

// A drop window: an OpenGL surface with an alpha channel. Its exposure is the frame clock's
// occlusion, and an exposure shows the last frame again.
class DropGlWindow : public QWindow {
public:
    explicit DropGlWindow(GlDropView& owner);

protected:
    void exposeEvent(QExposeEvent* event) override;

private:
    GlDropView& owner_;
};

// The drop view drawn with OpenGL: the renderer's frames are drawn into its own window off the
// main thread (a frame of the light design takes a software renderer tens of milliseconds,
// which a key or a correction would otherwise wait behind); a drawn frame is the clock's
// presented one.
class GlDropView : public DropRenderer {
public:
    GlDropView(const DropRenderTransform& transform, OrbDesign design, std::function<double()> micLevel);
    ~GlDropView() override;
    QWindow* window() override { return window_.get(); }

protected:
    bool canDraw() const override;
    bool submitSolar(const SolarUniforms& u) override;
    bool submitWater(const DropUniforms& u) override;
    bool windowVisible() const override;
    double frameInterval() const override;

private:
    friend class DropGlWindow;
    // Hands the last frame to the painter (made on the first one); false when there is none.
    // A counted frame is presented to the clock once drawn; an exposure's repaint is not.
    bool paint(bool counted);
    void exposed(bool visible);

    OrbDesign design_;
    DropFrame frame_;
    bool painterFailed_ = false;
    std::unique_ptr<DropGlWindow> window_;
    // Declared last: destroyed first, it waits for the frame it is drawing into the window.
    std::unique_ptr<DropFramePainter> painter_;
};

}  // namespace murmelo

#pragma once
#include "presence/DropRenderer.h"
#include "presence/RasterDropPainter.h"

#include <QWindow>
#include <memory>

class QBackingStore;

namespace murmelo {

class RasterDropView;

// A drop window drawn by the processor: a plain window with an alpha channel and a backing
// store, made on its first frame and given back when the window is hidden.
class RasterDropWindow : public QWindow {
public:
    explicit RasterDropWindow(RasterDropView& owner);
    ~RasterDropWindow() override;

    // Paints with the view's painter and shows the result; false without a size.
    bool draw();
    // What it holds for drawing (tests: nothing once hidden).
    bool holdsBackingStore() const { return store_ != nullptr; }

protected:
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    RasterDropView& owner_;
    std::unique_ptr<QBackingStore> store_;
};

// The drop view drawn with the raster painter, where OpenGL would itself be drawn by the
// processor. A frame is painted and shown on the main thread within a few milliseconds; each
// submitted frame is presented at once.
class RasterDropView : public DropRenderer {
public:
    RasterDropView(const DropRenderTransform& transform, OrbDesign design, std::function<double()> micLevel);
    ~RasterDropView() override;
    QWindow* window() override { return window_.get(); }
    RasterDropWindow& rasterWindow() { return *window_; }

protected:
    bool canDraw() const override { return true; }
    bool submitSolar(const SolarUniforms& u) override;
    bool submitWater(const DropUniforms& u) override;
    bool windowVisible() const override;
    double frameInterval() const override { return SOFTWARE_FRAME_INTERVAL; }

private:
    friend class RasterDropWindow;
    // The last frame into the painter's device of that size.
    void paint(QPainter& painter, QSize pixels);
    void exposed(bool visible);

    bool solar_ = true;
    bool cloud_ = false;
    bool hasFrame_ = false;
    SolarUniforms light_;
    DropUniforms water_;
    RasterDropPainter painter_;
    std::unique_ptr<RasterDropWindow> window_;
};

}  // namespace murmelo

#pragma once
#include "presence/DropRenderer.h"
#include "presence/RasterDropPainter.h"

#include <QImage>
#include <QThreadPool>
#include <QWindow>
#include <memory>
#include <mutex>

class QBackingStore;

namespace murmelo {

class RasterDropView;

// A drop window drawn by the processor: a plain window with an alpha channel and a backing
// store, made on its first frame and given back when the window is hidden.
class RasterDropWindow : public QWindow {
public:
    explicit RasterDropWindow(RasterDropView& owner);
    ~RasterDropWindow() override;

    // Shows the view's last frame; false without a size.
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
// processor. A frame is painted on a thread of the view's own, one at a time, and shown on the
// main thread, which only copies its pixels to the window: a key never waits behind a frame.
// A frame handed in while the previous one is still being painted is refused, as a GPU
// pipeline full of frames refuses one, and the clock hands in the next.
class RasterDropView : public DropRenderer {
public:
    RasterDropView(const DropRenderTransform& transform, OrbDesign design, std::function<double()> micLevel);
    ~RasterDropView() override;
    QWindow* window() override { return window_.get(); }
    RasterDropWindow& rasterWindow() { return *window_; }
    // A frame is being painted off the main thread.
    bool painting() const { return painting_; }

protected:
    bool canDraw() const override { return true; }
    bool submitSolar(const SolarUniforms& u) override;
    bool submitWater(const DropUniforms& u) override;
    bool windowVisible() const override;
    double frameInterval() const override { return SOFTWARE_FRAME_INTERVAL; }

private:
    friend class RasterDropWindow;
    // What the painting thread holds: the painter and its grids.
    struct Studio {
        std::mutex lock;
        RasterDropPainter painter;
    };
    // Paints the current uniforms off the main thread; `counted` frames are the clock's own.
    void paintAway(bool counted);
    // A frame back from the painting thread.
    void landed(const QImage& frame, bool counted);
    void exposed(bool visible);
    // The window was hidden: its pixels and the painter's grids are given back.
    void hidden();

    bool solar_ = true;
    bool cloud_ = false;
    bool hasFrame_ = false;
    bool painting_ = false;
    // An exposure came while a frame was being painted: it is painted again once back.
    bool repaintWhenLanded_ = false;
    SolarUniforms light_;
    DropUniforms water_;
    QImage last_;
    std::shared_ptr<Studio> studio_ = std::make_shared<Studio>();
    // One thread that ends after a few seconds without a frame.
    QThreadPool pool_;
    std::shared_ptr<RasterDropView*> self_ = std::make_shared<RasterDropView*>(this);
    std::unique_ptr<RasterDropWindow> window_;
};

}  // namespace murmelo

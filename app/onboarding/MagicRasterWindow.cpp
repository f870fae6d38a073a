#include "onboarding/MagicRasterWindow.h"

#include "onboarding/MagicWindowStage.h"

#include <QBackingStore>
#include <QKeyEvent>
#include <QPainter>
#include <malloc.h>

namespace murmelo {

bool RasterMagicView::drawFrame() { return window_ && window_->drawScene(); }

void RasterMagicView::pointerChanged() {
    if (window_) window_->updatePointer();
}

RasterMagicWindow::RasterMagicWindow(MagicView& view, MagicHUD& hud) : view_(view), hud_(hud), input_(*this, view, hud) {
    setSurfaceType(QSurface::RasterSurface);
    QSurfaceFormat f = format();
    f.setAlphaBufferSize(8);
    setFormat(f);
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setTitle(MagicCopy::title());
    pool_.setMaxThreadCount(1);
    frames_.setInterval(FRAME_MS);
    connect(&frames_, &QTimer::timeout, this, [this] { tick(); });
    clock_.start();
}

RasterMagicWindow::~RasterMagicWindow() {
    running_ = false;
    frames_.stop();
    // A frame still being painted lands nowhere.
    self_.reset();
    pool_.waitForDone();
    store_.reset();
    studio_.reset();
    // The frames were large blocks on the painting thread's heap: handed back to the system
    // now rather than kept for a scene that does not come again.
    malloc_trim(0);
}

void RasterMagicWindow::start() {
    running_ = true;
    startedAt_ = now();
    frames_.start();
    tick();
}

void RasterMagicWindow::stopFrames() {
    running_ = false;
    frames_.stop();
    onDeactivated = nullptr;
}

void RasterMagicWindow::tick() {
    if (!running_) return;
    if (isExposed()) exposedOnce_ = true;
    // Not exposed yet: nothing can be drawn, and the frames count once the window had its time
    // to appear (a loaded machine maps it late).
    if (!exposedOnce_ && now() - startedAt_ < FIRST_EXPOSURE_SECONDS) return;
    view_.frame(now());
}

bool RasterMagicWindow::drawScene() {
    if (!isExposed() || width() <= 0 || height() <= 0) return false;
    // The previous frame is still being painted: this one only steps the scene.
    if (painting_) return true;
    const qreal ratio = devicePixelRatio();
    const QSize pixels(qRound(width() * ratio), qRound(height() * ratio));
    if (overlayRatio_ != ratio || cardImage_.isNull()) {
        overlayRatio_ = ratio;
        cardImage_ = MagicOverlayImages::card(hud_, ratio);
        skipImage_ = MagicOverlayImages::skip(hud_, ratio);
    }
    MagicRasterFrame frame = MagicRasterFrame::capture(view_.scene(), hud_, pixels, cardImage_, skipImage_);
    painting_ = true;
    pool_.start([studio = studio_, window = std::weak_ptr<RasterMagicWindow*>(self_), home = static_cast<QObject*>(this),
                 frame = std::move(frame)] {
        QImage shown;
        QRect dirty;
        {
            std::lock_guard hold(studio->lock);
            QImage& canvas = studio->canvas;
            if (canvas.size() != frame.pixels) {
                canvas = QImage(frame.pixels, QImage::Format_ARGB32_Premultiplied);
                canvas.fill(Qt::transparent);
                studio->lastDrawn = canvas.rect();
            } else if (!studio->lastDrawn.isEmpty()) {
                QPainter clear(&canvas);
                clear.setCompositionMode(QPainter::CompositionMode_Source);
                clear.fillRect(studio->lastDrawn, Qt::transparent);
            }
            QRect drawn;
            studio->painter.paint(canvas, frame, &drawn);
            // What changed: what was drawn now and what the last frame left.
            dirty = drawn | studio->lastDrawn;
            studio->lastDrawn = drawn;
            shown = canvas;
        }
        QMetaObject::invokeMethod(
            home,
            [window, shown, dirty]() mutable {
                if (const auto alive = window.lock()) (*alive)->landed(shown, dirty);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void RasterMagicWindow::landed(const QImage& frame, const QRect& dirty) {
    painting_ = false;
    if (!running_ || !isExposed() || frame.isNull()) return;
    if (!store_) store_ = std::make_unique<QBackingStore>(this);
    if (store_->size() != size()) store_->resize(size());
    const qreal ratio = devicePixelRatio();
    // The changed part in points, and a pixel's margin for the rounding.
    const QRect area = QRectF(QPointF(dirty.topLeft()) / ratio, QSizeF(dirty.size()) / ratio)
                           .toAlignedRect()
                           .adjusted(-1, -1, 1, 1)
                           .intersected(QRect(QPoint(0, 0), size()));
    if (area.isEmpty()) return;
    store_->beginPaint(area);
    {
        QPainter painter(store_->paintDevice());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setClipRect(area);
        // The device counts in points; the frame is in device pixels.
        painter.scale(1 / ratio, 1 / ratio);
        const QRect pixels = QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toAlignedRect();
        painter.drawImage(pixels.topLeft(), frame, pixels);
    }
    store_->endPaint();
    store_->flush(area);
    ++shown_;
}

void RasterMagicWindow::exposeEvent(QExposeEvent*) {
    // The first exposure starts the drawn frames at once; a later one is drawn whole.
    if (!isExposed()) return;
    if (std::lock_guard hold(studio_->lock); !studio_->canvas.isNull()) studio_->lastDrawn = studio_->canvas.rect();
    if (running_ && !exposedOnce_) tick();
}

void RasterMagicWindow::hideEvent(QHideEvent* event) {
    store_.reset();
    QWindow::hideEvent(event);
}

void RasterMagicWindow::mouseMoveEvent(QMouseEvent* event) { input_.mouseMoved(event); }

void RasterMagicWindow::mousePressEvent(QMouseEvent* event) { input_.mousePressed(event); }

void RasterMagicWindow::keyPressEvent(QKeyEvent* event) {
    if (!input_.keyPressed(event)) QWindow::keyPressEvent(event);
}

bool RasterMagicWindow::event(QEvent* event) {
    input_.event(event, running_, onDeactivated);
    return QWindow::event(event);
}

std::unique_ptr<MagicStage> RasterMagicStages::make(MagicScene& scene, const ScreenInfo& screen) {
    // Without a compositing manager a transparent window shows black where the desktop should be.
    if (!Screens::shared().compositing()) return nullptr;
    return std::make_unique<MagicWindowStage<RasterMagicView, RasterMagicWindow>>(scene, screen);
}

}  // namespace murmelo

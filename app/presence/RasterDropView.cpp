#include "presence/RasterDropView.h"

#include <QBackingStore>
#include <QExposeEvent>
#include <QPainter>

namespace murmelo {

RasterDropWindow::RasterDropWindow(RasterDropView& owner) : owner_(owner) {
    setSurfaceType(QSurface::RasterSurface);
    QSurfaceFormat f = format();
    f.setAlphaBufferSize(8);
    setFormat(f);
}

RasterDropWindow::~RasterDropWindow() = default;

bool RasterDropWindow::draw() {
    if (!isExposed() || width() <= 0 || height() <= 0) return false;
    if (!store_) store_ = std::make_unique<QBackingStore>(this);
    if (store_->size() != size()) store_->resize(size());
    const QRect area(QPoint(0, 0), size());
    store_->beginPaint(area);
    QPaintDevice* device = store_->paintDevice();
    {
        QPainter painter(device);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(area, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // The device counts in points; the painter draws in device pixels.
        const qreal ratio = device->devicePixelRatioF();
        painter.scale(1 / ratio, 1 / ratio);
        owner_.paint(painter, QSize(qRound(width() * ratio), qRound(height() * ratio)));
    }
    store_->endPaint();
    store_->flush(area);
    return true;
}

void RasterDropWindow::exposeEvent(QExposeEvent*) { owner_.exposed(isExposed()); }

void RasterDropWindow::resizeEvent(QResizeEvent*) {
    if (store_) store_->resize(size());
}

void RasterDropWindow::hideEvent(QHideEvent* event) {
    // A hidden drop may stay so for hours: its pixels and the light's grids are made again on
    // the next frame.
    store_.reset();
    owner_.painter_ = RasterDropPainter();
    QWindow::hideEvent(event);
}

RasterDropView::RasterDropView(const DropRenderTransform& transform, OrbDesign, std::function<double()> micLevel)
    : DropRenderer(transform, std::move(micLevel)), window_(std::make_unique<RasterDropWindow>(*this)) {}

RasterDropView::~RasterDropView() { teardown(); }

bool RasterDropView::windowVisible() const { return window_->isExposed(); }

void RasterDropView::paint(QPainter& painter, QSize pixels) {
    if (!hasFrame_) return;
    const qreal ratio = window_->devicePixelRatio();
    if (solar_) {
        light_.scale = float(ratio);
        painter_.paintLight(painter, light_, cloud_, pixels);
    } else {
        water_.scale = float(ratio);
        painter_.paintWater(painter, water_, pixels);
    }
}

void RasterDropView::exposed(bool visible) {
    // A window shown again shows its last frame at once, also while the clock rests.
    if (visible) window_->draw();
    occlusionChanged(visible);
}

bool RasterDropView::submitSolar(const SolarUniforms& u) {
    if (!window_->isExposed()) return false;
    solar_ = true;
    light_ = u;
    cloud_ = u.cloud > 0.5f;
    hasFrame_ = true;
    if (!window_->draw()) return false;
    presented();
    return true;
}

bool RasterDropView::submitWater(const DropUniforms& u) {
    if (!window_->isExposed()) return false;
    solar_ = false;
    water_ = u;
    hasFrame_ = true;
    if (!window_->draw()) return false;
    presented();
    return true;
}

}  // namespace murmelo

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
        // The device counts in points; the frame is in device pixels.
        const qreal ratio = device->devicePixelRatioF();
        painter.scale(1 / ratio, 1 / ratio);
        if (!owner_.last_.isNull()) painter.drawImage(QPointF(0, 0), owner_.last_);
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
    owner_.hidden();
    QWindow::hideEvent(event);
}

RasterDropView::RasterDropView(const DropRenderTransform& transform, OrbDesign, std::function<double()> micLevel)
    : DropRenderer(transform, std::move(micLevel)), window_(std::make_unique<RasterDropWindow>(*this)) {
    pool_.setMaxThreadCount(1);
    pool_.setExpiryTimeout(5000);
}

RasterDropView::~RasterDropView() {
    teardown();
    // A frame still being painted lands nowhere.
    self_.reset();
    pool_.waitForDone();
}

bool RasterDropView::windowVisible() const { return window_->isExposed(); }

void RasterDropView::paintAway(bool counted) {
    const qreal ratio = window_->devicePixelRatio();
    const QSize pixels(qRound(window_->width() * ratio), qRound(window_->height() * ratio));
    if (!hasFrame_ || pixels.isEmpty()) return;
    painting_ = true;
    light_.scale = float(ratio);
    water_.scale = float(ratio);
    // The frame comes back through the window's own thread's events: the view waits for its
    // painting thread before the window goes, and a window gone drops what was on its way.
    QObject* home = window_.get();
    pool_.start([studio = studio_, view = std::weak_ptr<RasterDropView*>(self_), home, solar = solar_,
                 cloud = cloud_, light = light_, water = water_, pixels, counted] {
        QImage frame;
        {
            std::lock_guard hold(studio->lock);
            frame = solar ? studio->painter.light(light, cloud, pixels) : studio->painter.water(water, pixels);
        }
        QMetaObject::invokeMethod(
            home,
            [view, frame, counted] {
                if (const auto alive = view.lock()) (*alive)->landed(frame, counted);
            },
            Qt::QueuedConnection);
    });
}

void RasterDropView::landed(const QImage& frame, bool counted) {
    painting_ = false;
    last_ = frame;
    window_->draw();
    if (counted) presented();
    if (repaintWhenLanded_) {
        repaintWhenLanded_ = false;
        if (window_->isExposed()) paintAway(false);
    }
}

void RasterDropView::exposed(bool visible) {
    // A window shown again shows its last frame at once, also while the clock rests; one
    // hidden meanwhile gave its pixels back, and has them painted again.
    if (visible) {
        if (!last_.isNull()) window_->draw();
        else if (painting_) repaintWhenLanded_ = true;
        else paintAway(false);
    }
    occlusionChanged(visible);
}

void RasterDropView::hidden() {
    last_ = QImage();
    repaintWhenLanded_ = false;
    // After any frame still being painted: the one thread takes the jobs in turn.
    pool_.start([studio = studio_] {
        std::lock_guard hold(studio->lock);
        studio->painter = RasterDropPainter();
    });
}

bool RasterDropView::submitSolar(const SolarUniforms& u) {
    if (!window_->isExposed() || painting_) return false;
    solar_ = true;
    light_ = u;
    cloud_ = u.cloud > 0.5f;
    hasFrame_ = true;
    paintAway(true);
    return painting_;
}

bool RasterDropView::submitWater(const DropUniforms& u) {
    if (!window_->isExposed() || painting_) return false;
    solar_ = false;
    water_ = u;
    hasFrame_ = true;
    paintAway(true);
    return painting_;
}

}  // namespace murmelo

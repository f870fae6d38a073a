#include "onboarding/MagicWindow.h"

#include "onboarding/MagicRenderer.h"
#include "presence/SolarPasses.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QTextOption>
#include <QTimer>

namespace murmelo {

namespace {

QFont interFont(int pixels, QFont::Weight weight) {
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QImage blankImage(QSizeF size, qreal ratio) {
    QImage image((size * ratio).toSize(), QImage::Format_RGBA8888_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The card: a translucent dark fill (no blur behind it on this desktop) with a hairline
// border, the title and the hint. Painted in the card's own points, origin at the top left.
QImage paintCard(const MagicHUD& hud, qreal ratio) {
    const QRectF card = hud.card();
    QImage image = blankImage(card.size(), ratio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0.5, 0.5, card.width() - 1, card.height() - 1);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12), 1));
    p.setBrush(QColor::fromRgbF(0.055, 0.055, 0.055, 0.76));
    p.drawRoundedRect(box, 28, 28);
    // Frames of the model count from the card's bottom edge.
    auto topLeft = [&](const QRectF& r) { return QRectF(r.x(), card.height() - r.y() - r.height(), r.width(), r.height()); };
    QTextOption centred(Qt::AlignHCenter | Qt::AlignVCenter);
    centred.setWrapMode(QTextOption::WordWrap);
    p.setPen(Qt::white);
    p.setFont(interFont(35, QFont::Medium));
    p.drawText(topLeft(hud.titleFrame()), MagicCopy::title(), centred);
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.78));
    p.setFont(interFont(16, QFont::Normal));
    p.drawText(topLeft(hud.bodyFrame()), hud.bodyText(), centred);
    return image;
}

QImage paintSkip(const MagicHUD& hud, qreal ratio) {
    const QRectF frame = hud.skipFrame();
    QImage image = blankImage(frame.size(), ratio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0.12, 0.12, 0.12, 0.96));
    p.drawRoundedRect(QRectF(QPointF(0, 0), frame.size()), 17, 17);
    p.setPen(Qt::white);
    p.setFont(interFont(14, QFont::Medium));
    p.drawText(QRectF(QPointF(0, 0), frame.size()), Qt::AlignCenter, MagicCopy::skip());
    return image;
}

}  // namespace

bool GlMagicView::drawFrame() { return window_ && window_->drawScene(); }

void GlMagicView::pointerChanged() {
    if (window_) window_->updatePointer();
}

MagicWindow::MagicWindow(MagicView& view, MagicHUD& hud, std::unique_ptr<MagicRenderer> renderer)
    : QOpenGLWindow(DropGraphics::shared().context(), QOpenGLWindow::NoPartialUpdate),
      view_(view),
      hud_(hud),
      renderer_(std::move(renderer)) {
    setFormat(Gl::coreFormat());
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setTitle(MagicCopy::title());
    connect(this, &QOpenGLWindow::frameSwapped, this, [this] { tick(); });
    clock_.start();
}

MagicWindow::~MagicWindow() {
    running_ = false;
    // The renderer's targets and the overlay's textures belong to this window's context.
    if (context() && context()->isValid()) {
        makeCurrent();
        auto* f = context()->functions();
        if (cardTexture_) f->glDeleteTextures(1, &cardTexture_);
        if (skipTexture_) f->glDeleteTextures(1, &skipTexture_);
        renderer_.reset();
        doneCurrent();
    } else {
        renderer_.reset();
    }
}

void MagicWindow::start() {
    running_ = true;
    startedAt_ = now();
    tick();
}

void MagicWindow::stopFrames() {
    running_ = false;
    onDeactivated = nullptr;
}

void MagicWindow::tick() {
    if (!running_) return;
    const quint64 paintsBefore = paints_;
    if (isExposed()) {
        exposedOnce_ = true;
        update();
        // A frame that never comes counts as not drawn.
        QTimer::singleShot(100, this, [this, paintsBefore] {
            if (!running_ || paints_ != paintsBefore) return;
            view_.frame(now());
            tick();
        });
        return;
    }
    // Not exposed: nothing can be drawn, but the frame still runs and counts, once the window
    // had its time to appear (a loaded machine maps it late).
    if (exposedOnce_ || now() - startedAt_ >= FIRST_EXPOSURE_SECONDS) view_.frame(now());
    QTimer::singleShot(16, this, [this, paintsBefore] {
        if (running_ && paints_ == paintsBefore && !isExposed()) tick();
    });
}

void MagicWindow::exposeEvent(QExposeEvent* event) {
    QOpenGLWindow::exposeEvent(event);
    // The first exposure starts the drawn frames at once.
    if (running_ && isExposed() && !exposedOnce_) tick();
}

void MagicWindow::paintGL() {
    ++paints_;
    drewThisPaint_ = false;
    inPaint_ = true;
    // The frame draws through drawScene(); a paused view leaves the window clear.
    if (running_) view_.frame(now());
    inPaint_ = false;
    if (!drewThisPaint_) {
        auto* f = context()->functions();
        f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
        f->glViewport(0, 0, qRound(width() * devicePixelRatio()), qRound(height() * devicePixelRatio()));
        f->glClearColor(0, 0, 0, 0);
        f->glClear(GL_COLOR_BUFFER_BIT);
    }
}

bool MagicWindow::drawScene() {
    if (!inPaint_ || !renderer_ || !context() || !context()->isValid()) return false;
    const qreal ratio = devicePixelRatio();
    const QSize pixels(qRound(width() * ratio), qRound(height() * ratio));
    if (!renderer_->encode(defaultFramebufferObject(), pixels)) return false;
    paintOverlay();
    drewThisPaint_ = context()->functions()->glGetError() == GL_NO_ERROR;
    return drewThisPaint_;
}

GLuint MagicWindow::texture(const QImage& image, GLuint& name) {
    auto* f = context()->functions();
    if (!name) f->glGenTextures(1, &name);
    // GL's first row is the bottom one.
    const QImage rows = image.mirrored(false, true).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    f->glBindTexture(GL_TEXTURE_2D, name);
    f->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, rows.width(), rows.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                    rows.constBits());
    f->glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

void MagicWindow::paintOverlay() {
    const qreal ratio = devicePixelRatio();
    if (overlayRatio_ != ratio || cardImage_.isNull()) {
        overlayRatio_ = ratio;
        cardImage_ = paintCard(hud_, ratio);
        skipImage_ = paintSkip(hud_, ratio);
        texture(cardImage_, cardTexture_);
        texture(skipImage_, skipTexture_);
    }
    // The overlay's frames count from the bottom, as GL's viewport does.
    auto pixels = [ratio](const QRectF& r) {
        return QRect(qRound(r.x() * ratio), qRound(r.y() * ratio), qRound(r.width() * ratio), qRound(r.height() * ratio));
    };
    const GLuint target = defaultFramebufferObject();
    if (hud_.cardOpacity() > 0)
        renderer_->light().lay(target, cardTexture_, pixels(hud_.card()), float(hud_.cardOpacity()));
    renderer_->light().lay(target, skipTexture_, pixels(hud_.skipFrame()), 1);
}

void MagicWindow::updatePointer() {
    setCursor(view_.hidesPointerAt(flipped(lastPointer_), size()) ? Qt::BlankCursor : Qt::ArrowCursor);
}

void MagicWindow::mouseMoveEvent(QMouseEvent* event) {
    lastPointer_ = event->position();
    view_.mouseMoved(flipped(lastPointer_), size());
    updatePointer();
}

void MagicWindow::mousePressEvent(QMouseEvent* event) {
    // Only the skip button takes a click; elsewhere the scene has nothing to do with it.
    hud_.click(flipped(event->position()));
}

void MagicWindow::keyPressEvent(QKeyEvent* event) {
    const int code = event->key() == Qt::Key_Escape ? MagicView::KEY_ESCAPE
                     : event->key() == Qt::Key_Space ? MagicView::KEY_SPACE
                                                     : -1;
    if (code < 0 || !view_.keyDown(code)) QOpenGLWindow::keyPressEvent(event);
}

bool MagicWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::FocusIn: wasActive_ = true; break;
    case QEvent::FocusOut:
        // Losing the keyboard it once had ends the scene; not having had it yet does not.
        if (wasActive_ && onDeactivated) onDeactivated();
        break;
    case QEvent::Leave:
        if (running_) view_.mouseExited();
        break;
    case QEvent::Close:
        if (onDeactivated) onDeactivated();
        break;
    default: break;
    }
    return QOpenGLWindow::event(event);
}

namespace {

// One showing: the window, its view and its overlay.
class GlMagicStage final : public MagicStage {
public:
    GlMagicStage(MagicScene& scene, const ScreenInfo& screen, std::unique_ptr<MagicRenderer> renderer)
        : screen_(screen), hud_(screen.frame.size(), scene.reducedMotion), view_(scene) {
        window_ = std::make_unique<MagicWindow>(view_, hud_, std::move(renderer));
        view_.attach(window_.get());
        window_->onDeactivated = [this] {
            if (onDeactivated) onDeactivated();
        };
    }
    ~GlMagicStage() override {
        window_->stopFrames();
        view_.attach(nullptr);
    }
    MagicView& view() override { return view_; }
    MagicHUD& hud() override { return hud_; }

    void present() override {
        const QRect native = Screens::shared().toNative(screen_.frame).toRect();
        window_->setGeometry(native);
        window_->show();
        window_->raise();
        window_->requestActivate();
        QCursor::setPos(native.center());
        window_->start();
    }

    void close() override {
        window_->stopFrames();
        window_->hide();
    }

private:
    ScreenInfo screen_;
    MagicHUD hud_;
    GlMagicView view_;
    std::unique_ptr<MagicWindow> window_;
};

}  // namespace

std::unique_ptr<MagicStage> GlMagicStages::make(MagicScene& scene, const ScreenInfo& screen) {
    // Without a compositing manager a transparent window shows black where the desktop should be.
    if (!Screens::shared().compositing()) return nullptr;
    std::unique_ptr<MagicRenderer> renderer = MagicRenderer::make(scene);
    if (!renderer) return nullptr;
    return std::make_unique<GlMagicStage>(scene, screen, std::move(renderer));
}

}  // namespace murmelo

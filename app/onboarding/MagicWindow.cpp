#include "onboarding/MagicWindow.h"

#include "onboarding/MagicRasterPainter.h"
#include "onboarding/MagicRenderer.h"
#include "onboarding/MagicWindowStage.h"
#include "presence/SolarPasses.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPainter>
#include <QTextOption>
#include <QTimer>

namespace murmelo {

bool GlMagicView::drawFrame() { return window_ && window_->drawScene(); }

void GlMagicView::pointerChanged() {
    if (window_) window_->updatePointer();
}

MagicWindow::MagicWindow(MagicView& view, MagicHUD& hud, std::unique_ptr<MagicRenderer> renderer)
    : QOpenGLWindow(DropGraphics::shared().context(), QOpenGLWindow::NoPartialUpdate),
      view_(view),
      hud_(hud),
      renderer_(std::move(renderer)),
      input_(*this, view, hud) {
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
        cardImage_ = MagicOverlayImages::card(hud_, ratio);
        skipImage_ = MagicOverlayImages::skip(hud_, ratio);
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

void MagicWindow::updatePointer() { input_.updatePointer(); }

void MagicWindow::mouseMoveEvent(QMouseEvent* event) { input_.mouseMoved(event); }

void MagicWindow::mousePressEvent(QMouseEvent* event) { input_.mousePressed(event); }

void MagicWindow::keyPressEvent(QKeyEvent* event) {
    if (!input_.keyPressed(event)) QOpenGLWindow::keyPressEvent(event);
}

bool MagicWindow::event(QEvent* event) {
    input_.event(event, running_, onDeactivated);
    return QOpenGLWindow::event(event);
}

std::unique_ptr<MagicStage> GlMagicStages::make(MagicScene& scene, const ScreenInfo& screen) {
    // Without a compositing manager a transparent window shows black where the desktop should be.
    if (!Screens::shared().compositing()) return nullptr;
    std::unique_ptr<MagicRenderer> renderer = MagicRenderer::make(scene);
    if (!renderer) return nullptr;
    return std::make_unique<MagicWindowStage<GlMagicView, MagicWindow>>(scene, screen, std::move(renderer));
}

}  // namespace murmelo

#include "onboarding/OnboardingFoundation.h"

#include "onboarding/OnboardingMotion.h"
#include "ui/Blur.h"
#include "ui/ContinuousCorners.h"

#include "platform/MainQueue.h"

#include <QHideEvent>
#include <QPaintEvent>
#include <QLabel>
#include <QPointer>
#include <QThreadPool>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace murmelo {

namespace OnboardingFont {
const QFont& hero() { return F::onboardingHero(); }
const QFont& heroCompact() { return F::onboardingHeroCompact(); }
const QFont& brand() { return F::onboardingBrand(); }
const QFont& lead() { return F::quickRow(); }
const QFont& body() { return F::readingBody(); }
const QFont& bodyStrong() { return F::readingTitle(); }
const QFont& control() { return F::quickShortcut(); }
const QFont& choice() { return F::quickLink(); }
const QFont& invocation() { return F::quickRow(); }
const QFont& commandKey() { return F::onboardingCommandKey(); }
const QFont& caption() { return F::quickHint(); }
const QFont& privacy() { return F::quickMeta(); }
const QFont& utility() {
    static const QFont font = [] {
        QFont f = F::small();
        // The system's fixed-width face at the same size and weight.
        f.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
        f.setStyleHint(QFont::Monospace);
        f.setFixedPitch(true);
        return f;
    }();
    return font;
}
const QFont& key() { return F::keyGlyph(); }
}  // namespace OnboardingFont

QLabel* onboardingLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent, bool wraps) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    label->setWordWrap(wraps);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QColor withOpacity(QColor c, double opacity) {
    c.setAlphaF(float(std::clamp(c.alphaF() * opacity, 0.0, 1.0)));
    return c;
}

QColor onboardingCardFill(bool dark) {
    return dark ? withOpacity(Water{true, false}.body()[1], 0.86) : srgb(1, 1, 1, 0.82);
}

namespace {
double mix(double rest, double far, double t) { return rest + (far - rest) * t; }
QColor withZeroAlpha(QColor c) {
    c.setAlphaF(0);
    return c;
}
QString colourKey(const QColor& c) { return c.name(QColor::HexArgb); }
}  // namespace

// --- Backdrop ---------------------------------------------------------------------------------

void copyFrame(QWidget& widget, const QImage& frame, const QRegion& region) {
    // Box by box: a small motion's few boxes each stay small, where the box around them all
    // spans many rows, which the painter splits over threads at every frame.
    // Each box is also the clip while it is copied: under the clip of the whole region (many
    // boxes) a copy goes row by row and, past a few dozen rows, over every core; under one box
    // it is a plain block copy.
    QPainter p(&widget);
    const qreal dpr = frame.devicePixelRatio();
    for (const QRect& r : region) {
        p.setClipRect(r);
        p.drawImage(QRectF(r), frame, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
    }
}

OnboardingBackdrop::Pose OnboardingBackdrop::pose(double t) { return {mix(0.99, 1.025, t), mix(0.99, 1.015, t)}; }

QPainterPath OnboardingBackdrop::orbit(QSizeF size, double orbitScale) {
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(-310, -195, 620, 390));
    const QPointF centre(size.width() / 2, size.height() / 2);
    QTransform t;
    // Scaled about the backdrop's centre, after the turn and the move away from it.
    t.translate(centre.x(), centre.y());
    t.scale(orbitScale, orbitScale);
    t.translate(350, 165);
    t.rotate(-11);
    return t.map(ellipse);
}

void OnboardingBackdrop::paint(QPainter& p, const QRectF& r, OnboardingSkin skin, double t) {
    const bool dark = skin.dark;
    const Water w{dark, false};
    const Pose pz = pose(t);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    paintWaterCard(p, r, w, 1.0);

    // Corner glow about the top-trailing corner.
    const QPointF corner = r.topRight();
    const double radius = 590 * pz.glowScale;
    QRadialGradient glow(corner, radius);
    const QColor glowColour = withOpacity(Water::meniscus(), byAppearance(dark, 0.025, 0.09));
    glow.setColorAt(0, glowColour);
    glow.setColorAt(1, withZeroAlpha(glowColour));
    p.fillRect(r, glow);

    QPen orbitPen(withOpacity(w.teal(), byAppearance(dark, 0.025, 0.045)), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    orbitPen.setMiterLimit(10);
    p.setPen(orbitPen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(orbit(r.size(), pz.orbitScale).translated(r.topLeft()));

    QLinearGradient sheen(r.topLeft(), QPointF(r.left(), r.center().y()));
    const QColor sheenColour = withOpacity(Qt::white, byAppearance(dark, 0.012, 0.14));
    sheen.setColorAt(0, sheenColour);
    sheen.setColorAt(1, withZeroAlpha(sheenColour));
    p.fillRect(r, sheen);
    p.restore();
}

OnboardingBackdrop::OnboardingBackdrop(OnboardingSkin skin, bool motionEnabled, QWidget* parent)
    : QWidget(parent), skin_(skin), motionEnabled_(motionEnabled),
      motion_(OnboardingMotion::reversing(HALF_CYCLE, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The whole window is drawn again with each step of the backdrop, about once a second: 1/8
    // of the swell moves the faint orbit line by two pixels and the corner glow's soft edge by
    // three, which a slow swell over soft gradients does not show.
    motion_->setSteps(8);
    connect(motion_, &OnboardingMotion::changed, this, &OnboardingBackdrop::requestFrame);
}

void OnboardingBackdrop::requestFrame() {
    // The first frame, and one for a new size or look, are drawn in the paint event itself.
    if (rendering_ || frame_.isNull()) return;
    const double value = motion_->value();
    if (value == frameValue_) return;
    const qreal dpr = devicePixelRatioF();
    rendering_ = true;
    renderAside(this, spareFrame(spare_, frame_.size(), dpr),
                [r = QRectF(rect()), clip = clip_, skin = skin_, value, edge = edge_, colour = edgeColour_](QPainter& p) {
                    paintFrame(p, r, clip, skin, value, edge, colour);
                },
                [this, value, skin = skin_, size = frame_.size()](QImage image) {
                    rendering_ = false;
                    // A new size or look meanwhile has had its own frame drawn.
                    if (size == frame_.size() && skin.dark == skin_.dark) {
                        spare_ = std::move(frame_);
                        frame_ = std::move(image);
                        frameValue_ = value;
                        update();
                    }
                    requestFrame();
                });
}

void OnboardingBackdrop::paintFrame(QPainter& p, const QRectF& r, const QPainterPath& clip, OnboardingSkin skin,
                                    double value, const QPainterPath& edge, const QColor& edgeColour) {
    p.setRenderHint(QPainter::Antialiasing);
    if (!clip.isEmpty()) p.setClipPath(clip);
    paint(p, r, skin, value);
    if (edge.isEmpty()) return;
    p.setClipping(false);
    p.setPen(QPen(edgeColour, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(edge);
}

void OnboardingBackdrop::setEdge(const QPainterPath& edge, const QColor& colour) {
    if (edge == edge_ && colour == edgeColour_) return;
    edge_ = edge;
    edgeColour_ = colour;
    frame_ = {};
    update();
}

void OnboardingBackdrop::setSkin(OnboardingSkin skin) {
    skin_ = skin;
    frame_ = {};
    update();
}

void OnboardingBackdrop::setClip(const QPainterPath& clip) {
    clip_ = clip;
    frame_ = {};
    update();
}

void OnboardingBackdrop::showEvent(QShowEvent*) { motion_->appear(motionEnabled_); }

void OnboardingBackdrop::setMotionEnabled(bool enabled) {
    if (enabled == motionEnabled_) return;
    motionEnabled_ = enabled;
    if (!enabled) motion_->stop();
    else if (isVisible()) motion_->appear(true);
}

void OnboardingBackdrop::hideEvent(QHideEvent* event) {
    // The window's frames (some three megabytes each) are not kept while it is closed.
    if (!event->spontaneous()) frame_ = spare_ = QImage();
}

void OnboardingBackdrop::paintEvent(QPaintEvent* event) {
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = framePixels(*this);
    if (frame_.size() != pixels || frame_.devicePixelRatio() != dpr) {
        frame_ = clearedFrame(pixels, dpr);
        QPainter fp(&frame_);
        paintFrame(fp, QRectF(rect()), clip_, skin_, motion_->value(), edge_, edgeColour_);
        frameValue_ = motion_->value();
    }
    copyFrame(*this, frame_, event->region());
}

// --- Card -------------------------------------------------------------------------------------

namespace {
// Room around the card proper for its halo and shadows.
constexpr double CARD_OVERHANG = 64;


double shadowMargin(double radius) { return 3 * radius + 2; }

QImage shadowLayer(QSizeF card, const QColor& colour, double radius, double dpr) {
    const double margin = shadowMargin(radius);
    const QSizeF size = card + QSizeF(2 * margin, 2 * margin);
    return Blur::cached(QStringLiteral("card-shadow|") + colourKey(colour), size.toSize(), dpr, radius, [&](QPainter& q) {
        q.fillPath(ContinuousCorners::path(QRectF(QPointF(margin, margin), card), OnboardingCard::RADIUS), colour);
    });
}

void drawShadow(QPainter& p, const QRectF& card, const QImage& layer, double radius, QPointF offset) {
    const double margin = shadowMargin(radius);
    Blur::draw(p, card.topLeft() - QPointF(margin, margin) + offset, layer);
}

constexpr double TEAL_SHADOW = 24, BLACK_SHADOW = 30, HALO_MARGIN = 10;

}  // namespace

void renderAside(QObject* owner, QImage target, std::function<void(QPainter&)> paint,
                 std::function<void(QImage)> done) {
    // Qt splits each large fill over every core and waits for them, a dozen thread wake-ups
    // per fill, unless it paints on a thread of its pool already: a frame drawn there costs
    // one wake-up. The drawing must only read what it was given. The image is the caller's
    // (made on the main thread and used again): frames made on the worker came from an
    // allocator arena of its own, which kept some twenty megabytes of old frames.
    QPointer<QObject> self(owner);
    QThreadPool::globalInstance()->start(
        [self, target = std::move(target), paint = std::move(paint), done = std::move(done)]() mutable {
            target.fill(Qt::transparent);
            {
                QPainter p(&target);
                paint(p);
            }
            MainQueue::shared().post([self, image = std::move(target), done = std::move(done)]() mutable {
                if (self) done(std::move(image));
            });
        });
}

QSize framePixels(const QWidget& widget) {
    const qreal dpr = widget.devicePixelRatioF();
    return {int(std::ceil(widget.width() * dpr)), int(std::ceil(widget.height() * dpr))};
}

QImage clearedFrame(QSize pixels, qreal dpr) {
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(dpr);
    out.fill(Qt::transparent);
    return out;
}

QImage spareFrame(QImage& spare, QSize pixels, qreal dpr) {
    QImage out = std::move(spare);
    spare = QImage();
    if (out.size() != pixels || out.devicePixelRatio() != dpr) {
        out = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        out.setDevicePixelRatio(dpr);
    }
    return out;
}

OnboardingCard::Pose OnboardingCard::pose(double tilt, double t) {
    return {tilt - 0.42 * tilt * t, mix(1.0, 1.008, t), mix(0, 5, t), mix(0.992, 1.018, t), tilt >= 0 ? 11.0 : -11.0};
}

QSizeF OnboardingCard::cardSize(QSizeF contentSize) {
    return {WIDTH, std::max(MIN_HEIGHT, contentSize.height() + 2 * PADDING)};
}

OnboardingCard::Layers OnboardingCard::layers(bool dark, QSizeF contentSize, double dpr) {
    const Water w{dark, false};
    const QColor haloWhite = withOpacity(Qt::white, byAppearance(dark, 0.018, 0.46));
    const QColor haloMeniscus = withOpacity(Water::meniscus(), byAppearance(dark, 0.025, 0.08));
    const double haloMargin = HALO_MARGIN;
    Layers out;
    out.halo = Blur::cached(
        QStringLiteral("card-halo|") + colourKey(haloWhite) + colourKey(haloMeniscus),
        QSize(450 + 2 * haloMargin, 450 + 2 * haloMargin), dpr, 3, [&](QPainter& q) {
            const QPointF centre(225 + haloMargin, 225 + haloMargin);
            QRadialGradient g(centre, 225, centre, 55);
            g.setColorAt(0, haloWhite);
            g.setColorAt(0.5, haloMeniscus);
            g.setColorAt(1, withZeroAlpha(haloMeniscus));
            q.fillRect(QRectF(haloMargin, haloMargin, 450, 450), g);
        },
        // Its ramps run 85 points between stops: a coarse grid keeps them.
        12);
    const QSizeF cs = cardSize(contentSize);
    out.tealShadow = shadowLayer(cs, withOpacity(w.teal(), byAppearance(dark, 0.045, 0.035)), TEAL_SHADOW, dpr);
    out.blackShadow = shadowLayer(cs, withOpacity(Qt::black, byAppearance(dark, 0.30, 0.09)), BLACK_SHADOW, dpr);
    return out;
}

void OnboardingCard::paint(QPainter& p, const QRectF& rect, const Water& given, double tilt, double t,
                           QSizeF contentSize) {
    paint(p, rect, given, tilt, t, contentSize, layers(given.dark, contentSize, p.device()->devicePixelRatioF()));
}

void OnboardingCard::paint(QPainter& p, const QRectF& rect, const Water& given, double tilt, double t,
                           QSizeF contentSize, const Layers& layers) {
    const bool dark = given.dark;
    const Water w{dark, false};
    const Pose pz = pose(tilt, t);
    const QPointF c = rect.center();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // Halo: still, whatever the pose.
    Blur::draw(p, c - QPointF(225 + HALO_MARGIN, 225 + HALO_MARGIN), layers.halo);

    // Orbit.
    {
        p.save();
        p.translate(c);
        p.rotate(pz.orbitAngle);
        p.scale(pz.orbitScale, pz.orbitScale);
        QPen pen(withOpacity(w.teal(), byAppearance(dark, 0.045, 0.075)), 1);
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(-219, -163, 438, 326));
        p.restore();
    }

    // The card proper, about its centre.
    const QSizeF cs = cardSize(contentSize);
    const QRectF card(-cs.width() / 2, -cs.height() / 2, cs.width(), cs.height());
    p.translate(c.x(), c.y() - pz.lift);
    p.rotate(pz.rotation);
    p.scale(pz.scale, pz.scale);

    drawShadow(p, card, layers.tealShadow, TEAL_SHADOW, {0, 14});
    drawShadow(p, card, layers.blackShadow, BLACK_SHADOW, {0, 18});

    const QPainterPath shape = ContinuousCorners::path(card, RADIUS);
    const QColor sheet = onboardingCardFill(dark);
    auto drawSheet = [&](QPointF offset, double turn, double opacity) {
        p.save();
        p.translate(offset);
        p.rotate(turn);
        p.fillPath(shape, withOpacity(sheet, opacity));
        p.restore();
    };
    // Up is negative y here.
    drawSheet({16, -13}, firstSheetTurn(tilt), byAppearance(dark, 0.42, 0.46));
    drawSheet({-15, 13}, secondSheetTurn(tilt), byAppearance(dark, 0.34, 0.40));

    p.save();
    p.setClipPath(shape, Qt::IntersectClip);
    paintWaterCard(p, card, w, 1.0);
    p.fillPath(shape, dark ? withOpacity(Water{true, false}.body()[1], 0.62) : srgb(1, 1, 1, 0.78));
    QLinearGradient gloss(card.topLeft(), card.center());
    const QColor glossColour = withOpacity(Qt::white, byAppearance(dark, 0.085, 0.78));
    gloss.setColorAt(0, glossColour);
    gloss.setColorAt(1, withZeroAlpha(glossColour));
    p.fillPath(shape, gloss);
    p.restore();

    QPen edge(w.edge(), 1);
    edge.setMiterLimit(10);
    p.setPen(edge);
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.restore();
}

OnboardingCard::OnboardingCard(const Water& w, double tilt, bool motionEnabled, QWidget* content, QWidget* parent)
    : QWidget(parent), w_(w), tilt_(tilt), motionEnabled_(motionEnabled), content_(content),
      motion_(OnboardingMotion::reversing(HALF_CYCLE, this)) {
    if (content_) content_->setParent(this);
    // 1/8 of the lift is some half a pixel, a step a second: finer steps only redraw the whole
    // card (and its content, which rides with it) more often.
    motion_->setSteps(8);
    // The content moves with the card's frame once that is drawn (aside), not before it.
    connect(motion_, &OnboardingMotion::changed, this, &OnboardingCard::requestFrame);
}

QSizeF OnboardingCard::contentSize() const {
    if (!content_) return {};
    // A widget without a layout has no hint: its own size stands for it.
    const QSize hint = content_->sizeHint().isValid() ? content_->sizeHint() : content_->size();
    return QSizeF(hint.expandedTo(content_->minimumSize()).boundedTo(content_->maximumSize()));
}

QSize OnboardingCard::sizeHint() const {
    const QSizeF cs = cardSize(contentSize());
    return (cs + QSizeF(2 * CARD_OVERHANG, 2 * CARD_OVERHANG)).toSize();
}

void OnboardingCard::showEvent(QShowEvent*) {
    place();
    motion_->appear(motionEnabled_);
}

void OnboardingCard::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) frame_ = spare_ = QImage();
}

void OnboardingCard::resizeEvent(QResizeEvent*) { place(); }

void OnboardingCard::place() {
    if (!content_) return;
    // The content keeps its own size, centred on the card; it rides with the card's lift, while
    // the small turn and swell are the surface's alone.
    const QSizeF natural = contentSize().boundedTo(QSizeF(WIDTH - 2 * PADDING, 1e6));
    const double shown = frame_.isNull() ? motion_->value() : frameValue_;
    const QPointF c = QRectF(rect()).center() - QPointF(0, pose(tilt_, shown).lift);
    content_->setGeometry(QRectF(c - QPointF(natural.width() / 2, natural.height() / 2), natural).toRect());
}

void OnboardingCard::requestFrame() {
    // The first frame, and one for a new size, are drawn in the paint event itself.
    if (rendering_ || frame_.isNull()) return;
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = framePixels(*this);
    const QSizeF content = contentSize();
    const double value = motion_->value();
    if (value == frameValue_) return;
    rendering_ = true;
    renderAside(this, spareFrame(spare_, pixels, dpr),
                [r = QRectF(rect()), w = w_, tilt = tilt_, value, content, given = layers(w_.dark, content, dpr)](
                    QPainter& p) { paint(p, r, w, tilt, value, content, given); },
                [this, value, content](QImage image) {
                    rendering_ = false;
                    if (image.size() == frame_.size() && content == frameContent_) {
                        spare_ = std::move(frame_);
                        frame_ = std::move(image);
                        frameValue_ = value;
                        place();
                        update();
                    }
                    requestFrame();
                });
}

void OnboardingCard::paintEvent(QPaintEvent* event) {
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = framePixels(*this);
    const QSizeF content = contentSize();
    if (frame_.size() != pixels || frame_.devicePixelRatio() != dpr || frameContent_ != content) {
        frame_ = clearedFrame(pixels, dpr);
        QPainter fp(&frame_);
        paint(fp, QRectF(rect()), w_, tilt_, motion_->value(), content);
        frameValue_ = motion_->value();
        frameContent_ = content;
    }
    copyFrame(*this, frame_, event->region());
}

// --- Hairline ---------------------------------------------------------------------------------

OnboardingHairline::OnboardingHairline(const Water& w, QWidget* parent) : QWidget(parent), w_(w) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void OnboardingHairline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), w_.line());
}

}  // namespace murmelo

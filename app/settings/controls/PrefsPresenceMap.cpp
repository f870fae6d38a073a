#include "settings/controls/PrefsPresenceMap.h"

#include "base/Localization.h"
#include "ui/Blur.h"
#include "ui/ContinuousCorners.h"
#include "ui/OrbShape.h"
#include "ui/ReduceMotion.h"
#include "ui/Symbols.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>
#include <QTextLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace murmelo {

// ---- spring

double dampedSpring(double t, double response, double damping) {
    if (t <= 0) return 0;
    const double omega = 2 * M_PI / response;
    const double decay = std::exp(-damping * omega * t);
    if (damping >= 1) return 1 - decay * (1 + omega * t);
    const double omegaD = omega * std::sqrt(1 - damping * damping);
    return 1 - decay * (std::cos(omegaD * t) + damping * omega / omegaD * std::sin(omegaD * t));
}

double dampedSpringSettleTime(double response, double damping) {
    // The swing's envelope starts above 1 (up to 1/sqrt(1 − ζ²) for light damping): a margin
    // of ten keeps the thousandth.
    const double omega = 2 * M_PI / response;
    return std::log(10000.0) / (std::max(damping, 0.05) * omega);
}

namespace {

// QEasingCurve takes plain functions: one per spring the map uses. The animation runs for the
// settle time, so progress p is spring time p × settle.
qreal chosenSpring(qreal p) {
    return dampedSpring(p * dampedSpringSettleTime(0.3, 0.78), 0.3, 0.78);
}

QColor rgb8(int r, int g, int b, double alpha = 1) { return srgb(r / 255.0, g / 255.0, b / 255.0, alpha); }
QColor alpha(QColor c, double a) {
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

QFont labelFont() {
    QFont f = F::small();
    f.setWeight(QFont::DemiBold);
    return f;
}
QFont checkFont() {
    QFont f = F::small();
    f.setWeight(QFont::Bold);
    return f;
}

// The wrapped text's size inside a width (none: one line).
QSizeF textSize(const QString& text, const QFont& font, std::optional<double> width) {
    QFontMetricsF fm(font);
    if (!width) return {fm.horizontalAdvance(text), fm.height()};
    const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(*width, 1.0), 1e6), Qt::TextWordWrap, text);
    return {std::min(r.width(), std::max(*width, 1.0)), r.height()};
}

}  // namespace

// ---- the drop outline

namespace PrefsOrbBlob {

QPainterPath path(const QRectF& r) {
    auto at = [&r](double u, double v) { return QPointF(r.x() + u * r.width(), r.y() + v * r.height()); };
    QPainterPath p;
    p.moveTo(at(0.08, 0.48));
    p.cubicTo(at(0.10, 0.18), at(0.29, 0.02), at(0.45, 0.04));
    p.cubicTo(at(0.70, -0.02), at(0.95, 0.15), at(0.94, 0.42));
    p.cubicTo(at(1.00, 0.73), at(0.82, 0.96), at(0.57, 0.96));
    p.cubicTo(at(0.30, 1.02), at(0.00, 0.81), at(0.08, 0.48));
    p.closeSubpath();
    return p;
}

}  // namespace PrefsOrbBlob

void paintMiniOrb(QPainter& p, const QRectF& r) {
    const QPainterPath blob = PrefsOrbBlob::path(r);
    auto at = [&r](double u, double v) { return QPointF(r.x() + u * r.width(), r.y() + v * r.height()); };
    p.save();
    p.setPen(Qt::NoPen);
    QRadialGradient body(at(0.48, 0.42), 29);
    // Radius 1 to 29: the first stop sits one point out from the centre.
    body.setColorAt(1.0 / 29, rgb8(53, 108, 134));
    body.setColorAt(0.5 + 0.5 / 29, rgb8(16, 28, 50));
    body.setColorAt(1, rgb8(6, 9, 17));
    body.setColorAt(0, rgb8(53, 108, 134));
    p.fillPath(blob, body);
    QRadialGradient warm(at(0.70, 0.85), 13);
    warm.setColorAt(0, rgb8(240, 146, 66, 0.88));
    warm.setColorAt(1, Qt::transparent);
    p.fillPath(blob, warm);
    QRadialGradient glint(at(0.28, 0.20), 11);
    glint.setColorAt(0, srgb(1, 1, 1, 0.88));
    glint.setColorAt(1, Qt::transparent);
    p.fillPath(blob, glint);
    p.restore();
}

// The water design's preview: the drop outline three times over, the body, its warm light
// and its highlight, each its own radial gradient.
void paintWaterDesignDrop(QPainter& p, const QRectF& r) {
    const QPainterPath blob = PrefsOrbBlob::path(r);
    auto at = [&r](double u, double v) { return QPointF(r.x() + u * r.width(), r.y() + v * r.height()); };
    p.save();
    p.setPen(Qt::NoPen);
    // Radius 1 to 34: the first stop sits one point out from the centre.
    constexpr double end = 34;
    QRadialGradient body(at(0.48, 0.42), end);
    body.setColorAt(0, rgb8(53, 108, 134));
    body.setColorAt(1 / end, rgb8(53, 108, 134));
    body.setColorAt(0.5 + 0.5 / end, rgb8(16, 28, 50));
    body.setColorAt(1, rgb8(6, 9, 17));
    p.fillPath(blob, body);
    QRadialGradient warm(at(0.68, 0.86), 16);
    warm.setColorAt(0, rgb8(240, 146, 66, 0.92));
    warm.setColorAt(1, Qt::transparent);
    p.fillPath(blob, warm);
    QRadialGradient highlight(at(0.30, 0.20), 13);
    highlight.setColorAt(0, rgb8(236, 249, 255, 0.92));
    highlight.setColorAt(1, Qt::transparent);
    p.fillPath(blob, highlight);
    p.restore();
}

// ---- the light design's preview

PrefsSolarDesignPreview::Spark PrefsSolarDesignPreview::spark(int i) {
    return {QPointF((17 * i) % 43 - 21, (13 * i) % 31 + 22), i % 4 == 0 ? 3.5 : 2.0, i % 3 == 0,
            i % 4 == 0 ? 0.8 : 0.3};
}

PrefsSolarDesignPreview::PrefsSolarDesignPreview(QWidget* parent) : QWidget(parent) {
    setFixedSize(int(width), int(height));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QImage PrefsSolarDesignPreview::render(double dpr) {
    // Drawn with a margin so that blurs and the bar's shadow are not cut at the frame.
    constexpr double margin = 24;
    const QSizeF canvas(width + 2 * margin, height + 2 * margin);
    auto layer = [&] {
        QImage img((canvas * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::transparent);
        return img;
    };
    QImage group = layer();
    QPainter out(&group);
    out.setRenderHint(QPainter::Antialiasing);
    const QPointF topCentre(margin + width / 2, margin);
    const QColor gold = srgb(1, 0.76, 0.34);

    for (const Ray& ray : rays) {
        QImage img = layer();
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(topCentre + QPointF(ray.x, 6));
        p.rotate(ray.angle);
        const QRectF capsule(-ray.width / 2, 0, ray.width, 48);
        QLinearGradient g(capsule.topLeft(), capsule.bottomLeft());
        g.setColorAt(0, srgb(1, 1, 1, ray.opacity));
        g.setColorAt(0.5, alpha(gold, ray.opacity * 0.68));
        g.setColorAt(1, srgb(0.44, 0.22, 0.04, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(capsule, ray.width / 2, ray.width / 2);
        p.end();
        out.drawImage(QPointF(0, 0), Blur::blurred(img, 1.7 * dpr));
    }
    for (int i = 0; i < 9; ++i) {
        const Spark s = spark(i);
        QImage img = layer();
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(s.white ? srgb(1, 1, 1, 0.84) : alpha(gold, 0.70));
        const QPointF c = topCentre + s.offset + QPointF(0, s.diameter / 2);
        p.drawEllipse(c, s.diameter / 2, s.diameter / 2);
        p.end();
        out.drawImage(QPointF(0, 0), Blur::blurred(img, s.blur * dpr));
    }
    {
        QImage img = layer();
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF bar(topCentre.x() - 27.5, topCentre.y(), 55, 4);
        QLinearGradient g(bar.topLeft(), bar.topRight());
        const QColor ember = srgb(0.5, 0.27, 0.05, 0.2);
        g.setColorAt(0, ember);
        g.setColorAt(0.25, Qt::white);
        g.setColorAt(0.5, srgb(1, 0.87, 0.52));
        g.setColorAt(0.75, Qt::white);
        g.setColorAt(1, ember);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(bar, 2, 2);
        p.end();
        out.drawImage(QPointF(0, 0), Blur::withShadow(img, srgb(1, 0.73, 0.28, 0.72), 7, QPointF(0, 3)));
    }
    out.end();
    return group.copy(QRect((QPointF(margin, margin) * dpr).toPoint(), (QSizeF(width, height) * dpr).toSize()));
}

void PrefsSolarDesignPreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double dpr = devicePixelRatioF();
    QImage img = render(dpr);
    img.setDevicePixelRatio(dpr);
    p.drawImage(QPointF(0, 0), img);
}

// ---- the map's model

QString PrefsPresenceMapModel::title(PresenceStyle style) {
    switch (style) {
    case PresenceStyle::dropBottomLeft: return L(QStringLiteral("prefs.presence.visual.left"), QStringLiteral("Слева снизу"));
    case PresenceStyle::drop: return L(QStringLiteral("prefs.presence.visual.top"), QStringLiteral("Сверху"));
    case PresenceStyle::barIcon:
        return L(QStringLiteral("prefs.presence.visual.menuBar"), QStringLiteral("В строке меню"));
    case PresenceStyle::dropBottomRight:
        return L(QStringLiteral("prefs.presence.visual.right"), QStringLiteral("Справа снизу"));
    }
    return {};
}

QString PrefsPresenceMapModel::hint() {
    return L(QStringLiteral("prefs.presence.visual.hint"),
             QStringLiteral("Выберите место на экране. Орб переместится сразу."));
}

double PrefsPresenceMapModel::excess() const { return compact ? std::max(labelHeight - 24, 0.0) : 0; }

double PrefsPresenceMapModel::screenHeight() const { return compact ? 134 + 2 * excess() : 184; }

QPointF PrefsPresenceMapModel::buttonPoint(PresenceStyle style, const QSizeF& s) const {
    const double W = s.width(), H = s.height(), e = excess() / 2;
    switch (style) {
    case PresenceStyle::drop: return compact ? QPointF(W / 2, 32 + e) : QPointF(W / 2, 32);
    case PresenceStyle::dropBottomLeft: return compact ? QPointF(W / 4, H - 32 - e) : QPointF(85, H - 32);
    case PresenceStyle::dropBottomRight: return compact ? QPointF(W - W / 4, H - 32 - e) : QPointF(W - 85, H - 32);
    case PresenceStyle::barIcon: return compact ? QPointF(W - (W / 2 - 46) / 2 - 4, 27 + e) : QPointF(W / 2 + 120, 27);
    }
    return {};
}

QPointF PrefsPresenceMapModel::glowPoint(PresenceStyle style, const QSizeF& s) {
    switch (style) {
    case PresenceStyle::drop: return {s.width() / 2, 24};
    case PresenceStyle::dropBottomLeft: return {10, s.height() - 8};
    case PresenceStyle::dropBottomRight: return {s.width() - 10, s.height() - 8};
    case PresenceStyle::barIcon: return {s.width() / 2 + 54, 9};
    }
    return {};
}

std::optional<double> PrefsPresenceMapModel::labelWidthLimit(PresenceStyle style, double W) const {
    if (!compact) return std::nullopt;
    switch (style) {
    case PresenceStyle::drop: return 74.0;
    case PresenceStyle::barIcon: return W / 2 - 46;
    default: return W / 2 - 44;
    }
}

std::optional<double> PrefsPresenceMapModel::labelTextWidth(PresenceStyle style, double W) const {
    const auto limit = labelWidthLimit(style, W);
    if (!limit) return std::nullopt;
    const double stack = std::max(*limit - 12, 1.0);
    if (!chosen(style)) return stack;
    return std::max(stack - QFontMetricsF(checkFont()).height() - 3, 1.0);
}

QSizeF PrefsPresenceMapModel::buttonSize(PresenceStyle style, double W) const {
    const double g = excess();
    // A tiny card gives negative widths by these rules: a frame is never narrower than nothing.
    switch (style) {
    case PresenceStyle::drop: return compact ? QSizeF(74, 64 + g) : QSizeF(90, 64);
    case PresenceStyle::dropBottomLeft:
    case PresenceStyle::dropBottomRight: return {compact ? std::max(W / 2, 0.0) : 170, 64 + g};
    case PresenceStyle::barIcon: return {compact ? std::max(W / 2 - 46, 0.0) : 150, 54 + g};
    }
    return {};
}

QRectF PrefsPresenceMapModel::buttonFrame(PresenceStyle style, const QSizeF& screen) const {
    const QSizeF size = buttonSize(style, screen.width());
    const QPointF c = buttonPoint(style, screen);
    return {c - QPointF(size.width() / 2, size.height() / 2), size};
}

PrefsPresenceMapModel::OrbLook PrefsPresenceMapModel::miniOrb(PresenceStyle style) const {
    OrbLook o;
    const bool on = chosen(style), over = isHovered(style);
    const bool large = on || style == PresenceStyle::dropBottomLeft || style == PresenceStyle::dropBottomRight;
    o.size = large ? QSizeF(56, 44) : QSizeF(46, 36);
    o.rotation = style == PresenceStyle::dropBottomLeft ? -32 : style == PresenceStyle::dropBottomRight ? 32 : 0;
    o.opacity = on ? 1 : over ? 0.78 : 0.38;
    o.saturation = on ? 1 : over ? 0.82 : 0.42;
    o.scale = over && !on ? 1.08 : 1;
    o.shadowAlpha = on ? 0.38 : 0.08;
    o.shadowRadius = on ? 10 : 4;
    return o;
}

PrefsPresenceMapModel::BarLook PrefsPresenceMapModel::menuBarOrb() const {
    BarLook b;
    const bool on = chosen(PresenceStyle::barIcon), over = isHovered(PresenceStyle::barIcon);
    b.chrome = on;
    b.tint = alpha(w.ink(), over ? 0.82 : 0.56);
    b.scale = over && !on ? 1.1 : 1;
    b.shadowAlpha = on ? 0.42 : 0.05;
    b.shadowRadius = on ? 5 : 2;
    return b;
}

QColor PrefsPresenceMapModel::outline() const { return w.dark ? rgb8(154, 204, 219, 0.22) : w.edge(); }

std::array<QColor, 2> PrefsPresenceMapModel::screenGradient() const {
    if (w.dark) return {rgb8(7, 14, 22), rgb8(12, 25, 39)};
    return {rgb8(230, 239, 242), rgb8(211, 226, 232)};
}

QColor PrefsPresenceMapModel::menuBarFill() const { return w.dark ? srgb(0, 0, 0, 0.34) : srgb(1, 1, 1, 0.23); }
QColor PrefsPresenceMapModel::notchFill() const { return w.dark ? srgb(0, 0, 0, 0.88) : rgb8(31, 42, 50); }
QColor PrefsPresenceMapModel::labelColour(PresenceStyle s) const { return chosen(s) ? w.acc() : w.cap(); }
QColor PrefsPresenceMapModel::labelFill(PresenceStyle s) const {
    return chosen(s) ? alpha(w.acc(), 0.15) : alpha(w.fill(), 0.82);
}
QColor PrefsPresenceMapModel::labelLine(PresenceStyle s) const { return chosen(s) ? alpha(w.acc(), 0.42) : w.line(); }

// ---- place buttons

PrefsPlaceButton::PrefsPlaceButton(PrefsPresenceMap& map, PresenceStyle style)
    : QAbstractButton(&map), map_(map), style_(style) {
    const QString title = PrefsPresenceMapModel::title(style);
    setAccessibleName(title);
    setToolTip(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (map_.pick_) map_.pick_(style_);
    });
}

QSizeF PrefsPlaceButton::labelSize() const {
    const PrefsPresenceMapModel& m = map_.model_;
    const bool chosen = m.chosen(style_);
    const QSizeF text = textSize(PrefsPresenceMapModel::title(style_), labelFont(),
                                 m.labelTextWidth(style_, map_.screenRect().width()));
    const double check = chosen ? QFontMetricsF(checkFont()).height() + (m.compact ? 3 : 5) : 0;
    const double padH = m.compact ? 6 : 8;
    return {text.width() + check + 2 * padH, std::max(text.height(), chosen ? QFontMetricsF(checkFont()).height() : 0.0) + 10};
}

double PrefsPlaceButton::labelHeight() const { return labelSize().height(); }

// Both rectangles in the button's own coordinates; the orb may lie outside the button.
QRectF PrefsPlaceButton::orbRect() const {
    const PrefsPresenceMapModel& m = map_.model_;
    const QSizeF frame = size();
    if (style_ == PresenceStyle::barIcon) return {0, 0, 18, 18};
    const QSizeF orb = m.miniOrb(style_).size;
    if (style_ == PresenceStyle::drop) {
        const double stack = orb.height() + 5 + labelSize().height();
        const double top = m.compact ? 0 : (frame.height() - stack) / 2;
        return {(frame.width() - orb.width()) / 2, top, orb.width(), orb.height()};
    }
    const double scale = m.compact ? 0.72 : 1;
    const QSizeF scaled = orb * scale;
    const double dx = m.compact ? 14 : 20;
    if (style_ == PresenceStyle::dropBottomLeft)
        return {-dx, frame.height() + 12 - scaled.height(), scaled.width(), scaled.height()};
    return {frame.width() + dx - scaled.width(), frame.height() + 12 - scaled.height(), scaled.width(), scaled.height()};
}

QRectF PrefsPlaceButton::labelRect() const {
    const PrefsPresenceMapModel& m = map_.model_;
    const QSizeF frame = size();
    const QSizeF label = labelSize();
    switch (style_) {
    case PresenceStyle::drop: {
        const QRectF orb = orbRect();
        return {(frame.width() - label.width()) / 2, orb.bottom() + 5, label.width(), label.height()};
    }
    case PresenceStyle::barIcon: return {m.compact ? 0.0 : 26.0, 18, label.width(), label.height()};
    case PresenceStyle::dropBottomLeft:
        return {m.compact ? 26.0 : 38.0, frame.height() - 10 - label.height(), label.width(), label.height()};
    case PresenceStyle::dropBottomRight:
        return {frame.width() - (m.compact ? 26.0 : 38.0) - label.width(), frame.height() - 10 - label.height(),
                label.width(), label.height()};
    }
    return {};
}

void PrefsPlaceButton::paintEvent(QPaintEvent*) {
    // The map draws every place (orbs reach past the buttons); a button only takes the pointer.
}

void PrefsPlaceButton::enterEvent(QEnterEvent* e) {
    QAbstractButton::enterEvent(e);
    map_.setHovered(style_);
}

void PrefsPlaceButton::leaveEvent(QEvent* e) {
    QAbstractButton::leaveEvent(e);
    if (map_.model_.hovered == style_) map_.setHovered(std::nullopt);
}

// ---- the map

PrefsPresenceMap::PrefsPresenceMap(PresenceStyle selected, const Water& w, bool compact,
                                   std::function<void(PresenceStyle)> pick, QWidget* parent)
    : QWidget(parent), pick_(std::move(pick)) {
    model_.selected = selected;
    model_.w = w;
    model_.compact = compact;
    for (size_t i = 0; i < buttons_.size(); ++i) buttons_[i] = new PrefsPlaceButton(*this, PrefsPresenceMapModel::places[i]);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    glow_ = std::make_unique<QVariantAnimation>();
    glow_->setStartValue(0.0);
    glow_->setEndValue(1.0);
    glow_->setDuration(300);
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    glow_->setEasingCurve(easeInOut);
    orbs_ = std::make_unique<QVariantAnimation>();
    orbs_->setStartValue(0.0);
    orbs_->setEndValue(1.0);
    connect(orbs_.get(), &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        orbProgress_ = v.toDouble();
        update();
    });
    connect(glow_.get(), &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        glowProgress_ = v.toDouble();
        update();
    });
    for (PrefsPlaceButton* b : buttons_)
        b->setAccessibleDescription(model_.chosen(b->style()) ? L(QStringLiteral("prefs.presence.visual.selected"),
                                                                   QStringLiteral("Выбрано"))
                                                               : QString());
    relayout();
}

PrefsPresenceMap::~PrefsPresenceMap() = default;

PrefsPlaceButton* PrefsPresenceMap::button(PresenceStyle style) const {
    for (PrefsPlaceButton* b : buttons_)
        if (b->style() == style) return b;
    return nullptr;
}

double PrefsPresenceMap::hintHeight(double width) const {
    if (model_.compact) return 0;
    return textSize(PrefsPresenceMapModel::hint(), F::sec(), std::max(width - 2 * fullPadding, 1.0)).height() + spacing;
}

QRectF PrefsPresenceMap::screenRect() const {
    const double pad = model_.compact ? 0 : fullPadding;
    const double w = std::max(width() - 2 * pad, 0.0);
    return {pad, pad + hintHeight(width()), w, model_.screenHeight()};
}

// The tallest caption at this width decides the compact map's height; the full map's
// captions report the fixed 24.
double PrefsPresenceMap::labelHeightFor(double width) const {
    if (!model_.compact) return 24;
    PrefsPresenceMapModel m = model_;
    double tallest = 24;
    for (PresenceStyle s : PrefsPresenceMapModel::places) {
        const bool chosen = m.chosen(s);
        const QSizeF text = textSize(PrefsPresenceMapModel::title(s), labelFont(), m.labelTextWidth(s, width));
        tallest = std::max(tallest, std::max(text.height(), chosen ? QFontMetricsF(checkFont()).height() : 0.0) + 10);
    }
    return tallest;
}

void PrefsPresenceMap::settleLabelHeight() {
    const double next = labelHeightFor(std::max(width(), 0));
    if (next == model_.labelHeight) return;
    model_.labelHeight = next;
    updateGeometry();
}

int PrefsPresenceMap::heightForWidth(int width) const {
    PrefsPresenceMapModel m = model_;
    m.labelHeight = labelHeightFor(width);
    const double pad = m.compact ? 0 : fullPadding;
    return int(std::ceil(2 * pad + hintHeight(width) + m.screenHeight()));
}

QSize PrefsPresenceMap::sizeHint() const { return {400, heightForWidth(400)}; }
QSize PrefsPresenceMap::minimumSizeHint() const { return {0, heightForWidth(std::max(width(), 0))}; }

void PrefsPresenceMap::relayout() {
    settleLabelHeight();
    const QRectF screen = screenRect();
    for (PrefsPlaceButton* b : buttons_) {
        const QRectF f = model_.buttonFrame(b->style(), screen.size()).translated(screen.topLeft());
        b->setGeometry(f.toRect());
    }
    update();
}

void PrefsPresenceMap::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    relayout();
}

void PrefsPresenceMap::startOrbTransition(const PrefsPresenceMapModel& before, bool spring) {
    orbs_->stop();
    before_ = before;
    orbProgress_ = 1;
    if (!isVisible() || reduceMotion()) return;
    if (spring) {
        orbs_->setDuration(int(std::lround(dampedSpringSettleTime(0.3, 0.78) * 1000)));
        QEasingCurve curve;
        curve.setCustomType(chosenSpring);
        orbs_->setEasingCurve(curve);
    } else {
        orbs_->setDuration(160);
        QEasingCurve easeOut(QEasingCurve::BezierSpline);
        easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        orbs_->setEasingCurve(easeOut);
    }
    orbProgress_ = 0;
    orbs_->start();
}

PrefsPresenceMapModel::OrbLook PrefsPresenceMap::shownOrb(PresenceStyle style) const {
    const auto to = model_.miniOrb(style);
    if (orbProgress_ >= 1) return to;
    const auto from = before_.miniOrb(style);
    const double t = orbProgress_;
    auto mix = [t](double a, double b) { return a + (b - a) * t; };
    PrefsPresenceMapModel::OrbLook o = to;
    o.size = QSizeF(mix(from.size.width(), to.size.width()), mix(from.size.height(), to.size.height()));
    o.opacity = std::clamp(mix(from.opacity, to.opacity), 0.0, 1.0);
    o.saturation = std::clamp(mix(from.saturation, to.saturation), 0.0, 1.0);
    o.scale = mix(from.scale, to.scale);
    o.shadowAlpha = std::clamp(mix(from.shadowAlpha, to.shadowAlpha), 0.0, 1.0);
    o.shadowRadius = std::max(mix(from.shadowRadius, to.shadowRadius), 0.0);
    return o;
}

void PrefsPresenceMap::setSelected(PresenceStyle style) {
    const QSizeF screen = screenRect().size();
    if (style != model_.selected) {
        startOrbTransition(model_, true);
        glowFrom_ = glowCentre();
        glowTo_ = PrefsPresenceMapModel::glowPoint(style, screen);
        glowProgress_ = 0;
        model_.selected = style;
        if (isVisible() && !reduceMotion()) glow_->start();
        else glowProgress_ = 1;
    }
    model_.selected = style;
    for (PrefsPlaceButton* b : buttons_)
        b->setAccessibleDescription(model_.chosen(b->style()) ? L(QStringLiteral("prefs.presence.visual.selected"),
                                                                   QStringLiteral("Выбрано"))
                                                               : QString());
    relayout();
}

void PrefsPresenceMap::setHovered(std::optional<PresenceStyle> style) {
    if (model_.hovered == style) return;
    startOrbTransition(model_, false);
    model_.hovered = style;
    update();
}

QPointF PrefsPresenceMap::glowCentre() const {
    const QPointF target = PrefsPresenceMapModel::glowPoint(model_.selected, screenRect().size());
    if (glowProgress_ >= 1) return target;
    return glowFrom_ + (target - glowFrom_) * glowProgress_;
}

namespace {

// The orb drawn into its own layer: desaturated, faded and shadowed as one image.
QImage orbLayer(const PrefsPresenceMapModel::OrbLook& look, const QColor& shadow, double dpr) {
    const double margin = 3 * look.shadowRadius + 8;
    const QSizeF canvas(look.size.width() + 2 * margin, look.size.height() + 2 * margin);
    QImage img((canvas * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        paintMiniOrb(p, QRectF(QPointF(margin, margin), look.size));
    }
    if (look.saturation < 1) {
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = line[x];
                const double grey = 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c);
                auto mix = [&](int v) { return std::clamp(int(std::lround(grey + look.saturation * (v - grey))), 0, qAlpha(c)); };
                line[x] = qRgba(mix(qRed(c)), mix(qGreen(c)), mix(qBlue(c)), qAlpha(c));
            }
        }
    }
    return Blur::withShadow(img, alpha(shadow, look.shadowAlpha), look.shadowRadius, QPointF(0, 0));
}

}  // namespace

void PrefsPresenceMap::paintEvent(QPaintEvent*) {
    const PrefsPresenceMapModel& m = model_;
    const Water& w = m.w;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m.compact) {
        p.setFont(F::sec());
        p.setPen(w.cap());
        p.drawText(QRectF(fullPadding, fullPadding, std::max(width() - 2 * fullPadding, 1.0), hintHeight(width())),
                   Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, PrefsPresenceMapModel::hint());
    }
    const QRectF screen = screenRect();
    const double W = screen.width(), H = screen.height();
    const QPainterPath clip = ContinuousCorners::path(screen, radius);
    p.save();
    p.setClipPath(clip);
    p.translate(screen.topLeft());

    // Background and its top line.
    const auto bg = m.screenGradient();
    QLinearGradient back(QPointF(0, 0), QPointF(W, H));
    back.setColorAt(0, bg[0]);
    back.setColorAt(1, bg[1]);
    p.fillRect(QRectF(0, 0, W, H), back);
    QLinearGradient top(QPointF(0, 0), QPointF(W, 0));
    top.setColorAt(0, Qt::transparent);
    top.setColorAt(1.0 / 3, alpha(w.acc(), 0.62));
    top.setColorAt(2.0 / 3, alpha(w.warn(), 0.48));
    top.setColorAt(1, Qt::transparent);
    p.fillRect(QRectF(0, 0, W, 1), top);

    // The glow under the chosen place.
    const QPointF g = glowCentre();
    QRadialGradient glow(g, 75);
    glow.setColorAt(0, alpha(w.acc(), 0.24));
    glow.setColorAt(1, Qt::transparent);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(g, 75, 75);

    // Menu bar and notch: a picture only.
    p.fillRect(QRectF(0, 0, W, 16), m.menuBarFill());
    p.fillPath(ContinuousCorners::path(QRectF(W / 2 - 41, 6 - 11.5, 82, 23), 9), m.notchFill());

    const double dpr = devicePixelRatioF();
    for (PrefsPlaceButton* b : buttons_) {
        const PresenceStyle s = b->style();
        const QPointF origin = b->geometry().topLeft() - screen.topLeft();
        const QRectF orb = b->orbRect().translated(origin);
        if (s == PresenceStyle::barIcon) {
            const auto look = m.menuBarOrb();
            const QImage icon = orbBarIcon(look.chrome ? OrbIconMode::chrome() : OrbIconMode::templated(), dpr * 2, false);
            QImage tinted = icon;
            if (!look.chrome) {
                QPainter t(&tinted);
                t.setCompositionMode(QPainter::CompositionMode_SourceIn);
                t.fillRect(tinted.rect(), look.tint);
            }
            tinted.setDevicePixelRatio(dpr * 2);
            QImage shadowed = Blur::withShadow(
                [&] {
                    const double margin = 3 * look.shadowRadius + 4;
                    QImage c(((orb.size() + QSizeF(2 * margin, 2 * margin)) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
                    c.setDevicePixelRatio(dpr);
                    c.fill(Qt::transparent);
                    QPainter cp(&c);
                    cp.setRenderHint(QPainter::SmoothPixmapTransform);
                    cp.drawImage(QRectF(QPointF(margin, margin), orb.size()), tinted);
                    return c;
                }(),
                alpha(w.acc(), look.shadowAlpha), look.shadowRadius, QPointF(0, 0));
            const QSizeF shown = QSizeF(shadowed.size()) / dpr * look.scale;
            p.drawImage(QRectF(orb.center() - QPointF(shown.width() / 2, shown.height() / 2), shown), shadowed);
        } else {
            const auto look = shownOrb(s);
            QImage layer = orbLayer(look, w.acc(), dpr);
            const QSizeF layerSize = QSizeF(layer.size()) / dpr;
            p.save();
            p.translate(orb.center());
            p.rotate(look.rotation);
            // The orb rectangle already holds the corner places' 0.72 of the compact map.
            const double fit = orb.width() / m.miniOrb(s).size.width() * look.scale;
            p.scale(fit, fit);
            p.setOpacity(look.opacity);
            p.drawImage(QPointF(-layerSize.width() / 2, -layerSize.height() / 2), layer);
            p.restore();
        }
        // The caption.
        const QRectF label = b->labelRect().translated(origin);
        ContinuousCorners::paint(p, label, label.height() / 2, m.labelFill(s), m.labelLine(s));
        const double padH = m.compact ? 6 : 8;
        QRectF content = label.adjusted(padH, 5, -padH, -5);
        p.setPen(m.labelColour(s));
        if (m.chosen(s)) {
            const double side = QFontMetricsF(checkFont()).height();
            Symbols::paint(p, QRectF(content.left(), content.center().y() - side / 2, side, side),
                           QStringLiteral("checkmark"), m.labelColour(s));
            content.setLeft(content.left() + side + (m.compact ? 3 : 5));
        }
        p.setPen(m.labelColour(s));
        p.setFont(labelFont());
        p.drawText(content, (m.compact ? Qt::TextWordWrap : Qt::TextSingleLine) | Qt::AlignLeft | Qt::AlignVCenter,
                   PrefsPresenceMapModel::title(s));
    }
    p.restore();
    QPen line(m.outline(), 1);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    p.drawPath(ContinuousCorners::path(ContinuousCorners::strokeRect(screen), radius));
}

// ---- design previews

QSizeF orbPreviewSize(AppOrbStyle style) { return style == AppOrbStyle::light ? QSizeF(78, 58) : QSizeF(58, 42); }

void paintOrbPreview(QPainter& p, AppOrbStyle style, const QRectF& frame, double dpr) {
    const QSizeF size = orbPreviewSize(style);
    const QRectF at(frame.center() - QPointF(size.width() / 2, size.height() / 2), size);
    if (style == AppOrbStyle::light) {
        QImage img = PrefsSolarDesignPreview::render(dpr);
        img.setDevicePixelRatio(dpr);
        p.drawImage(at.topLeft(), img);
        return;
    }
    const double margin = 30;
    QImage img(((size + QSizeF(2 * margin, 2 * margin)) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    {
        QPainter ip(&img);
        ip.setRenderHint(QPainter::Antialiasing);
        paintWaterDesignDrop(ip, QRectF(QPointF(margin, margin), size));
    }
    const QImage shadowed = Blur::withShadow(img, srgb(44 / 255.0, 123 / 255.0, 158 / 255.0, 0.24), 9, QPointF(0, 8));
    p.drawImage(at.topLeft() - QPointF(margin, margin), shadowed);
}

}  // namespace murmelo

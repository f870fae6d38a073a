#include "onboarding/OnboardingAccents.h"

#include "base/Localization.h"
#include "onboarding/OnboardingFoundation.h"
#include "onboarding/OnboardingMotion.h"
#include "ui/Blur.h"
#include "ui/ContinuousCorners.h"
#include "ui/ReduceMotion.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace murmelo {

namespace {
QColor clear(QColor c) {
    c.setAlphaF(0);
    return c;
}

// The glows at the screen's resolution, by the blurred layer's key and the ratio.
QHash<qint64, QImage>& sharpGlows() {
    static QHash<qint64, QImage> sharp;
    return sharp;
}

// A soft glow of a filled circle, blurred once per size and colour.
void drawGlowDot(QPainter& p, QPointF centre, double diameter, const QColor& colour, double radius) {
    const double margin = 3 * radius + 2;
    const double side = diameter + 2 * margin;
    const QImage glow = Blur::cached(
        QStringLiteral("dot-glow|%1|").arg(diameter) + colour.name(QColor::HexArgb), QSize(int(std::ceil(side)), int(std::ceil(side))),
        p.device()->devicePixelRatioF(), radius, [&](QPainter& q) {
            q.setPen(Qt::NoPen);
            q.setBrush(colour);
            q.drawEllipse(QRectF(margin, margin, diameter, diameter));
        });
    // Brought to the screen's resolution once per glow, not scaled at every pulse step: a
    // scaled draw of it was split over every core. The pulse's quarter points make a handful.
    const qreal dpr = p.device()->devicePixelRatioF();
    QHash<qint64, QImage>& sharp = sharpGlows();
    const qint64 id = glow.cacheKey() ^ qint64(dpr * 64);
    auto hit = sharp.constFind(id);
    if (hit == sharp.constEnd()) {
        if (sharp.size() >= 64) sharp.clear();
        QImage shown = glow.devicePixelRatio() == dpr
                           ? glow
                           : glow.scaled((glow.deviceIndependentSize() * dpr).toSize(), Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation);
        shown.setDevicePixelRatio(dpr);
        hit = sharp.insert(id, shown);
    }
    Blur::draw(p, centre - QPointF(side / 2, side / 2), *hit);
}

// Decoration as assistive technology sees it: an invisible element without role or children.
class HiddenDecoration : public QAccessibleWidget {
public:
    explicit HiddenDecoration(QWidget* w) : QAccessibleWidget(w, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface* decorationAccessible(const QString&, QObject* object) {
    if (auto* trail = dynamic_cast<OnboardingFlowTrail*>(object)) return new HiddenDecoration(trail);
    if (auto* wave = dynamic_cast<OnboardingVoiceWave*>(object)) return new HiddenDecoration(wave);
    return nullptr;
}

void hideFromAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(decorationAccessible);
        return true;
    }();
    (void)installed;
}
}  // namespace

void releaseIntroductionPictures() {
    sharpGlows().clear();
    Blur::clearCache();
}

// --- Flow trail -------------------------------------------------------------------------------

OnboardingFlowTrail::Points OnboardingFlowTrail::points(QSizeF s, bool rises) {
    const double w = s.width(), h = s.height();
    if (rises) return {{0.03 * w, 0.72 * h}, {0.97 * w, 0.25 * h}, {0.30 * w, 0.13 * h}, {0.57 * w, 1.03 * h}};
    return {{0.03 * w, 0.28 * h}, {0.97 * w, 0.72 * h}, {0.30 * w, 0.93 * h}, {0.60 * w, 0.05 * h}};
}

QPainterPath OnboardingFlowTrail::flowPath(QSizeF size, bool rises) {
    const Points pt = points(size, rises);
    QPainterPath path(pt.start);
    path.cubicTo(pt.control1, pt.control2, pt.end);
    return path;
}

QRegion OnboardingFlowTrail::dotsRegion(QSizeF size, bool rises) {
    // Short pieces of the curve, each in a box a little wider than the dots: some twenty
    // rows each instead of the whole trail's box.
    const QPainterPath path = flowPath(size, rises);
    QRegion region;
    constexpr int PIECES = 16;
    QPointF from = path.pointAtPercent(0);
    for (int i = 1; i <= PIECES; ++i) {
        const QPointF to = path.pointAtPercent(double(i) / PIECES);
        region += QRectF(from, to).normalized().adjusted(-3, -3, 3, 3).toAlignedRect();
        from = to;
    }
    return region;
}

QRegion OnboardingFlowTrail::endsRegion(QSizeF size, bool rises) {
    // The widest pose: a seven-point dot with its glow of radius seven.
    const Endpoint e = endpoint(1);
    const double half = e.diameter / 2 + 3 * e.glowRadius + 3;
    const Points pt = points(size, rises);
    QRegion region;
    for (QPointF c : {pt.start, pt.end}) region += QRectF(c - QPointF(half, half), QSizeF(2 * half, 2 * half)).toAlignedRect();
    return region;
}

QList<QLineF> OnboardingFlowTrail::dots(QSizeF size, bool rises, double dashU) {
    // The curve as the stroker flattens it, walked by length.
    const QList<QPolygonF> subpaths = flowPath(size, rises).toSubpathPolygons();
    QList<QLineF> out;
    if (subpaths.isEmpty() || subpaths.front().size() < 2) return out;
    const QPolygonF& line = subpaths.front();
    constexpr double ON = 1, PERIOD = 10;
    // The pattern stands at (s + phase) mod PERIOD at length s: a dash begins where that is 0.
    double first = std::fmod(-dashPhase(dashU), PERIOD);
    if (first < 0) first += PERIOD;
    if (first > 0) first -= PERIOD;  // a dash that began before S shows its rest
    int i = 1;
    double walked = 0;  // length up to line[i - 1]
    auto pointAt = [&](double s) {
        while (i < line.size() - 1 && walked + QLineF(line[i - 1], line[i]).length() < s) {
            walked += QLineF(line[i - 1], line[i]).length();
            ++i;
        }
        const QLineF seg(line[i - 1], line[i]);
        const double len = seg.length();
        return len > 0 ? seg.pointAt(std::clamp((s - walked) / len, 0.0, 1.0)) : seg.p1();
    };
    double total = 0;
    for (int k = 1; k < line.size(); ++k) total += QLineF(line[k - 1], line[k]).length();
    for (double s = first; s < total; s += PERIOD) {
        const double from = std::max(s, 0.0), to = std::min(s + ON, total);
        if (to <= from) continue;
        const QPointF a = pointAt(from);
        out.append(QLineF(a, pointAt(to)));
    }
    return out;
}

void OnboardingFlowTrail::paint(QPainter& p, QSizeF size, const QColor& tone, bool rises, double dashU,
                                double pulseT) {
    paintStill(p, size, tone, rises);
    paintMoving(p, size, tone, rises, dashU, pulseT);
}

void OnboardingFlowTrail::paintStill(QPainter& p, QSizeF size, const QColor& tone, bool rises) {
    const QPainterPath path = flowPath(size, rises);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor glowColour = withOpacity(tone, 0.08);
    const QImage glow = Blur::cached(QStringLiteral("trail-glow|%1|").arg(rises) + glowColour.name(QColor::HexArgb),
                                     size.toSize(), p.device()->devicePixelRatioF(), 6, [&](QPainter& q) {
                                         QPen pen(glowColour, 10, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
                                         pen.setMiterLimit(10);
                                         q.strokePath(path, pen);
                                     });
    Blur::draw(p, QPointF(0, 0), glow);
    p.restore();
}

void OnboardingFlowTrail::paintMoving(QPainter& p, QSizeF size, const QColor& tone, bool rises, double dashU,
                                      double pulseT) {
    const QPainterPath path = flowPath(size, rises);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Dot by dot: stroked as one dashed line the trail's whole height was rasterised at every
    // step, which the painter splits over every core, for a handful of small dots.
    QPen dotPen(withOpacity(tone, 0.46), 2.1, Qt::SolidLine, Qt::RoundCap);
    p.setPen(dotPen);
    for (const QLineF& dot : dots(size, rises, dashU)) p.drawLine(dot);

    const Points pt = points(size, rises);
    const Endpoint e = endpoint(pulseT);
    // The glow is kept per size and radius, and the pulse moves both at every frame: each frame
    // blurred a new glow and kept it, until the layer cache was full of them and the card
    // shadows it also holds were blurred again. A quarter point of the glow does not show.
    const auto quarter = [](double v) { return std::round(v * 4) / 4; };
    for (QPointF c : {pt.start, pt.end}) {
        drawGlowDot(p, c, quarter(e.diameter), withOpacity(tone, 0.52), quarter(e.glowRadius));
        p.setPen(Qt::NoPen);
        p.setBrush(tone);
        p.drawEllipse(c, e.diameter / 2, e.diameter / 2);
    }
    p.restore();
}

OnboardingFlowTrail::OnboardingFlowTrail(const QColor& tone, bool rises, bool motionEnabled, QWidget* parent)
    : QWidget(parent), tone_(tone), rises_(rises), motionEnabled_(motionEnabled),
      dash_(OnboardingMotion::looping(PERIOD, this)), pulse_(OnboardingMotion::reversing(PERIOD, this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hideFromAccessibility();
    // Drawn at the rate each motion needs, not at every animation tick: the dots creep two
    // points a step (ten a second), the end points' pulse of two points in quarter points.
    dash_->setSteps(20);
    pulse_->setSteps(8);
    // Each redraws only what it moves: the band along the dots, or the two end points.
    connect(dash_, &OnboardingMotion::changed, this, [this] {
        updateRegions();
        update(dotsRegion_);
    });
    connect(pulse_, &OnboardingMotion::changed, this, [this] {
        updateRegions();
        update(endsRegion_);
    });
}

void OnboardingFlowTrail::updateRegions() {
    if (regionsSize_ == size() && !dotsRegion_.isEmpty()) return;
    regionsSize_ = size();
    dotsRegion_ = dotsRegion(QSizeF(size()), rises_);
    endsRegion_ = endsRegion(QSizeF(size()), rises_);
}

void OnboardingFlowTrail::showEvent(QShowEvent*) {
    dash_->appear(motionEnabled_);
    pulse_->appear(motionEnabled_);
}

void OnboardingFlowTrail::paintEvent(QPaintEvent* event) {
    // The glow under the dots is kept at the screen's resolution: a step of the dots copies
    // the few small boxes it changes from it rather than scaling the whole glow up again.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = framePixels(*this);
    if (still_.size() != pixels || still_.devicePixelRatio() != dpr) {
        still_ = clearedFrame(pixels, dpr);
        QPainter sp(&still_);
        paintStill(sp, QSizeF(size()), tone_, rises_);
    }
    copyFrame(*this, still_, event->region());
    QPainter p(this);
    paintMoving(p, QSizeF(size()), tone_, rises_, dash_->value(), pulse_->value());
}

// --- Voice wave -------------------------------------------------------------------------------

OnboardingVoiceWave::OnboardingVoiceWave(const QColor& accent, bool motionEnabled, const QList<double>& heights,
                                         QWidget* parent)
    : QWidget(parent), accent_(accent), motionEnabled_(motionEnabled), heights_(heights) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hideFromAccessibility();
    for (int i = 0; i < heights_.size(); ++i) {
        bars_ << OnboardingMotion::reversing(halfCycle(i), this);
        // A bar swings some ten points: 6 heights a half cycle (ten a second) read as a level
        // meter's, without a frame at every tick of the clock.
        bars_.back()->setSteps(6);
        connect(bars_.back(), &OnboardingMotion::changed, this, qOverload<>(&QWidget::update));
    }
}

void OnboardingVoiceWave::showEvent(QShowEvent*) {
    moving_ = motionEnabled_ && !reduceMotion();
    if (moving_)
        for (OnboardingMotion* bar : bars_) bar->appear(true);
}

QList<double> OnboardingVoiceWave::barHeights() const {
    // Whether the bars carry their animation is decided again at every redraw: without it a
    // moving bar stands at its moving height.
    const bool animated = motionEnabled_ && !reduceMotion();
    QList<double> out;
    for (int i = 0; i < heights_.size(); ++i) {
        const double t = !moving_ ? 0 : (animated && bars_[i]->running() ? bars_[i]->value() : 1);
        out << barHeight(heights_[i], t);
    }
    return out;
}

QSize OnboardingVoiceWave::sizeHint() const {
    double tallest = 0;
    for (double h : heights_) tallest = std::max({tallest, h, movingHeight(h)});
    const int n = int(heights_.size());
    return QSizeF(n > 0 ? n * BAR_WIDTH + (n - 1) * SPACING : 0, tallest).toSize();
}

void OnboardingVoiceWave::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(accent_);
    const QList<double> hs = barHeights();
    const double total = hs.isEmpty() ? 0 : hs.size() * BAR_WIDTH + (hs.size() - 1) * SPACING;
    double x = (width() - total) / 2;
    for (double h : hs) {
        const QRectF bar(x, (height() - h) / 2, BAR_WIDTH, h);
        p.drawRoundedRect(bar, BAR_WIDTH / 2, BAR_WIDTH / 2);
        x += BAR_WIDTH + SPACING;
    }
}

// --- Privacy note -----------------------------------------------------------------------------

namespace {
constexpr double PRIVACY_PAD_X = 12, PRIVACY_PAD_Y = 10, PRIVACY_ICON = 26, PRIVACY_GAP = 10;
}

OnboardingPrivacy::OnboardingPrivacy(const QString& text, bool local, const Water& w, QWidget* parent)
    : QWidget(parent), text_(text), local_(local), w_(w) {
    setAccessibleName(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString OnboardingPrivacy::icon() const { return local_ ? L(QStringLiteral("✓"), QStringLiteral("✓")) : L(QStringLiteral("↗"), QStringLiteral("↗")); }

QRectF OnboardingPrivacy::textRect(double width) const {
    const double left = PRIVACY_PAD_X + PRIVACY_ICON + PRIVACY_GAP;
    const double textWidth = std::max(1.0, width - left - PRIVACY_PAD_X);
    const QRectF bound = QFontMetricsF(OnboardingFont::privacy())
                             .boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap, text_);
    const double h = std::max(bound.height(), PRIVACY_ICON);
    return {left, PRIVACY_PAD_Y, textWidth, h};
}

QSize OnboardingPrivacy::sizeHint() const {
    const double natural = QFontMetricsF(OnboardingFont::privacy()).horizontalAdvance(text_);
    const double w = PRIVACY_PAD_X * 2 + PRIVACY_ICON + PRIVACY_GAP + std::min(natural + 1, 420.0);
    return QSize(int(std::ceil(w)), heightForWidth(int(std::ceil(w))));
}

int OnboardingPrivacy::heightForWidth(int width) const {
    return int(std::ceil(textRect(width).height() + 2 * PRIVACY_PAD_Y));
}

void OnboardingPrivacy::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Water plain{w_.dark, false};
    const QRectF r = QRectF(rect());
    ContinuousCorners::paint(p, r, 13, withOpacity(plain.teal(), byAppearance(w_.dark, 0.055, 0.075)),
                             withOpacity(plain.teal(), 0.15), 0.8);
    const QRectF text = textRect(width());
    const QRectF iconBox(PRIVACY_PAD_X, text.center().y() - PRIVACY_ICON / 2, PRIVACY_ICON, PRIVACY_ICON);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(plain.teal(), 0.13));
    p.drawEllipse(iconBox);
    p.setFont(OnboardingFont::privacy());
    p.setPen(plain.teal());
    p.drawText(iconBox, Qt::AlignCenter, icon());
    p.setPen(w_.capStrong());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text_);
}

// --- Action surface ---------------------------------------------------------------------------

void OnboardingActionSurface::paint(QPainter& p, const QRectF& r) {
    p.save();
    paintWaterCard(p, r, Water{true, false}, waterLightScale(r.size()));
    QLinearGradient top(r.topLeft(), QPointF(r.left(), r.center().y()));
    const QColor m14 = withOpacity(Water::meniscus(), 0.14);
    top.setColorAt(0, m14);
    top.setColorAt(1, clear(m14));
    p.fillRect(r, top);
    const QColor m09 = withOpacity(Water::meniscus(), 0.09);
    QRadialGradient spot(QPointF(r.left() + 0.24 * r.width(), r.top() + 0.02 * r.height()), 88);
    spot.setColorAt(0, m09);
    spot.setColorAt(1, clear(m09));
    p.fillRect(r, spot);
    p.restore();
}

// --- Close button -----------------------------------------------------------------------------

OnboardingCloseButton::Look OnboardingCloseButton::look(const Water& w, bool hovered) {
    if (hovered) return {Qt::white, withOpacity(Water::warm(), 0.88), withOpacity(Water::warm(), 0.92)};
    return {w.cap(), w.fill(), w.line()};
}

OnboardingCloseButton::OnboardingCloseButton(const Water& w, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), w_(w) {
    setFixedSize(int(SIDE), int(SIDE));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    const QString label = L(QStringLiteral("onboard.close"), QStringLiteral("Закрыть"));
    setToolTip(label);
    setAccessibleName(label);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

void OnboardingCloseButton::setWater(const Water& w) {
    w_ = w;
    update();
}

bool OnboardingCloseButton::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= SIDE * SIDE / 4;
}

void OnboardingCloseButton::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void OnboardingCloseButton::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void OnboardingCloseButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Look l = look(w_, hovered_);
    const QRectF circle = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(l.fill);
    p.drawEllipse(circle);
    QPen ring(l.ring, 0.8);
    ring.setMiterLimit(10);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);
    // The cross as a bold 9-point symbol shows it: about 6.6 points across, 1.6 thick.
    const QPointF c = QRectF(rect()).center();
    const double r = 3.3;
    p.setPen(QPen(l.cross, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
    p.drawLine(c + QPointF(r, -r), c + QPointF(-r, r));
}

}  // namespace murmelo

#include "settings/stats/StatsShareCard.h"

#include "base/Localization.h"
#include "settings/stats/StatsDrawing.h"
#include "settings/stats/StatsSections.h"
#include "stats/StatsFormat.h"
#include "ui/Blur.h"
#include "ui/Water.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace murmelo {
namespace {

// The card's own colours.
QColor ink() { return srgb(0.93, 0.96, 0.97); }
QColor cap() { return srgb(0.62, 0.70, 0.74); }
QColor acc() { return srgb(0.45, 0.85, 0.82); }
QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }
QColor fadedBy(QColor c, double opacity) {
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

constexpr double kMargin = 68;
constexpr double kHeaderTop = 42;
constexpr double kFooterBottom = 38;
constexpr double kOrb = 50;
constexpr double kRing = 410;
constexpr double kRingFrame = 480;
constexpr double kBodySpacing = 50;
constexpr double kColumn = 562;
constexpr double kStroke = 14;
constexpr double kPanelRadius = 18;

QFont regular(QFont f) {
    f.setWeight(QFont::Normal);
    return f;
}
QFont tracked(QFont f, double tracking) {
    f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return f;
}
QFont shrunk(QFont font, const QString& text, double width, double minScale) {
    const double full = QFontMetricsF(font).horizontalAdvance(text);
    if (full <= width || full <= 0) return font;
    font.setPointSizeF(font.pointSizeF() * std::max(minScale, width / full));
    return font;
}
double textHeight(const QFont& f) { return QFontMetricsF(f).height(); }

// One line of text with its top-left at `at`.
void paintLine(QPainter& p, QPointF at, const QString& text, const QFont& font, const QColor& color) {
    p.setFont(font);
    p.setPen(color);
    p.drawText(QPointF(at.x(), at.y() + QFontMetricsF(font).ascent()), text);
}

// Text wrapped into `width`, at most `maxLines` lines (0: as many as it needs); its height.
double wrappedText(QPainter* p, QPointF at, const QString& text, const QFont& font, const QColor& color, double width,
               int maxLines = 0) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    double y = 0;
    int lines = 0;
    while (maxLines == 0 || lines < maxLines) {
        QTextLine l = layout.createLine();
        if (!l.isValid()) break;
        l.setLineWidth(width);
        l.setPosition(QPointF(0, y));
        y += l.height();
        ++lines;
    }
    layout.endLayout();
    if (p) {
        p->setPen(color);
        layout.draw(p, at);
    }
    return y;
}

// The surface of the tiles and the speed panel.
void panel(QPainter& p, const QRectF& r) {
    QPainterPath path;
    path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kPanelRadius, kPanelRadius);
    p.fillPath(path, white(0.045));
    p.setPen(QPen(white(0.12), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void hairline(QPainter& p, const QRectF& r) { p.fillRect(r, white(0.14)); }

QString kicker() { return L(QStringLiteral("stats.hero.kicker"), QStringLiteral("СЭКОНОМЛЕНО ВРЕМЕНИ")); }
QString monthCaption() { return L(QStringLiteral("stats.share.monthCaption"), QStringLiteral("ЗА МЕСЯЦ")); }

void paintOrb(QPainter& p, QPointF at) {
    // Drawn on a layer with room for its shadow, then laid over the card.
    constexpr double room = 3 * 10 + 4;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    QImage layer(QSize(int(std::ceil((kOrb + 2 * room) * dpr)), int(std::ceil((kOrb + 2 * room) * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter o(&layer);
        o.setRenderHint(QPainter::Antialiasing);
        o.translate(room, room);
        const QRectF r(0, 0, kOrb, kOrb);
        o.setPen(Qt::NoPen);
        o.setBrush(srgb(0.035, 0.13, 0.17));
        o.drawEllipse(r);
        QRadialGradient light(QPointF(0.28 * kOrb, 0.25 * kOrb), 30);
        light.setColorAt(0, srgb(0.55, 0.91, 0.88));
        light.setColorAt(0.5, srgb(0.08, 0.43, 0.49, 0.82));
        light.setColorAt(1, Qt::transparent);
        o.setBrush(light);
        o.drawEllipse(r);
        QRadialGradient warm(QPointF(0.69 * kOrb, 0.76 * kOrb), 24);
        warm.setColorAt(0, fadedBy(StatsPalette::layout(), 0.95));
        warm.setColorAt(1, Qt::transparent);
        o.setBrush(warm);
        o.drawEllipse(r);
    }
    p.drawImage(at - QPointF(room, room), Blur::withShadow(layer, fadedBy(StatsPalette::voice(), 0.24), 10, {0, 4}));
}

// The ring's arc from fraction a to b, starting at 12 o'clock and running clockwise.
void arc(QPainter& p, const QRectF& r, double a, double b, const QColor& color, Qt::PenCapStyle capStyle) {
    if (!(b > a)) return;  // an empty arc draws nothing, not even its caps
    QPainterPath path;
    path.arcMoveTo(r, 90 - 360 * a);
    path.arcTo(r, 90 - 360 * a, -360 * (b - a));
    QPen pen(color, kStroke, Qt::SolidLine, capStyle, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void paintRing(QPainter& p, const StatsShareArtwork& a, QPointF centre) {
    const QRectF r(centre.x() - kRing / 2, centre.y() - kRing / 2, kRing, kRing);
    p.setPen(QPen(white(0.08), kStroke, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r);
    arc(p, r, 0, a.voiceStop, StatsPalette::voice(), Qt::RoundCap);
    if (a.correctionsArc) arc(p, r, a.voiceStop, a.correctionsStop, StatsPalette::corrections(), Qt::FlatCap);
    if (a.layoutArc) arc(p, r, a.correctionsStop, 1, StatsPalette::layout(), Qt::RoundCap);

    const double inner = kRing - 2 * 22;
    const QFont eyebrow = tracked(F::shareEyebrow(), 1);
    const QFont time = shrunk(F::shareTime(), a.savedTime, inner, 0.62);
    const double h = textHeight(eyebrow) * 2 + textHeight(time) + 2 * 8;
    double y = centre.y() - h / 2;
    auto centred = [&](const QString& text, const QFont& font, const QColor& color) {
        const double w = QFontMetricsF(font).horizontalAdvance(text);
        paintLine(p, QPointF(centre.x() - w / 2, y), text, font, color);
        y += textHeight(font) + 8;
    };
    centred(kicker(), eyebrow, acc());
    centred(a.savedTime, time, ink());
    centred(monthCaption(), eyebrow, cap());
}

// A figure tile at `at`, `width` wide; with p null only measures. Returns its height.
double tile(QPainter* p, const StatsShareTile& t, QPointF at, double width, double height = 0) {
    constexpr double pad = 22;
    const double inner = width - 2 * pad;
    const QFont title = shrunk(F::shareEyebrow(), t.title, inner, 0.78);
    const double detailTop = textHeight(title) + 8 + textHeight(F::shareValue()) + 8;
    const double content = detailTop + wrappedText(nullptr, {}, t.detail, regular(F::shareEyebrow()), cap(), inner, 2);
    const double h = std::max({158.0, content + 2 * pad, height});
    if (!p) return h;
    panel(*p, QRectF(at, QSizeF(width, h)));
    double y = at.y() + pad;
    paintLine(*p, QPointF(at.x() + pad, y), t.title, title, t.accent);
    y += textHeight(title) + 8;
    paintLine(*p, QPointF(at.x() + pad, y), t.value, F::shareValue(), ink());
    wrappedText(p, QPointF(at.x() + pad, at.y() + pad + detailTop), t.detail, regular(F::shareEyebrow()), cap(), inner, 2);
    return h;
}

QString speedTitle() { return L(QStringLiteral("stats.share.speed.title"), QStringLiteral("МОЙ ТЕМП ПЕЧАТИ")); }
QString fasterTitle() { return L(QStringLiteral("stats.share.faster"), QStringLiteral("ГОЛОСОМ БЫСТРЕЕ")); }

double speedPanel(QPainter* p, const StatsShareSpeedPanel& s, QPointF at) {
    constexpr double pad = 24;
    const double column = textHeight(F::shareEyebrow()) + 7 + textHeight(F::shareValue());
    const double h = std::max(124.0, std::max(column, s.ratio ? 70.0 : 0.0));
    if (!p) return h;
    const QRectF r(at, QSizeF(kColumn, h));
    panel(*p, r);
    double y = r.center().y() - column / 2;
    paintLine(*p, QPointF(r.left() + pad, y), speedTitle(), F::shareEyebrow(), acc());
    // The speed and its unit share a baseline.
    const double valueTop = y + textHeight(F::shareEyebrow()) + 7;
    const double baseline = valueTop + QFontMetricsF(F::shareValue()).ascent();
    p->setFont(F::shareValue());
    p->setPen(ink());
    p->drawText(QPointF(r.left() + pad, baseline), s.speed);
    p->setFont(F::shareEyebrow());
    p->drawText(QPointF(r.left() + pad + QFontMetricsF(F::shareValue()).horizontalAdvance(s.speed) + 6, baseline),
                L(QStringLiteral("stats.share.speed.unit"), QStringLiteral("зн/мин")));
    if (s.ratio) {
        const double right = std::max(QFontMetricsF(F::shareEyebrow()).horizontalAdvance(fasterTitle()),
                                      QFontMetricsF(F::shareValue()).horizontalAdvance(*s.ratio));
        const double x = r.right() - pad - right;
        hairline(*p, QRectF(x - 22 - 1, r.center().y() - 35, 1, 70));
        paintLine(*p, QPointF(x, y), fasterTitle(), F::shareEyebrow(), cap());
        paintLine(*p, QPointF(x, valueTop), *s.ratio, F::shareValue(), ink());
    }
    return h;
}

// The figures column at `at`; with p null only measures. Returns its height.
double figures(QPainter* p, const StatsShareArtwork& a, QPointF at) {
    double y = at.y();
    const QFont eyebrow = tracked(F::shareEyebrow(), 1);
    if (p) paintLine(*p, QPointF(at.x(), y), L(QStringLiteral("stats.value.voice.eyebrow"), QStringLiteral("ГОЛОСОВОЙ ВВОД")),
                eyebrow, acc());
    y += textHeight(eyebrow) + 8;
    if (p) paintLine(*p, QPointF(at.x(), y), a.words, F::shareTime(), ink());
    y += textHeight(F::shareTime()) + 8;
    if (p) paintLine(*p, QPointF(at.x(), y), L(QStringLiteral("stats.share.words.voice"), QStringLiteral("слова голосом")),
                F::shareBrand(), ink());
    y += textHeight(F::shareBrand()) + 8;
    if (p) paintLine(*p, QPointF(at.x(), y), a.voiceDetail, regular(F::shareEyebrow()), cap());
    y += textHeight(F::shareEyebrow()) + 18;
    if (p) hairline(*p, QRectF(at.x(), y, kColumn, 1));
    y += 1;
    if (!a.tiles.empty()) {
        const double n = double(a.tiles.size());
        const double w = (kColumn - 16 * (n - 1)) / n;
        double h = 0;
        for (const StatsShareTile& t : a.tiles) h = std::max(h, tile(nullptr, t, {}, w));
        y += 18;
        double x = at.x();
        for (const StatsShareTile& t : a.tiles) {
            if (p) tile(p, t, QPointF(x, y), w, h);
            x += w + 16;
        }
        y += h;
    }
    if (a.speed) {
        y += 18;
        y += speedPanel(p, *a.speed, QPointF(at.x(), y));
    }
    return y - at.y();
}

QString productTitle() {
    return L(QStringLiteral("stats.share.product.title"), QStringLiteral("Ondrix помогает работать с текстом на Mac."));
}
QString productDetail() {
    return L(QStringLiteral("stats.share.product.detail"),
             QStringLiteral("Диктовка, правки, раскладка и быстрые ответы на письма и сообщения."));
}

// The vertical bands of the card: header, body between, footer.
struct Bands {
    double headerH, footerTop, bodyMid, left;
};
Bands bands() {
    constexpr double H = StatsShareArtwork::height;
    const double headerH = std::max(kOrb, std::max(textHeight(F::shareBrand()), textHeight(F::shareEyebrow())));
    const double footerH = 1 + 8 + textHeight(F::shareBrand()) + 8 + textHeight(regular(F::shareEyebrow()));
    const double footerTop = H - kFooterBottom - footerH;
    // The body row needs 1228 points, so it is centred on the card and its content starts at
    // 54, not at the 68 of header and footer.
    const double left = (StatsShareArtwork::width - (kRingFrame + kBodySpacing + kColumn)) / 2;
    return {headerH, footerTop, (kHeaderTop + headerH + footerTop) / 2, left};
}

}  // namespace

QRectF statsShareRingSquare() {
    const Bands b = bands();
    return {b.left + (kRingFrame - kRing) / 2, b.bodyMid - kRing / 2, kRing, kRing};
}

StatsShareArtwork statsShareArtwork(const MonthlyStatsSnapshot& snapshot, StatsSharePresenter::Options options) {
    const MonthlyStatsMonth& r = snapshot.record;
    StatsShareArtwork a;
    a.month = StatsFormat::month(snapshot.month);
    a.savedTime = savedCompact(r.savedSeconds());
    // The ring splits as the page's ring does; the layout arc always runs on to the end.
    const StatsRingFractions stops = statsRingFractions(r);
    a.voiceStop = stops.voiceEnd;
    a.correctionsStop = stops.correctionsEnd;
    a.correctionsArc = r.correctionsTotal() >= 1;
    a.layoutArc = r.layoutCorrections >= 1;
    a.words = StatsFormat::number(r.dictatedWords);
    a.voiceDetail = StatsSections::proofLine(r);
    if (a.correctionsArc)
        a.tiles.push_back({L(QStringLiteral("stats.share.corrections.title"), QStringLiteral("ПРАВКИ В ТЕКСТ")),
                           StatsFormat::number(r.correctionsTotal()),
                           L(QStringLiteral("stats.share.corrections.detail"), QStringLiteral("не пришлось вносить вручную")),
                           StatsPalette::corrections()});
    if (a.layoutArc)
        a.tiles.push_back({L(QStringLiteral("stats.share.layout.title"), QStringLiteral("РАСКЛАДКА")),
                           StatsFormat::number(r.layoutCorrections),
                           L(QStringLiteral("stats.share.layout.detail"), QStringLiteral("раз Ondrix исправила раскладку")),
                           StatsPalette::layout()});
    const std::optional<qint64> cpm = r.typingCharactersPerMinute();
    if (options.includeSpeed && cpm) {
        StatsShareSpeedPanel speed{StatsFormat::number(*cpm), std::nullopt};
        const std::optional<double> ratio = r.voiceToTypingMultiplier();
        if (StatsSections::showsTimesSign(ratio)) speed.ratio = statsShareRatioText(*ratio);
        a.speed = speed;
    }
    return a;
}

QString statsShareRatioText(double ratio) { return StatsSections::speedMultiplier(ratio) + QStringLiteral("×"); }

double statsShareCardScale(QSizeF offered) {
    const double s = std::min(offered.width() / StatsShareArtwork::width, offered.height() / StatsShareArtwork::height);
    return s > 0 ? s : 0;
}

void paintShareCard(QPainter& p, const StatsShareArtwork& a) {
    constexpr double W = StatsShareArtwork::width;
    constexpr double H = StatsShareArtwork::height;
    p.save();
    p.setClipRect(QRectF(0, 0, W, H), Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient background(QPointF(0, 0), QPointF(W, H));
    background.setColorAt(0, srgb(0.024, 0.063, 0.094));
    background.setColorAt(0.5, srgb(0.035, 0.125, 0.165));
    background.setColorAt(1, srgb(0.063, 0.141, 0.231));
    p.fillRect(QRectF(0, 0, W, H), background);
    QRadialGradient glow(QPointF(0.24 * W, 0.45 * H), 390);
    glow.setColorAt(0, fadedBy(acc(), 0.13));
    glow.setColorAt(1, Qt::transparent);
    p.fillRect(QRectF(0, 0, W, H), glow);

    const Bands b = bands();
    // Header: the orb and the brand on the left, the month on the right.
    const double headerMid = kHeaderTop + b.headerH / 2;
    paintOrb(p, QPointF(kMargin, headerMid - kOrb / 2));
    paintLine(p, QPointF(kMargin + kOrb + 14, headerMid - textHeight(F::shareBrand()) / 2),
         L(QStringLiteral("Ondrix"), QStringLiteral("Ondrix")), F::shareBrand(), ink());
    const double monthW = QFontMetricsF(F::shareEyebrow()).horizontalAdvance(a.month);
    paintLine(p, QPointF(W - kMargin - monthW, headerMid - textHeight(F::shareEyebrow()) / 2), a.month, F::shareEyebrow(),
         cap());

    hairline(p, QRectF(kMargin, b.footerTop, W - 2 * kMargin, 1));
    paintLine(p, QPointF(kMargin, b.footerTop + 9), productTitle(), F::shareBrand(), ink());
    paintLine(p, QPointF(kMargin, b.footerTop + 9 + textHeight(F::shareBrand()) + 8), productDetail(),
         regular(F::shareEyebrow()), cap());

    paintRing(p, a, statsShareRingSquare().center());
    const double column = figures(nullptr, a, {});
    figures(&p, a, QPointF(b.left + kRingFrame + kBodySpacing, b.bodyMid - column / 2));
    p.restore();
}

StatsShareCard::StatsShareCard(const MonthlyStatsSnapshot& snapshot, StatsSharePresenter::Options options,
                               QWidget* parent)
    : QWidget(parent), snapshot_(snapshot), artwork_(statsShareArtwork(snapshot, options)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void StatsShareCard::setOptions(StatsSharePresenter::Options options) {
    artwork_ = statsShareArtwork(snapshot_, options);
    update();
}

void StatsShareCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double s = scale();
    p.scale(s, s);
    paintShareCard(p, artwork_);
}

}  // namespace murmelo

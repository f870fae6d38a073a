#include "meetings/MeetingPill.h"

#include "ui/Symbols.h"
#include "ui/Water.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace murmelo {

MeetingPill::MeetingPill(const QString& title, const QString& symbol, const QString& trailing, const Look& look,
                         QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), trailing_(trailing), look_(look) {
    setText(title);
    setFont(F::sec());
    setCursor(Qt::PointingHandCursor);
    setProperty("symbol", symbol);
    setProperty("trailingSymbol", trailing);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

double MeetingPill::symbolSide(const QFont& font) { return std::round(QFontMetricsF(font).ascent() * 1.2); }

QPixmap MeetingPill::symbolPixmap(const QString& name, double side, const QColor& colour, double dpr) {
    QPixmap pixmap = QPixmap::fromImage(Symbols::image(name, side, colour, dpr));
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QSize MeetingPill::sizeHint() const {
    const QFontMetricsF fm(font());
    double w = PADDING_H * 2 + symbolSide(font()) + SPACING + fm.horizontalAdvance(text());
    if (!trailing_.isEmpty()) w += SPACING + symbolSide(F::small());
    const double h = PADDING_V * 2 + std::max(fm.height(), symbolSide(font()));
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void MeetingPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Disabled while work runs: still readable, plainly out of reach.
    if (!isEnabled()) p.setOpacity(0.45);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), RADIUS, RADIUS);
    p.setPen(QPen(look_.outline, 0.5));
    p.setBrush(look_.bg);
    p.drawPath(outline);

    const QFontMetricsF fm(font());
    const double side = symbolSide(font());
    const double mid = height() / 2.0;
    const double dpr = devicePixelRatioF();
    double x = PADDING_H;
    p.drawPixmap(QPointF(x, std::round(mid - side / 2)), symbolPixmap(symbol_, side, look_.fg, dpr));
    x += side + SPACING;
    p.setPen(look_.fg);
    p.setFont(font());
    p.drawText(QPointF(x, std::round(mid + (fm.ascent() - fm.descent()) / 2)), text());
    x += fm.horizontalAdvance(text()) + SPACING;
    if (!trailing_.isEmpty()) {
        const double small = symbolSide(F::small());
        p.setOpacity(p.opacity() * 0.7);
        p.drawPixmap(QPointF(x, std::round(mid - small / 2)), symbolPixmap(trailing_, small, look_.fg, dpr));
    }
}

}  // namespace murmelo

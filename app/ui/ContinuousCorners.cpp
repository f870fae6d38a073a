#include "ui/ContinuousCorners.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace murmelo::ContinuousCorners {

namespace {

// One corner as two cubic halves meeting on the diagonal, in the corner's own frame: the
// corner at the origin, `along` pointing along the edge the curve leaves, `across` along the
// edge it reaches. The first two control points lie on the edge, so the curvature starts at
// zero; the curve crosses the diagonal at right angles, so the halves join smoothly.
void corner(QPainterPath& p, QPointF origin, QPointF along, QPointF across, double r) {
    const auto at = [&](double a, double b) { return origin + along * a + across * b; };
    const double s = reach * r, m = 0.3 * r;
    p.lineTo(at(s, 0));
    p.cubicTo(at(1.0 * r, 0), at(2 * m, 0), at(m, m));
    p.cubicTo(at(0, 2 * m), at(0, 1.0 * r), at(0, s));
}

}  // namespace

QPainterPath path(const QRectF& rect, double radius) {
    QPainterPath p;
    const QRectF r = rect.normalized();
    const double limit = std::min(r.width(), r.height()) / 2 / reach;
    const double rad = std::min(radius, limit);
    if (!(rad > 0)) {
        p.addRect(r);
        return p;
    }
    const double s = reach * rad;
    // Clockwise on screen from the top edge, after the top-left corner.
    p.moveTo(r.left() + s, r.top());
    corner(p, r.topRight(), {-1, 0}, {0, 1}, rad);
    corner(p, r.bottomRight(), {0, -1}, {-1, 0}, rad);
    corner(p, r.bottomLeft(), {1, 0}, {0, -1}, rad);
    corner(p, r.topLeft(), {0, 1}, {1, 0}, rad);
    p.closeSubpath();
    return p;
}

QRectF strokeRect(const QRectF& rect, double width) {
    const double h = width / 2;
    return rect.adjusted(h, h, -h, -h);
}

void paint(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& line,
           double lineWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (fill.alpha() > 0) painter.fillPath(path(rect, radius), fill);
    if (line.alpha() > 0 && lineWidth > 0) {
        painter.setPen(QPen(line, lineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path(strokeRect(rect, lineWidth), std::max(0.0, radius - lineWidth / 2)));
    }
    painter.restore();
}

}  // namespace murmelo::ContinuousCorners

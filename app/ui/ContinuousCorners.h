#pragma once
#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace murmelo {

// Rounded rectangles with continuous corners: each corner starts curving about one and a half
// radii before the corner and its curvature grows from zero, so the edge never meets a
// circular arc with a visible kink. Settings controls, presence and onboarding views draw
// every rounded shape through here.
namespace ContinuousCorners {

// How far before the corner the curve begins, in radii.
inline constexpr double reach = 1.528;

// The rounded rectangle. A radius too large for the rectangle shrinks so that the two
// corners of the shorter side meet at its middle; 0 or less gives the plain rectangle.
QPainterPath path(const QRectF& rect, double radius);

// The rectangle whose outline, stroked `width` wide, lies inside `rect`: a 1-wide line on a
// whole-pixel edge then falls on the half pixel and stays sharp.
QRectF strokeRect(const QRectF& rect, double width = 1);

// Fills the shape and strokes its outline `lineWidth` wide inside it; a transparent colour
// draws nothing. The painter's state is kept.
void paint(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& line,
           double lineWidth = 1);

}  // namespace ContinuousCorners

}  // namespace murmelo

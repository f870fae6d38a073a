#pragma once
#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>
#include <functional>

class QPainter;

namespace murmelo {

// The program's one Gaussian blur for painted layers (halos, soft shadows, the orb logo's
// ring). A blur "radius" is the Gaussian's standard deviation in the image's own pixels; the
// kernel reaches three of them each way.
namespace Blur {
inline double sigma(double radius) { return radius; }
// The image blurred in premultiplied colour, same size and device pixel ratio: what lies
// outside counts as transparent, what spreads past the edge is cut off (leave a margin).
QImage blurred(const QImage& image, double radius);
// A one-colour layer blurred: only the coverage (the image's alpha) is blurred, a quarter of
// the work of a full colour blur, and the result is `color` at the blurred coverage, in
// premultiplied colour, same size and device pixel ratio. For shadows.
QImage blurredCoverage(const QImage& coverage, double radius, const QColor& color);
// The layer laid over its own shadow: the layer's alpha in `color`, moved by `offset` (in the
// image's logical units) and blurred by `radius` logical units. Same size: leave a margin.
QImage withShadow(const QImage& layer, const QColor& color, double radius, QPointF offset);
// A blurred layer drawn and blurred once per key, size, pixel ratio and radius, then kept:
// halos, glows and soft shadows are repainted at every frame of a breathing view but change
// only with their size and colour, which the caller puts into `key`. `draw` paints the sharp
// layer in logical units into a clear image of `logicalSize`; `radius` is in logical units.
// A wide blur leaves nothing that a coarser grid loses: such a layer is kept at a fraction of
// the screen's resolution (its device pixel ratio below `dpr`; a card's shadow in a
// sixty-fourth of the memory), and draw() brings it back to its logical size, smoothly.
// `softness` (logical units) says that the drawn layer itself has no finer detail than that,
// as a wide gradient has none, which lets a lightly blurred layer be kept coarser too.
QImage cached(const QString& key, QSize logicalSize, double dpr, double radius,
              const std::function<void(QPainter&)>& draw, double softness = 0);
// How many screen pixels one pixel of a cached layer of this blur and softness stands for.
int reduction(double dpr, double radius, double softness = 0);
// Draws a cached layer at its logical size with its top left at `topLeft`.
void draw(QPainter& p, QPointF topLeft, const QImage& layer);
// How many layers are kept; dropped by clearCache().
int cachedCount();
void clearCache();
}  // namespace Blur

}  // namespace murmelo

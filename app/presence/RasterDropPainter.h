#pragma once
#include "presence/DropMotion.h"

#include <QImage>
#include <QSize>
#include <QTransform>
#include <vector>

class QPainter;

namespace murmelo {

// The two drop designs drawn by the processor with the raster painter, for desktops whose
// OpenGL is itself drawn by the processor: there the shaders cost tens of milliseconds a frame
// and the driver's compiler some hundred megabytes of the process, where these take a few
// milliseconds and nothing that stays.
//
// The light follows the light shader's own sums (the eight beams and the wide one, the source's
// glow, the colour, the bloom's two blurs and the tone) on a grid of CELL_PT points, which the
// painter smooths up to the window; the motes are drawn at full size on top. The water drop is its silhouette from
// the shader's body and the voice's ripples, filled with the shader's light as gradients.
// Uniforms as the shaders take them; lengths in points, `scale` the device pixel ratio.
class RasterDropPainter {
public:
    static constexpr double CELL_PT = 3;

    // One frame onto a cleared (transparent) device of `pixels` device pixels.
    void paintLight(QPainter& painter, const SolarUniforms& u, bool cloud, QSize pixels);
    void paintWater(QPainter& painter, const DropUniforms& u, QSize pixels);
    // A frame into a new premultiplied image (tests and the benches).
    QImage light(const SolarUniforms& u, bool cloud, QSize pixels);
    QImage water(const DropUniforms& u, QSize pixels);

    // The water drop's screen transform: from the shader's source points (the drop hanging
    // from the top edge) to the window's points.
    static QTransform waterTransform(const DropUniforms& u);

private:
    void lightField(const SolarUniforms& u, bool cloud, QSizeF points);
    void motes(QPainter& painter, const SolarUniforms& u, QSizeF points);

    QImage field_;
    // The scene's colour and alpha per cell (four floats each, not premultiplied), and the
    // bloom's two blurs of it.
    std::vector<float> scene_, bloomA_, bloomB_;
};

}  // namespace murmelo

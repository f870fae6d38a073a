#pragma once
#include "onboarding/MagicMeshBuilder.h"
#include "onboarding/MagicRenderer.h"
#include "presence/DropMotion.h"
#include "presence/RasterDropPainter.h"

#include <QHash>
#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <optional>

namespace murmelo {

class MagicHUD;
class MagicScene;

// The overlay's card and skip button as images in their own points, top-left origin, at that
// pixel ratio: the same for both ways of drawing the scene.
struct MagicOverlayImages {
    static QImage card(const MagicHUD& hud, qreal ratio);
    static QImage skip(const MagicHUD& hud, qreal ratio);
};

// Everything one frame of the welcome scene needs, taken from the scene on the main thread so
// that the frame can be painted on another.
struct MagicRasterFrame {
    QSize pixels;
    MagicMeshBuilder solid;
    MagicMeshBuilder glow;
    MagicUniforms uniforms;
    float sceneWidth = 0;
    // The light reveal, when it shows: its field's uniforms, canvas and place in the frame
    // (pixels, top-left origin), and the opacity it is laid with.
    std::optional<SolarUniforms> light;
    QSize lightCanvas;
    QRect lightRect;
    float lightOpacity = 1;
    // The overlay, already painted at the frame's pixel ratio, and where it goes.
    QImage card, skip;
    QRect cardRect, skipRect;
    double cardOpacity = 0;

    // The scene as it stands now, with the overlay's images (made once by the caller).
    static MagicRasterFrame capture(const MagicScene& scene, const MagicHUD& hud, QSize pixels, const QImage& card,
                                    const QImage& skip);
};

// The welcome scene drawn by the processor with the raster painter, for desktops whose OpenGL
// is itself drawn by the processor (where the shaders would cost tens of milliseconds a frame
// and the driver's compiler a hundred megabytes that stay). It follows the shaders' sums where
// a painter can: the wand's lighting, grain and dissolving front are taken once per triangle
// (the triangles, far ones first, stand in for the depth buffer; back faces are left out), the
// glow's spots and flares are the shader's own shapes as images, its ribbons gradients across
// each segment, and the light reveal is the drop's raster light. The glow is laid over the
// wand rather than tested against its depth.
class MagicRasterPainter {
public:
    // The frame onto a cleared (transparent) image of its size; `drawn` gets the part of the
    // image that was painted on (nothing outside it).
    void paint(QImage& image, const MagicRasterFrame& frame, QRect* drawn = nullptr);
    QImage paint(const MagicRasterFrame& frame);

    // The wand's colour (straight, 0 ... 1) and coverage at one point of its surface, as the
    // shader shades it; coverage 0 where it is not revealed yet.
    static QColor shadeWand(const MagicVertex& at, const MagicUniforms& u);

private:
    const QImage& sprite(float mode, float r, float g, float b);

    QHash<quint64, QImage> sprites_;
    RasterDropPainter light_;
};

}  // namespace murmelo

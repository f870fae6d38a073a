#include "onboarding/MagicRasterPainter.h"

#include "onboarding/MagicAirRibbon.h"
#include "onboarding/MagicLightReveal.h"
#include "onboarding/MagicOnboarding.h"
#include "onboarding/MagicScene.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <vector>

namespace murmelo {

namespace {

QFont interFont(int pixels, QFont::Weight weight) {
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QImage blankImage(QSizeF size, qreal ratio) {
    QImage image((size * ratio).toSize(), QImage::Format_RGBA8888_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

float sstep(float a, float b, float x) {
    const float k = magicClamp((x - a) / (b - a), 0, 1);
    return k * k * (3 - 2 * k);
}
float fract(float x) { return x - std::floor(x); }
float mixf(float a, float b, float t) { return a + (b - a) * t; }
float3 mix3(float3 a, float3 b, float t) { return a + (b - a) * t; }
float3 mul(float3 a, float3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// The shader's material functions, in single precision as it has them.
float hammerHash(float3 p) {
    float3 q{fract(p.x * 0.1031f), fract(p.y * 0.1031f), fract(p.z * 0.1031f)};
    const float d = dot(q, float3{q.y + 33.33f, q.z + 33.33f, q.x + 33.33f});
    q = {q.x + d, q.y + d, q.z + d};
    return fract((q.x + q.y) * q.z);
}

float hammerNoise(float3 p) {
    const float3 i{std::floor(p.x), std::floor(p.y), std::floor(p.z)};
    const float3 f = p - i;
    const float3 w{f.x * f.x * (3 - 2 * f.x), f.y * f.y * (3 - 2 * f.y), f.z * f.z * (3 - 2 * f.z)};
    auto h = [&](float x, float y, float z) { return hammerHash(i + float3{x, y, z}); };
    const float x00 = mixf(h(0, 0, 0), h(1, 0, 0), w.x);
    const float x10 = mixf(h(0, 1, 0), h(1, 1, 0), w.x);
    const float x01 = mixf(h(0, 0, 1), h(1, 0, 1), w.x);
    const float x11 = mixf(h(0, 1, 1), h(1, 1, 1), w.x);
    return mixf(mixf(x00, x10, w.y), mixf(x01, x11, w.y), w.z);
}

float hammerFBM(float3 p) {
    return 0.57f * hammerNoise(p) + 0.28f * hammerNoise(p * 2.07f + float3{7.1f, 7.1f, 7.1f}) +
           0.15f * hammerNoise(p * 4.19f + float3{13.7f, 13.7f, 13.7f});
}

float3 hammerBRDF(float3 n, float3 v, float3 l, float3 base, float metallic, float roughness) {
    const float nl = std::max(dot(n, l), 0.0f);
    const float nv = std::max(dot(n, v), 0.001f);
    const float3 h = normalize(v + l);
    const float nh = std::max(dot(n, h), 0.0f);
    const float vh = std::max(dot(v, h), 0.0f);
    const float a = roughness * roughness;
    const float a2 = a * a;
    const float dd = nh * nh * (a2 - 1) + 1;
    const float D = a2 / (3.14159265f * dd * dd + 0.00001f);
    const float k = (roughness + 1) * (roughness + 1) / 8;
    const float G = (nv / (nv * (1 - k) + k)) * (nl / (nl * (1 - k) + k));
    const float3 F0 = mix3({0.04f, 0.04f, 0.04f}, base, metallic);
    const float fresnel = std::pow(1 - vh, 5.0f);
    const float3 F = F0 + (float3{1, 1, 1} - F0) * fresnel;
    const float3 diffuse = mul(float3{1, 1, 1} - F, base) * ((1 - metallic) / 3.14159265f);
    const float3 specular = F * (D * G / (4 * nv * std::max(nl, 0.001f)));
    return (diffuse + specular) * nl;
}

float3 hammerEnvironment(float3 r, float roughness) {
    float3 sky = mix3({0.035f, 0.042f, 0.05f}, {0.30f, 0.32f, 0.34f}, sstep(-0.3f, 0.9f, r.y));
    const float3 key = normalize({-0.7f, 0.9f, 0.65f});
    const float3 side = normalize({0.9f, 0.35f, 0.15f});
    sky = sky + float3{2.8f, 2.65f, 2.35f} * std::pow(std::max(dot(r, key), 0.0f), mixf(54, 5, roughness));
    sky = sky + float3{1.05f, 1.18f, 1.3f} * std::pow(std::max(dot(r, side), 0.0f), mixf(100, 13, roughness));
    return sky;
}

// The glow's shape at (u, v) of its quad, as the shader draws it for that mode.
float glowShape(float mode, float u, float v) {
    const float px = (u - 0.5f) * 2, py = (v - 0.5f) * 2;
    const float r2 = px * px + py * py;
    float shape = std::exp(-5 * r2);
    if (std::abs(mode - 12) < 0.2f) {
        const float core = std::exp(-20 * r2);
        const float rays = std::exp(-85 * std::abs(px * py)) * std::exp(-4.5f * r2);
        shape = magicClamp(core + 0.7f * rays, 0, 1);
    } else if (std::abs(mode - 11) < 0.2f) {
        const float across = (v - 0.5f) * 5.2f;
        shape = std::exp(-across * across) * sstep(0, 0.16f, u) * (1 - sstep(0.88f, 1.0f, u));
    }
    return shape * (1 - sstep(0.72f, 1.0f, std::max(std::abs(px), std::abs(py))));
}

}  // namespace

QImage MagicOverlayImages::card(const MagicHUD& hud, qreal ratio) {
    // A translucent dark fill (no blur behind it on this desktop) with a hairline border, the
    // title and the hint, in the card's own points.
    const QRectF card = hud.card();
    QImage image = blankImage(card.size(), ratio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0.5, 0.5, card.width() - 1, card.height() - 1);
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12), 1));
    p.setBrush(QColor::fromRgbF(0.055, 0.055, 0.055, 0.76));
    p.drawRoundedRect(box, 28, 28);
    // Frames of the model count from the card's bottom edge.
    auto topLeft = [&](const QRectF& r) { return QRectF(r.x(), card.height() - r.y() - r.height(), r.width(), r.height()); };
    QTextOption centred(Qt::AlignHCenter | Qt::AlignVCenter);
    centred.setWrapMode(QTextOption::WordWrap);
    p.setPen(Qt::white);
    p.setFont(interFont(35, QFont::Medium));
    p.drawText(topLeft(hud.titleFrame()), MagicCopy::title(), centred);
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.78));
    p.setFont(interFont(16, QFont::Normal));
    p.drawText(topLeft(hud.bodyFrame()), hud.bodyText(), centred);
    return image;
}

QImage MagicOverlayImages::skip(const MagicHUD& hud, qreal ratio) {
    const QRectF frame = hud.skipFrame();
    QImage image = blankImage(frame.size(), ratio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0.12, 0.12, 0.12, 0.96));
    p.drawRoundedRect(QRectF(QPointF(0, 0), frame.size()), 17, 17);
    p.setPen(Qt::white);
    p.setFont(interFont(14, QFont::Medium));
    p.drawText(QRectF(QPointF(0, 0), frame.size()), Qt::AlignCenter, MagicCopy::skip());
    return image;
}

MagicRasterFrame MagicRasterFrame::capture(const MagicScene& scene, const MagicHUD& hud, QSize pixels,
                                           const QImage& card, const QImage& skip) {
    MagicRasterFrame f;
    f.pixels = pixels;
    f.sceneWidth = scene.width;
    // The glow faces this frame's camera, as the GL renderer sets it.
    MagicAirRibbon::camera = {scene.width * 0.5f, MagicScene::height * 0.5f, MagicProjection::focalDistance};
    f.solid = scene.geometry();
    f.glow = scene.effects();
    f.uniforms = MagicRenderer::uniforms(scene);
    const double k = double(pixels.height()) / MagicScene::height;
    // Overlay frames count from the bottom in points; the image's rows from the top in pixels.
    const double ratio = pixels.height() / std::max(hud.size().height(), 1.0);
    auto fromBottom = [&](const QRectF& r) {
        return QRect(qRound(r.x() * ratio), qRound((hud.size().height() - r.y() - r.height()) * ratio),
                     qRound(r.width() * ratio), qRound(r.height() * ratio));
    };
    f.card = card;
    f.skip = skip;
    f.cardRect = fromBottom(hud.card());
    f.skipRect = fromBottom(hud.skipFrame());
    f.cardOpacity = hud.cardOpacity();

    const float t = scene.presenceTime();
    const float r = t < 0 ? 0.0f : MagicLightWelcome::reveal(t, scene.reducedMotion);
    if (r > 0) {
        const MagicLightCanvas canvas = MagicLightCanvas::forTarget(pixels.height(), MagicScene::height, scene.presenceScale);
        f.light = MagicLightReveal::uniforms(t, canvas, r, scene.reducedMotion);
        f.lightCanvas = canvas.size;
        const QRect up = MagicLightReveal::overlayViewport(scene, k);
        f.lightRect = QRect(up.x(), pixels.height() - up.y() - up.height(), up.width(), up.height());
        f.lightOpacity = scene.reducedMotion ? r : 1.0f;
    }
    return f;
}

QColor MagicRasterPainter::shadeWand(const MagicVertex& at, const MagicUniforms& u) {
    const float3 p = xyz(at.surface);
    const float material = at.surface.w;
    float3 n = normalize(xyz(at.normal));
    const float3 v = normalize(float3{u.viewport[0] * 0.5f, u.viewport[1] * 0.5f, 1900} - xyz(at.position));
    if (dot(n, v) < 0) n = -n;
    float metallic = 0, roughness = 0.36f;
    float3 base;
    if (material > 11.5f) {
        metallic = 0.82f;
        roughness = 0.25f;
        base = {0.43f, 0.27f, 0.095f};
    } else {
        const float grain = hammerFBM(mul(p, {1.5f, 0.016f, 1.5f}));
        base = mix3({0.033f, 0.013f, 0.009f}, {0.115f, 0.05f, 0.022f}, grain);
    }
    float3 colour = mul(hammerBRDF(n, v, normalize({-0.65f, 0.6f, 0.7f}), base, metallic, roughness), {5.0f, 4.3f, 3.4f});
    colour = colour + mul(hammerBRDF(n, v, normalize({0.8f, 0.4f, 0.2f}), base, metallic, roughness), {0.8f, 1.6f, 2.0f});
    const float3 r = n * (2 * dot(v, n)) - v;  // reflect(-v, n)
    colour = colour + base * 0.65f +
             mul(hammerEnvironment(r, roughness), mix3({0.04f, 0.04f, 0.04f}, base, metallic)) * 0.65f;
    colour = colour + float3{0.22f, 0.48f, 0.55f} *
                          (std::pow(std::max(dot(n, normalize({-0.5f, 1, 0.5f})), 0.0f), 3.0f) * u.magic[2] * 0.18f);
    // The dissolving front, from butt to tip.
    const float progress = u.magic[3];
    const float along = (p.y + 54) / 284;
    const float threshold = along * 0.80f + hammerNoise(p * 0.85f) * 0.20f;
    const float x = progress * 1.16f - 0.08f;
    const float reveal = sstep(threshold - 0.07f, threshold + 0.03f, x);
    const float edge = (1 - sstep(0, 0.08f, std::abs(threshold - x))) * (progress >= 0.999f ? 0.0f : 1.0f);
    colour = colour + float3{2.2f, 1.3f, 0.45f} * edge;
    if (reveal < 0.005f) return QColor(0, 0, 0, 0);
    auto tone = [](float c) { return std::pow(1 - std::exp(-std::max(c, 0.0f)), 1 / 2.2f); };
    return QColor::fromRgbF(tone(colour.x), tone(colour.y), tone(colour.z), magicClamp(reveal, 0, 1));
}

const QImage& MagicRasterPainter::sprite(float mode, float r, float g, float b) {
    auto byte = [](float c) { return quint64(std::lround(magicClamp(c, 0, 1) * 255)); };
    const quint64 key = (quint64(std::lround(mode)) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
    auto found = sprites_.find(key);
    if (found != sprites_.end()) return *found;
    // The flare's rays are thin: it gets more pixels than the soft spot.
    const int side = std::abs(mode - 12) < 0.2f ? 128 : 64;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const float a = glowShape(mode, (x + 0.5f) / side, (y + 0.5f) / side);
            row[x] = qRgba(int(byte(r * a)), int(byte(g * a)), int(byte(b * a)), int(byte(a)));
        }
    }
    return *sprites_.insert(key, image);
}

QImage MagicRasterPainter::paint(const MagicRasterFrame& frame) {
    QImage image(frame.pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    paint(image, frame);
    return image;
}

void MagicRasterPainter::paint(QImage& image, const MagicRasterFrame& frame, QRect* drawn) {
    QRectF touched;
    const QSize pixels = frame.pixels;
    const double k = double(pixels.height()) / MagicScene::height;
    const float2 viewport{frame.sceneWidth, MagicScene::height};
    auto project = [&](float4 p) {
        const float2 s = MagicProjection::screenPoint(xyz(p), viewport);
        return QPointF(s.x * k, (MagicScene::height - s.y) * k);
    };
    const QRectF bounds(QPointF(0, 0), QSizeF(pixels));
    QPainter painter(&image);

    // The wand: triangles facing the camera, far ones first, each shaded at its centre.
    const auto& solid = frame.solid.vertices;
    if (solid.size() >= 3) {
        struct Face {
            float depth;
            std::size_t first;
        };
        std::vector<Face> faces;
        faces.reserve(solid.size() / 3);
        const float3 camera{frame.sceneWidth * 0.5f, MagicScene::height * 0.5f, MagicProjection::focalDistance};
        for (std::size_t i = 0; i + 2 < solid.size(); i += 3) {
            const float3 a = xyz(solid[i].position), b = xyz(solid[i + 1].position), c = xyz(solid[i + 2].position);
            const float3 centre = (a + b + c) / 3;
            // The wand is closed and its normals point out: a face turned away is covered by one
            // turned towards the camera.
            const float3 n = xyz(solid[i].normal) + xyz(solid[i + 1].normal) + xyz(solid[i + 2].normal);
            if (dot(n, camera - centre) < 0) continue;
            faces.push_back({length(camera - centre), i});
        }
        std::sort(faces.begin(), faces.end(), [](const Face& l, const Face& r) { return l.depth > r.depth; });
        painter.setRenderHint(QPainter::Antialiasing);
        for (const Face& face : faces) {
            const MagicVertex* v = &solid[face.first];
            MagicVertex centre = v[0];
            centre.position = vec4((xyz(v[0].position) + xyz(v[1].position) + xyz(v[2].position)) / 3, 1);
            centre.normal = vec4(xyz(v[0].normal) + xyz(v[1].normal) + xyz(v[2].normal), 0);
            centre.surface = vec4((xyz(v[0].surface) + xyz(v[1].surface) + xyz(v[2].surface)) / 3, v[0].surface.w);
            const QColor colour = shadeWand(centre, frame.uniforms);
            if (colour.alpha() == 0) continue;
            const QPolygonF triangle{project(v[0].position), project(v[1].position), project(v[2].position)};
            // A hairline of the same colour closes the seams antialiasing leaves between faces.
            painter.setPen(colour.alpha() == 255 ? QPen(colour, 0.7) : QPen(Qt::NoPen));
            painter.setBrush(colour);
            painter.drawPolygon(triangle);
            touched |= triangle.boundingRect().adjusted(-1, -1, 1, 1);
        }
    }

    // The glow, six vertices a quad: spots and flares as the shader's shapes, ribbons as
    // gradients across each segment.
    const auto& glow = frame.glow.vertices;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i + 5 < glow.size(); i += 6) {
        const MagicVertex* q = &glow[i];
        const float mode = q[0].uv.z;
        const float4 colour = q[0].color;
        if (!(colour.w > 0.002f)) continue;
        if (std::abs(mode - 11) < 0.2f) {
            // left[i], left[i + 1], right[i + 1], left[i], right[i + 1], right[i].
            const QPointF l0 = project(q[0].position), l1 = project(q[1].position), r1 = project(q[2].position),
                          r0 = project(q[5].position);
            const QPolygonF segment{l0, l1, r1, r0};
            const QRectF box = segment.boundingRect();
            if (!box.intersects(bounds)) continue;
            const float u = 0.5f * (q[0].uv.x + q[1].uv.x);
            QLinearGradient across((l0 + l1) / 2, (r0 + r1) / 2);
            for (int s = 0; s <= 8; ++s) {
                const float v = float(s) / 8;
                const float a = magicClamp(colour.w * glowShape(11, u, v), 0, 1);
                across.setColorAt(v, QColor::fromRgbF(colour.x, colour.y, colour.z, a));
            }
            painter.setBrush(across);
            painter.drawPolygon(segment);
            touched |= box;
            continue;
        }
        // a, b, c, a, c, d: the square's corners.
        QRectF box;
        for (int c : {0, 1, 2, 5}) {
            const QPointF p = project(q[c].position);
            box = box.isNull() ? QRectF(p, QSizeF(0.01, 0.01)) : box.united(QRectF(p, QSizeF(0.01, 0.01)));
        }
        if (!box.intersects(bounds) || box.width() < 0.2) continue;
        painter.setOpacity(magicClamp(colour.w, 0, 1));
        painter.drawImage(box, sprite(mode, colour.x, colour.y, colour.z));
        touched |= box;
    }
    painter.setOpacity(1);

    // The light opening where the presence lives: the drop's own raster light.
    if (frame.light && !frame.lightCanvas.isEmpty() && !frame.lightRect.isEmpty()) {
        const QImage light = light_.light(*frame.light, false, frame.lightCanvas);
        painter.setOpacity(magicClamp(frame.lightOpacity, 0, 1));
        painter.drawImage(QRectF(frame.lightRect), light);
        painter.setOpacity(1);
        touched |= QRectF(frame.lightRect);
    }

    // The overlay: the card while it shows, the skip button always.
    if (frame.cardOpacity > 0 && !frame.card.isNull()) {
        painter.setOpacity(std::min(frame.cardOpacity, 1.0));
        painter.drawImage(QRectF(frame.cardRect), frame.card);
        painter.setOpacity(1);
        touched |= QRectF(frame.cardRect);
    }
    if (!frame.skip.isNull()) {
        painter.drawImage(QRectF(frame.skipRect), frame.skip);
        touched |= QRectF(frame.skipRect);
    }
    if (drawn) *drawn = touched.toAlignedRect().intersected(image.rect());
}

}  // namespace murmelo

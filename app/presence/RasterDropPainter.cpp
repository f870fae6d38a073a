#include "presence/RasterDropPainter.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QLinearGradient>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace murmelo {

namespace {

// ---- the light ----

constexpr float SOURCE_Y = 23.25f;

float sstep(float a, float b, float x) {
    const float k = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return k * k * (3.0f - 2.0f * k);
}
// e^x for x up to about 80, to a few parts in a hundred thousand, with what lies below e^-16
// (under a ten-millionth) taken as nothing: a light frame takes tens of thousands of them,
// which the library's exact ones (and its slow path of underflow) would make twice as long.
float smallExp(float x) {
    if (x < -16.0f) return 0.0f;
    const float y = x * 1.44269504f;
    const float whole = std::floor(y);
    const float f = y - whole;
    // 2^f on [0, 1) by its series.
    const float p =
        1.0f + f * (0.69314718f + f * (0.24022651f + f * (0.05550411f + f * (0.00961813f + f * 0.00133336f))));
    const int32_t bits = (int32_t(whole) + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return p * scale;
}

// x^0.92 on 0 ... 1, the composite's gamma, from a table.
float softGamma(float x) {
    static const auto table = [] {
        std::array<float, 1025> t{};
        for (size_t i = 0; i < t.size(); ++i) t[i] = std::pow(float(i) / 1024.0f, 0.92f);
        return t;
    }();
    const float at = std::clamp(x, 0.0f, 1.0f) * 1024.0f;
    const int i = std::min(int(at), 1023);
    return table[size_t(i)] + (table[size_t(i) + 1] - table[size_t(i)]) * (at - float(i));
}

float mixf(float a, float b, float t) { return a + (b - a) * t; }
float fract(float x) { return x - std::floor(x); }
float hashOf(float v) { return fract(std::sin(12.9898f * v + 78.233f) * 43758.5453f); }

float ease(float p) {
    p = std::clamp(p, 0.0f, 1.0f);
    if (p < 0.5f) return 4 * p * p * p;
    const float q = 2 - 2 * p;
    return 1 - q * q * q / 2;
}

float graceFalloff(float p) {
    p = std::clamp(p, 0.0f, 1.0f);
    if (p < 0.12f) return mixf(1.0f, 0.82f, sstep(0.0f, 0.12f, p));
    if (p < 0.66f) return mixf(0.82f, 0.19f, sstep(0.12f, 0.66f, p));
    if (p < 0.90f) return mixf(0.19f, 0.035f, sstep(0.66f, 0.90f, p));
    return mixf(0.035f, 0.0f, sstep(0.90f, 1.0f, p));
}

// The shader's eight rays.
constexpr float RAY_SOURCE_X[8] = {-6, -6, -6, -6, 6, 6, 6, 6};
constexpr float RAY_END_X[8] = {-171.0f, -113.25f, -63.0f, -20.25f, 22.5f, 68.25f, 119.25f, 175.5f};
constexpr float RAY_END_Y[8] = {184.5f, 207.0f, 225.0f, 243.0f, 236.25f, 220.5f, 202.5f, 180.0f};
constexpr float RAY_HALF_WIDTH[8] = {40.5f, 32.25f, 25.5f, 18.75f, 19.5f, 27.0f, 33.0f, 41.25f};
constexpr float RAY_BLUR[8] = {15.75f, 12.75f, 9.75f, 6.75f, 6.75f, 9.75f, 12.75f, 16.5f};
constexpr float RAY_ALPHA[8] = {0.17f, 0.22f, 0.30f, 0.39f, 0.38f, 0.29f, 0.21f, 0.15f};
constexpr float RAY_PHASE[8] = {0.4f, 1.6f, 2.5f, 3.2f, 1.0f, 2.1f, 3.8f, 2.9f};
constexpr float RAY_GOLD[8] = {1.10f, 0.94f, 0.70f, 0.36f, 0.38f, 0.70f, 0.96f, 1.12f};
constexpr float RAY_WHITE[8] = {0.08f, 0.24f, 0.82f, 1.58f, 1.52f, 0.78f, 0.22f, 0.07f};
constexpr float RAY_BODY_WHITE[8] = {0.0f, 0.0f, 0.12f, 0.52f, 0.49f, 0.11f, 0.0f, 0.0f};

// A beam with everything that depends only on the frame worked out once.
struct Beam {
    float sx, endX, len, width0, widthSpan, blur, strength;
    float weightEdge, weightGold, weightWhite, weightBodyWhite;
    bool inner;
};

Beam makeBeam(float sx, float ex, float ey, float hw, float bl, float a, float ph, float t, float spread, float motion) {
    Beam b{};
    const float sway = std::sin(0.72f * t + ph) * 13.5f * spread * motion;
    const float glint = 0.78f + 0.22f * std::sin(1.85f * t + 1.7f * ph) * motion;
    b.sx = sx;
    b.endX = ex * spread + sway;
    b.len = ey * (1.0f + 0.055f * std::sin(0.91f * t + ph) * motion);
    b.width0 = 2.35f;
    b.widthSpan = hw * (0.62f + 0.66f * spread) - 2.35f;
    b.blur = bl;
    b.strength = a * glint;
    return b;
}

// (edge, body, core) of a beam at a point relative to the source; false where it adds nothing.
bool beamAt(const Beam& b, float x, float y, float out[3]) {
    if (y < 0 || y > b.len || b.strength <= 0) return false;
    const float progress = std::clamp(y / std::max(b.len, 1.0f), 0.0f, 1.0f);
    const float centre = b.sx + (b.endX - b.sx) * progress;
    const float width = b.width0 + b.widthSpan * progress;
    const float d = std::abs(x - centre);
    const float wq = d / std::max(width + 0.62f * b.blur, 1.0f);
    // Past this the wide glow is below 1e-4 and the body and core are narrower still.
    if (wq > 3.0f) return false;
    const float wide = smallExp(-wq * wq);
    const float bodyEdge = std::max(width + 0.28f * b.blur, 1.4f);
    float body = std::max(1.0f - sstep(0.18f * bodyEdge, bodyEdge, d), 0.45f * wide);
    // Near the source the body narrows to a thread.
    if (progress < 0.22f) {
        const float nq = d / std::max(2.4f + 0.06f * b.blur, 1.0f);
        body = mixf(smallExp(-nq * nq), body, sstep(0.04f, 0.22f, progress));
    }
    const float cq = d / std::max(1.15f, 0.105f * width + 0.022f * b.blur);
    const float core = smallExp(-cq * cq);
    const float edge = std::max(wide - 0.76f * body, 0.0f);
    const float strength = graceFalloff(progress) * b.strength * mixf(0.18f, 1.0f, sstep(0.0f, 0.12f, progress));
    out[0] = 0.60f * edge * strength;
    out[1] = 0.92f * body * strength;
    out[2] = 0.30f * core * strength;
    return true;
}

float voiceOf(float level) { return std::pow(std::clamp(2.2f * level, 0.0f, 1.0f), 0.72f); }

// The field point of a window point (points, top-left origin), as the shader finds it.
QPointF fieldPoint(QPointF window, QSizeF size, float edgeSide) {
    const double px = window.x(), py = size.height() - window.y();
    if (std::abs(std::clamp(edgeSide, -1.0f, 1.0f)) < 0.5f) return {px - size.width() / 2, size.height() - py};
    const double inward = edgeSide > 0 ? px : size.width() - px;
    return {(py - inward) * M_SQRT1_2, SOURCE_Y + (inward + py) * M_SQRT1_2};
}

QPointF windowPoint(QPointF field, QSizeF size, float edgeSide) {
    if (std::abs(std::clamp(edgeSide, -1.0f, 1.0f)) < 0.5f) return {field.x() + size.width() / 2, field.y()};
    const double a = field.x() / M_SQRT1_2, b = (field.y() - SOURCE_Y) / M_SQRT1_2;
    const double up = (a + b) / 2, inward = (b - a) / 2;
    return {edgeSide > 0 ? inward : size.width() - inward, size.height() - up};
}

QPointF particlePoint(int i, float t, float rv, float vc, float motion) {
    const int ray = i % 8;
    const float fi = float(i);
    const float visible = sstep(0.0f, 1.0f, std::clamp(rv, 0.0f, 1.0f));
    const float entry = mixf(0.22f, 1.0f, visible);
    const float raySpread = mixf(0.30f, 1.0f, visible) * (1.0f + 0.12f * vc);
    const float seed = hashOf(fi + 31.0f);
    const float speed = 0.025f + 0.055f * hashOf(fi + 67.0f);
    const float depth = 0.08f + 0.84f * fract(seed + t * speed * motion);
    const float phase = RAY_PHASE[ray];
    const float sway = std::sin(0.72f * t + phase) * 13.5f * raySpread * motion;
    const float rayLength = RAY_END_Y[ray] * entry * (1.0f + 0.055f * std::sin(0.91f * t + phase) * motion);
    const float centre = mixf(RAY_SOURCE_X[ray], RAY_END_X[ray] * raySpread + sway, depth);
    const float width = mixf(2.35f, RAY_HALF_WIDTH[ray] * (0.62f + 0.66f * raySpread), depth);
    const float lateral = (2.0f * hashOf(fi + 907.0f) - 1.0f) * 0.62f * width;
    const float drift = std::sin(t * (0.66f + 0.31f * seed) + 1.31f * fi) * std::min(0.18f * width, 5.5f) * motion;
    return {centre + lateral + drift, SOURCE_Y + rayLength * depth};
}

QPointF successPoint(QPointF start, float seed, float progress) {
    const float t = ease(progress);
    const QPointF control(start.x() * (0.40f + 0.18f * hashOf(seed + 9.0f)), 30.0f + 64.0f * hashOf(seed + 31.0f));
    const QPointF end(5.0f * (2.0f * hashOf(seed + 63.0f) - 1.0f), 20.0f);
    const float s = 1 - t;
    return s * s * start + 2 * s * t * control + t * t * end;
}

struct Mote {
    QPointF head, tail;
    float radius = 0, trail = 0, weight = 0;
};

// Mote i (0 to 39) while listening or on its flight back, as the shader places it.
Mote moteOf(const SolarUniforms& u, int i, bool returning) {
    Mote m;
    const float fi = float(i);
    const float reveal = sstep(0.0f, 1.0f, std::clamp(u.reveal, 0.0f, 1.0f));
    const float voice = voiceOf(u.levelFast);
    const float returnPhase = std::clamp(u.returning, 0.0f, 1.0f);
    const float time = u.time * u.motion;
    const float motion = std::clamp(u.motion, 0.0f, 1.0f);
    const float sizeSeed = hashOf(fi + 103.0f);
    const float sparkleSeed = hashOf(fi + 149.0f);
    const float baseScale = 0.34f + 0.70f * sizeSeed * sizeSeed;
    if (!returning) {
        const float life = reveal * (1.0f - returnPhase);
        if (life <= 0.001f) return m;
        m.head = particlePoint(i, time, u.reveal, voice, motion);
        const QPointF previous = particlePoint(i, std::max(time - 0.045f, 0.0f), u.reveal, voice, motion);
        const QPointF d = m.head - previous;
        m.tail = std::hypot(d.x(), d.y()) >= 18.0 ? m.head : m.head + (previous - m.head) * 0.42;
        const float seed = fi + 311.0f;
        const float scale = baseScale * (0.82f + 0.76f * voice);
        const float twinkle = 0.54f + 0.26f * std::sin(3.2f * time + 2.41f * fi) * motion;
        m.radius = scale * (0.72f + 2.45f * hashOf(seed + 19.0f));
        m.trail = scale * (0.66f + 1.18f * hashOf(seed + 43.0f));
        m.weight = life * twinkle * (0.24f + voice * (0.34f + 0.15f * sparkleSeed));
        return m;
    }
    if (returnPhase <= 0.001f) return m;
    const float handoffVoice = voiceOf(u.recognitionVoice);
    const float handoffTime = std::max(time - u.recognitionTime * motion, 0.0f);
    const float delay = 0.16f * hashOf(fi + 701.0f);
    const float duration = 1.40f + 0.52f * hashOf(fi + 733.0f);
    const float progress = std::clamp((u.recognitionTime - delay) / duration, 0.0f, 1.0f);
    const QPointF start = particlePoint(i, handoffTime, u.recognitionReveal, handoffVoice, motion);
    const float flight = 17.0f * fi + 3.0f;
    m.head = successPoint(start, flight, progress);
    const float stepBack =
        (0.024f + 0.046f * hashOf(fi + 857.0f)) * (0.58f + 0.82f * std::sin(3.14159265f * progress));
    m.tail = successPoint(start, flight, std::max(progress - stepBack, 0.0f));
    const float shrink = mixf(1.0f, 0.10f, ease(sstep(0.12f, 1.0f, progress)));
    const float fade = 1.0f - sstep(0.78f, 1.0f, progress);
    const float seed = fi + 823.0f;
    const float scale = baseScale * (0.86f + 0.70f * handoffVoice) * shrink;
    m.radius = scale * (0.72f + 2.45f * hashOf(seed + 19.0f));
    m.trail = scale * (0.66f + 1.18f * hashOf(seed + 43.0f));
    m.weight = returnPhase * fade * (0.54f + 0.26f * std::sin(3.2f * handoffTime + 2.41f * fi) * motion) *
               (0.080f + handoffVoice * (0.26f + 0.12f * sparkleSeed));
    return m;
}

float luminance(float r, float g, float b) { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }

// ---- the water ----

constexpr float PXR = 0.0182f;
constexpr float SCALE = 150.0f / 104.0f;
constexpr float TOP = 1.3953f;
constexpr float YBAR = TOP - 32.0f * PXR;

QColor rgb(float r, float g, float b, float a = 1) {
    return QColor::fromRgbF(std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f), std::clamp(b, 0.0f, 1.0f),
                            std::clamp(a, 0.0f, 1.0f));
}

}  // namespace

void RasterDropPainter::lightField(const SolarUniforms& u, bool cloud, QSizeF points) {
    const int w = std::max(1, int(std::ceil(points.width() / CELL_PT)));
    const int h = std::max(1, int(std::ceil(points.height() / CELL_PT)));
    if (field_.size() != QSize(w, h)) field_ = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    field_.fill(Qt::transparent);
    scene_.assign(size_t(w) * size_t(h) * 4, 0.0f);

    const float reveal = sstep(0.0f, 1.0f, std::clamp(u.reveal, 0.0f, 1.0f));
    const float voice = voiceOf(u.levelFast);
    const float success = std::clamp(u.success, 0.0f, 1.0f);
    const float successProgress = std::clamp(u.successTime / 1.62f, 0.0f, 1.0f);
    const float successPull = ease(successProgress);
    const float returnPhase = std::clamp(u.returning, 0.0f, 1.0f);
    const float particleOnly = std::clamp(u.particleOnly, 0.0f, 1.0f);
    const float recognitionPull = returnPhase * sstep(0.04f, 0.92f, u.recognitionTime);
    const float recognitionExit = returnPhase * sstep(0.16f, 1.55f, u.recognitionTime);
    const float listeningFieldLife = reveal * (1.0f - 0.52f * recognitionPull) * (1.0f - 0.98f * recognitionExit);
    const float successRayLife = 0.52f * (1.0f - sstep(0.06f, 0.92f, successProgress));
    const float fieldLife =
        (1.0f - particleOnly) * mixf(listeningFieldLife, std::min(listeningFieldLife, successRayLife), success);
    const float time = u.time * u.motion;
    const float motion = std::clamp(u.motion, 0.0f, 1.0f);
    const float entry = mixf(mixf(0.22f, 1.0f, reveal), 1.0f, success);
    const float lengthScale =
        mixf(mixf(1.0f, 218.0f / 300.0f, recognitionPull), mixf(0.73f, 0.12f, successPull), success);
    const float spread = mixf(mixf(0.30f, 1.0f, reveal) * mixf(1.0f, 0.74f, recognitionPull) * (1.0f + 0.12f * voice),
                              mixf(0.74f, 0.24f, successPull), success);
    const float level = fieldLife * (0.88f + 0.20f * voice);

    Beam beams[9];
    beams[0] = makeBeam(0, 0, 243.0f * entry * lengthScale, 177.0f, 25.5f, 0.12f * level, 0.7f, time, spread, motion);
    beams[0].weightEdge = 0.34f;
    beams[0].weightGold = 0.82f;
    beams[0].weightWhite = 0.04f;
    beams[0].weightBodyWhite = 0;
    beams[0].inner = false;
    for (int i = 0; i < 8; ++i) {
        Beam& b = beams[i + 1];
        b = makeBeam(RAY_SOURCE_X[i], RAY_END_X[i], RAY_END_Y[i] * entry * lengthScale, RAY_HALF_WIDTH[i], RAY_BLUR[i],
                     RAY_ALPHA[i] * level, RAY_PHASE[i], time, spread, motion);
        b.weightEdge = 1;
        b.weightGold = RAY_GOLD[i];
        b.weightWhite = RAY_WHITE[i];
        b.weightBodyWhite = RAY_BODY_WHITE[i];
        b.inner = i >= 2 && i <= 5;
    }
    const float r = reveal * (1.0f - 0.98f * recognitionExit);
    const float sourceLife =
        (1.0f - particleOnly) * mixf(r, std::min(r, 1.0f - sstep(0.18f, 0.96f, successProgress)), success);
    if (level <= 0 && sourceLife <= 0) return;

    const float c = std::clamp(u.cloud, 0.0f, 1.0f);
    const float edgeColour[3] = {mixf(0.17f, 0.025f, c), mixf(0.064f, 0.105f, c), mixf(0.006f, 0.235f, c)};
    const float goldColour[3] = {mixf(1.00f, 0.48f, 0.82f * c), mixf(0.735f, 0.86f, 0.82f * c),
                                 mixf(0.36f, 1.00f, 0.82f * c)};
    const float whiteColour[3] = {mixf(1.00f, 0.965f, c), mixf(0.995f, 0.995f, c), mixf(0.94f, 1.00f, c)};
    const float saturation = cloud ? 1.08f : 1.03f;

    for (int j = 0; j < h; ++j) {
        float previousOptical = 0;
        for (int i = 0; i < w; ++i) {
            const QPointF f = fieldPoint(QPointF((i + 0.5) * CELL_PT, (j + 0.5) * CELL_PT), points, u.edgeSide);
            const float x = float(f.x()), y = float(f.y());
            const float ry = y - SOURCE_Y;
            float edge = 0, gold = 0, white = 0;
            if (level > 0) {
                float inner = 0, strongest = 0;
                for (const Beam& b : beams) {
                    float v[3];
                    if (!beamAt(b, x, ry, v)) continue;
                    edge += b.weightEdge * v[0];
                    gold += b.weightGold * v[1];
                    white += b.weightWhite * v[2] + b.weightBodyWhite * v[1];
                    if (b.inner) {
                        inner += v[1];
                        strongest = std::max(strongest, v[1]);
                    }
                }
                white += std::max(inner - 1.08f * strongest, 0.0f) * (0.86f + 1.10f * voice);
            }
            if (sourceLife > 0) {
                const float dist2 = x * x + ry * 1.04f * ry * 1.04f;
                const float goldGlow = smallExp(-dist2 / (47.0f * 47.0f)) * sourceLife * 0.12f;
                gold += goldGlow + smallExp(-dist2 / (126.0f * 126.0f)) * sourceLife * 0.052f;
                white += smallExp(-dist2 / (13.5f * 13.5f)) * sourceLife * 0.60f + 0.12f * goldGlow;
            }
            const float optical = edge + 0.72f * gold + 0.48f * white;
            // The shader's derivative is per device pixel; a cell is CELL_PT of them at scale 1.
            const float e = i == 0 ? 0 : (optical - previousOptical) / float(CELL_PT);
            previousOptical = optical;
            const float alphaEnergy = 1.58f * edge + 1.14f * gold + 1.58f * white;
            if (alphaEnergy <= 1e-5f) continue;
            const float alpha = std::clamp(1.0f - smallExp(-alphaEnergy), 0.0f, 0.78f);
            const float weight = std::max(1.52f * edge + gold + 1.24f * white, 0.0001f);
            float col[3];
            for (int k = 0; k < 3; ++k)
                col[k] = (edgeColour[k] * 1.52f * edge + goldColour[k] * gold + whiteColour[k] * 1.24f * white) / weight;
            if (c > 0) {
                const float amount = sstep(0.0008f, 0.028f, std::abs(e)) * c;
                const float side = sstep(-0.002f, 0.010f, e);
                const float wave = (0.78f + 0.22f * std::sin(1.70f * time + 0.018f * y + 0.011f * x)) *
                                   (0.075f + 0.045f * voice) * amount;
                col[0] += mixf(0.58f, 0.14f, side) * wave;
                col[1] += mixf(0.34f, 0.76f, side) * wave;
                col[2] += mixf(1.00f, 1.00f, side) * wave;
            }
            const float luminous = gold + 1.65f * white;
            const float boost = 0.82f + std::min(1.62f * luminous, 1.42f);
            float* cell = &scene_[(size_t(j) * size_t(w) + size_t(i)) * 4];
            for (int k = 0; k < 3; ++k) cell[k] = col[k] * boost;
            cell[3] = alpha;
        }
    }

    // The bloom: the scene blurred over about three points, gated to its bright parts, and
    // that blurred again over about ten; transparent black beyond the edges.
    auto blur = [w, h](const std::vector<float>& from, std::vector<float>& to, int reach, float threshold) {
        to.assign(from.size(), 0.0f);
        auto at = [&](int x, int y, int k) {
            return x < 0 || y < 0 || x >= w || y >= h ? 0.0f : from[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(k)];
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float sum[4];
                for (int k = 0; k < 4; ++k)
                    sum[k] = at(x, y, k) * 0.20f +
                             (at(x + reach, y, k) + at(x - reach, y, k) + at(x, y + reach, k) + at(x, y - reach, k)) * 0.12f +
                             (at(x + reach, y + reach, k) + at(x - reach, y - reach, k) + at(x + reach, y - reach, k) +
                              at(x - reach, y + reach, k)) *
                                 0.08f;
                const float gate = sstep(threshold, threshold + 0.22f, luminance(sum[0], sum[1], sum[2]));
                float* out = &to[(size_t(y) * size_t(w) + size_t(x)) * 4];
                for (int k = 0; k < 3; ++k) out[k] = sum[k] * mixf(0.18f, 1.0f, gate);
                out[3] = sum[3] * mixf(0.24f, 1.0f, gate);
            }
    };
    blur(scene_, bloomA_, 1, 0.08f);
    blur(bloomA_, bloomB_, 3, 0.0f);

    // The composite's tone: luminance compressed, a little more saturation, a soft gamma.
    for (int j = 0; j < h; ++j) {
        auto* line = reinterpret_cast<QRgb*>(field_.scanLine(j));
        for (int i = 0; i < w; ++i) {
            const size_t at = (size_t(j) * size_t(w) + size_t(i)) * 4;
            const float* base = &scene_[at];
            const float* glow = &bloomB_[at];
            const float alpha = std::clamp(base[3] + 0.36f * glow[3] * (1.0f - base[3]), 0.0f, 0.82f);
            if (alpha < 0.0005f) continue;
            float col[3];
            for (int k = 0; k < 3; ++k) col[k] = base[k] + glow[k] * 0.96f;
            const float l = std::max(luminance(col[0], col[1], col[2]), 0.0001f);
            const float mapped = (l * 1.08f) / (1.0f + 0.74f * l) / l;
            for (float& k : col) k *= mapped;
            const float grey = luminance(col[0], col[1], col[2]);
            uint8_t out[3];
            for (int k = 0; k < 3; ++k) {
                const float v = softGamma(grey + (col[k] - grey) * saturation);
                out[k] = uint8_t(std::lround(v * alpha * 255));
            }
            line[i] = qRgba(out[0], out[1], out[2], int(std::lround(alpha * 255)));
        }
    }
}

void RasterDropPainter::motes(QPainter& painter, const SolarUniforms& u, QSizeF points) {
    const float voice = voiceOf(u.levelFast);
    const float handoffVoice = voiceOf(u.recognitionVoice);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.setPen(Qt::NoPen);
    for (int k = 0; k < 80; ++k) {
        const bool returning = k >= 40;
        const Mote m = moteOf(u, k % 40, returning);
        if (m.weight <= 0) continue;
        // The spark's energy, as the scene adds it: white with a little gold.
        const float whiteShare = returning ? 0.76f + 0.22f * handoffVoice : 0.62f + 0.30f * voice;
        const float energy = m.weight * (1.58f * 0.36f + 1.14f * 0.30f + 1.58f * whiteShare);
        const float alpha = std::clamp(1.0f - std::exp(-0.86f * energy), 0.0f, 0.78f);
        const QPointF head = windowPoint(m.head, points, u.edgeSide);
        const QPointF tail = windowPoint(m.tail, points, u.edgeSide);
        const QColor warm = u.cloud > 0.5f ? rgb(0.62f, 0.88f, 1.0f) : rgb(1.0f, 0.74f, 0.38f);
        if (head != tail && m.trail > 0) {
            QColor wake = warm;
            wake.setAlphaF(std::clamp(0.24f / 0.86f * alpha, 0.0f, 1.0f));
            painter.setPen(QPen(wake, std::max(0.6, 1.4 * m.trail), Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(tail, head);
            painter.setPen(Qt::NoPen);
        }
        const double reach = std::max(2.75 * m.radius, 0.8);
        QRadialGradient glow(head, reach);
        const double body = std::clamp(m.radius / reach, 0.05, 0.95);
        glow.setColorAt(0, rgb(1, 0.96f, 0.86f, alpha));
        glow.setColorAt(body * 0.6, rgb(1, 0.88f, 0.66f, alpha * 0.75f));
        QColor halo = warm;
        halo.setAlphaF(alpha * 0.22f);
        glow.setColorAt(body, halo);
        glow.setColorAt(1, Qt::transparent);
        painter.setBrush(glow);
        painter.drawEllipse(head, reach, reach);
    }
    painter.restore();
}

void RasterDropPainter::paintLight(QPainter& painter, const SolarUniforms& u, bool cloud, QSize pixels) {
    const double ratio = std::max<double>(u.scale, 1.0);
    const QSizeF points(pixels.width() / ratio, pixels.height() / ratio);
    lightField(u, cloud, points);
    painter.save();
    painter.scale(ratio, ratio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QRectF(0, 0, field_.width() * CELL_PT, field_.height() * CELL_PT), field_);
    motes(painter, u, points);
    painter.restore();
}

QTransform RasterDropPainter::waterTransform(const DropUniforms& u) {
    // The shader's map from the window to the source: rotate, undo the content scale, mirror.
    const QTransform rotate(u.rotationCos, -u.rotationSin, u.rotationSin, u.rotationCos, 0, 0);
    const QTransform forward = rotate * QTransform::fromScale(1.0 / std::max(u.contentScaleX, 0.001f),
                                                              1.0 / std::max(u.contentScaleY, 0.001f)) *
                               QTransform::fromScale(u.mirrorX, 1);
    return QTransform::fromTranslate(-u.sourceAnchorX, -u.yTop) * forward.inverted() *
           QTransform::fromTranslate(u.outputAnchorX, u.outputAnchorY);
}

void RasterDropPainter::paintWater(QPainter& painter, const DropUniforms& u, QSize pixels) {
    if (pixels.isEmpty()) return;
    const float t = u.time;
    const float E = std::clamp(u.emerge, 0.0f, 1.2f);
    const float fill = sstep(0.0f, 0.85f, E);
    const float act = sstep(0.15f, 0.75f, E);
    const float over = std::max(E - 1.0f, 0.0f);
    // The body as the shader's dropBody has it (product pixels), then in source points.
    const float depth = mixf(5.0f / SCALE, 30.0f, sstep(0.10f, 1.0f, E)) + 20.0f * over;
    const float bodyRy = mixf(8.0f / SCALE, 34.0f, fill);
    const float rx = mixf(48.0f / SCALE, 52.0f, fill) * (1.0f - 0.42f * u.str) * SCALE;
    const float ryPt = bodyRy * (1.0f + 0.50f * u.str) * SCALE;
    float cx = u.sourceAnchorX + 1.4f * SCALE * u.lvF * act * std::sin(9.7f * t + 1.7f * std::sin(6.3f * t));
    float cy = u.yTop + (depth - bodyRy) * SCALE + 1.0f * SCALE * u.lvF * act * (0.5f + 0.5f * std::sin(11.3f * t));

    // The silhouette with the voice's ripples (the shader's displacements along the outline).
    const float wx0 = 0.30f * std::sin(0.7f * t), wy0 = -0.22f;
    const float wn = std::sqrt(wx0 * wx0 + wy0 * wy0 + 1.0f);
    const float env = u.lvF * act * (0.62f + 0.38f * std::sin(3.4f * t + 1.4f * std::sin(5.23f * t)));
    QPainterPath outline;
    constexpr int STEPS = 96;
    for (int k = 0; k <= STEPS; ++k) {
        const float a = float(k) / STEPS * 2.0f * float(M_PI);
        const float qx = std::cos(a), qy = std::sin(a);
        float push = 0.55f * act * u.lv *
                     (0.5f * std::sin(3.0f * qx + 3.9f * t) * std::sin(2.4f * qy - 3.1f * t) + 0.3f * std::sin(4.3f * t));
        push += 1.1f * u.lvF * act *
                (std::sin(2.6f * (2.6f * qx + 1.8f * qy) - 24.0f * t) + 0.6f * std::sin(2.2f * (-1.4f * qx + 2.2f * qy) + 17.0f * t));
        push += 2.3f * env * 0.675f * std::sin(7.0f * (qx * wx0 + qy * wy0) / wn - 26.0f * t);
        if (u.recog > 0.001f) push += 1.4f * u.recog * act * std::sin(5.0f * qy - 7.5f * t);
        // World y grows upward, the window's downward.
        const QPointF p(cx + (rx + push * SCALE) * qx, cy - (ryPt + push * SCALE) * qy);
        if (k == 0) outline.moveTo(p);
        else outline.lineTo(p);
    }
    outline.closeSubpath();

    const double ratio = std::max<double>(u.scale, 1.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(waterTransform(u) * QTransform::fromScale(ratio, ratio));
    painter.setPen(Qt::NoPen);

    const float c = std::clamp(u.cloud, 0.0f, 1.0f);
    const float K[3] = {mixf(1.00f, 0.38f, 0.86f * c), mixf(0.58f, 0.82f, 0.86f * c), mixf(0.20f, 1.00f, 0.86f * c)};
    const QRectF box(cx - rx, cy - ryPt, 2 * rx, 2 * ryPt);
    auto at = [&](float x, float y) { return QPointF(cx + x * rx, cy - y * ryPt); };
    const double big = std::max(rx, ryPt);

    // The water: the deep blue it shows of the scene, a little violet where the rim bends it.
    QRadialGradient body(at(-0.1f, 0.1f), big * 1.05);
    body.setColorAt(0, rgb(0.040f, 0.046f, 0.100f));
    body.setColorAt(0.7, rgb(0.018f, 0.022f, 0.058f));
    body.setColorAt(0.93, rgb(0.060f, 0.055f, 0.140f));
    body.setColorAt(1, rgb(0.160f, 0.130f, 0.280f));
    painter.setBrush(body);
    painter.drawPath(outline);
    // Everything else lies on the water, never beyond it: the outline's coverage stays the alpha.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);

    // A light of the surface at the outline's point (x, y) (of the radii), stretched along it.
    auto glint = [&](float x, float y, double radius, double stretch, const QGradientStops& stops) {
        const QPointF centre = at(x, y);
        // The outline's direction there, in the window's orientation.
        const double tangent = std::atan2(-ryPt * x, -rx * y) * 180 / M_PI;
        painter.save();
        painter.translate(centre);
        painter.rotate(tangent);
        painter.scale(stretch, 1);
        QRadialGradient g(QPointF(0, 0), radius);
        g.setStops(stops);
        painter.setBrush(g);
        painter.drawRect(QRectF(-radius, -radius, 2 * radius, 2 * radius));
        painter.restore();
    };
    const float shine = mixf(0.3f, 1.0f, fill);
    // The resting strip is all edge: it mirrors the pale sky above it.
    if (fill < 1) {
        QLinearGradient sky(at(0, 0.2f), at(0, -1));
        sky.setColorAt(0, rgb(0.78f, 0.74f, 0.84f, 0.75f * (1 - fill)));
        sky.setColorAt(0.8, rgb(0.50f, 0.45f, 0.62f, 0.45f * (1 - fill)));
        sky.setColorAt(1, rgb(K[0], K[1], K[2], 0.6f * (1 - fill)));
        painter.setBrush(sky);
        painter.drawRect(box);
    }
    // The warm glint low on the left, where the surface faces the warm light.
    glint(-0.70f, -0.50f, std::max(2.0, big * 0.11), 1.9,
          {{0, rgb(1, mixf(0.93f, 1.0f, c), mixf(0.72f, 1.0f, c), 0.95f * shine)},
           {0.35, rgb(K[0], K[1], K[2], 0.60f * shine)},
           {1, rgb(K[0], K[1], K[2], 0)}});
    // The white light low on the right, and a faint one high on the right.
    glint(0.47f, -0.78f, std::max(1.6, big * 0.09), 2.6,
          {{0, rgb(1, 1, 1, 0.95f * mixf(0.35f, 1.0f, fill))},
           {0.3, rgb(0.93f, 0.96f, 1.0f, 0.5f * mixf(0.35f, 1.0f, fill))},
           {1, rgb(0.93f, 0.96f, 1.0f, 0)}});
    glint(0.26f, 0.34f, std::max(1.6, big * 0.08), 1.4,
          {{0, rgb(1, 1, 1, 0.8f)}, {0.3, rgb(0.93f, 0.96f, 1.0f, 0.35f)}, {1, rgb(0.93f, 0.96f, 1.0f, 0)}});

    // Cloud work: violet to cyan at the rim.
    if (c > 0) {
        const float i = 0.5f + 0.5f * std::sin(t * (1.15f + 1.35f * u.lvF));
        QRadialGradient tint(at(0, 0), big);
        tint.setColorAt(0.6, rgb(0.5f, 0.5f, 1.0f, 0));
        tint.setColorAt(1, rgb(mixf(0.60f, 0.18f, i), mixf(0.36f, 0.72f, i), 1.0f, 0.45f * c));
        painter.setBrush(tint);
        painter.drawRect(box);
    }

    // Recognition: a warm spark rising through the water from under its lower edge.
    if (u.recog > 0.001f) {
        const float tt = fract(0.62f * u.recT);
        const float envelope = sstep(0.0f, 0.10f, tt) * u.recog;
        // From six product pixels under the resting body's bottom to six over the hanging line.
        const float bottom = u.yTop + (depth + 6.0f) * SCALE;
        const float top = u.yTop + (YBAR - (TOP - 26.0f * PXR)) / PXR * SCALE;
        const QPointF spark(cx + 6.0f * SCALE * std::sin(1.7f * t), mixf(bottom, top, tt));
        QRadialGradient g(spark, 9.0 * SCALE);
        g.setColorAt(0, rgb(K[0], K[1], K[2], 0.9f * envelope));
        g.setColorAt(1, rgb(K[0], K[1], K[2], 0));
        painter.setBrush(g);
        painter.drawRect(box);
    }

    // The thin line just inside the silhouette: pale, brighter below, warm low on the left.
    QLinearGradient rimColour(at(-1, -0.6f), at(1, 0.6f));
    const float rimStrength = 0.9f * mixf(0.2f, 1.0f, fill);
    rimColour.setColorAt(0, rgb(K[0], K[1], K[2], 0.8f * rimStrength));
    rimColour.setColorAt(0.35, rgb(0.88f, 0.90f, 0.95f, 0.7f * rimStrength));
    rimColour.setColorAt(1, rgb(0.88f, 0.90f, 0.95f, 0.3f * rimStrength));
    painter.strokePath(outline, QPen(QBrush(rimColour), 1.6));
    painter.restore();
}

QImage RasterDropPainter::light(const SolarUniforms& u, bool cloud, QSize pixels) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintLight(painter, u, cloud, pixels);
    return image;
}

QImage RasterDropPainter::water(const DropUniforms& u, QSize pixels) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintWater(painter, u, pixels);
    return image;
}

}  // namespace murmelo

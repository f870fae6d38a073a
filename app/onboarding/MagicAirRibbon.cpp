#include "onboarding/MagicAirRibbon.h"

#include <algorithm>
#include <cmath>

namespace murmelo {

float3 MagicAirRibbon::camera{720, 450, 1900};

std::vector<float3> MagicAirRibbon::smooth(const std::vector<float3>& points) {
    const std::size_t n = points.size();
    if (n < 2) return points;
    std::vector<float3> out;
    out.reserve(8 * (n - 1) + 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const float3 p0 = points[i == 0 ? 0 : i - 1];
        const float3 p1 = points[i];
        const float3 p2 = points[i + 1];
        const float3 p3 = points[std::min(i + 2, n - 1)];
        for (int j = 0; j < 8; ++j) {
            const float t = float(j) / 8;
            const float t2 = t * t;
            const float t3 = t2 * t;
            out.push_back(0.5f * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                                  (3 * p1 - p0 + p3 - 3 * p2) * t3));
        }
    }
    out.push_back(points.back());
    return out;
}

float3 MagicAirRibbon::side(const std::vector<float3>& points, std::size_t i) {
    const std::size_t n = points.size();
    const float3 tangent = points[std::min(i + 1, n - 1)] - points[i == 0 ? 0 : i - 1];
    const float3 view = camera - points[i];
    const float3 c = cross(tangent, view);
    if (lengthSquared(c) > 0.0001f) return normalize(c);
    return {1, 0, 0};
}

void MagicAirRibbon::strip(const std::vector<float3>& points, float halfWidth, float4 color, MagicMeshBuilder& into) {
    const std::size_t n = points.size();
    if (n < 2) return;
    std::vector<MagicVertex> left(n), right(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float f = float(i) / float(n - 1);
        const float taper = std::pow(std::max(std::sin(MAGIC_PI * f), 0.0f), 0.45f);
        const float3 offset = side(points, i) * (halfWidth * taper);
        left[i] = {vec4(points[i] - offset, 1), {0, 0, 1, 0}, {f, 0, 11, 0}, color, {}};
        right[i] = {vec4(points[i] + offset, 1), {0, 0, 1, 0}, {f, 1, 11, 0}, color, {}};
    }
    into.vertices.reserve(into.vertices.size() + 6 * (n - 1));
    for (std::size_t i = 0; i + 1 < n; ++i) {
        for (const MagicVertex& v : {left[i], left[i + 1], right[i + 1], left[i], right[i + 1], right[i]})
            into.vertices.push_back(v);
    }
}

void MagicAirRibbon::plume(const std::vector<float3>& points, float opacity, float phase, MagicMeshBuilder& into) {
    const std::size_t n = points.size();
    if (n < 2 || !(opacity > 0.001f)) return;
    strip(points, 44, {0.31f, 0.66f, 0.82f, opacity * 0.055f}, into);
    strip(points, 19, {1.0f, 0.70f, 0.32f, opacity * 0.08f}, into);
    strip(points, 3.4f, {1.0f, 0.96f, 0.78f, opacity * 0.09f}, into);
    for (const float s : {-1.0f, 1.0f}) {
        std::vector<float3> strand(n);
        for (std::size_t i = 0; i < n; ++i) {
            const float a = MAGIC_PI * float(i) / float(n - 1);
            const float f = std::sin(a);
            const float w = 0.45f * phase + 1.4f * a;
            const float t = 8 + 8 * std::sin(w);
            strand[i] = points[i] + side(points, i) * (s * t * f);
            strand[i].z += 15 * s * f * std::cos(w);
        }
        strip(strand, 4.5f, {0.53f, 0.84f, 1.0f, opacity * 0.05f}, into);
    }
}

void MagicAirRibbon::spot(float3 center, float radius, float4 color, float mode, MagicMeshBuilder& into) {
    const float3 n = normalize(camera - center);
    const float3 right = normalize(cross({0, 1, 0}, n));
    const float3 up = normalize(cross(n, right));
    const float3 r = right * radius;
    const float3 u = up * radius;
    into.quad(center - r - u, center + r - u, center + r + u, center - r + u, n, color, mode,
              {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.42f);
}

}  // namespace murmelo

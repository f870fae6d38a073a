#pragma once
#include "onboarding/MagicMeshBuilder.h"

#include <vector>

namespace murmelo {

// The camera-facing glow geometry of the welcome scene: smoothed trails drawn as tapered
// ribbons, the wand's plume and square billboards.
struct MagicAirRibbon {
    // The point the glow faces. The renderer sets it to its viewport's camera at the start of
    // every frame, before the meshes are built; this first value is a 1440 by 900 viewport's.
    static float3 camera;

    // Catmull-Rom with tension 0.5, 8 samples a segment, through every input point:
    // 8 × (n − 1) + 1 points; fewer than two points come back unchanged.
    static std::vector<float3> smooth(const std::vector<float3>& points);
    // The unit vector across the line at point i, as the camera sees it; (1, 0, 0) when the
    // line points at the camera.
    static float3 side(const std::vector<float3>& points, std::size_t i);
    // A ribbon whose width tapers to a point at both ends (shading mode 11).
    static void strip(const std::vector<float3>& points, float halfWidth, float4 color, MagicMeshBuilder& into);
    // The wand's glowing trail: three nested strips and two strands that wind with phase.
    static void plume(const std::vector<float3>& points, float opacity, float phase, MagicMeshBuilder& into);
    // A square of half-size radius facing the camera.
    static void spot(float3 center, float radius, float4 color, float mode, MagicMeshBuilder& into);
    static void spot(float3 center, float radius, float4 color, MagicMeshBuilder& into) {
        spot(center, radius, color, 10, into);
    }
};

}  // namespace murmelo

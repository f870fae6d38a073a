#pragma once
#include "onboarding/MagicMeshBuilder.h"

namespace murmelo {

// The wand: a surface of revolution along local +y, lathed once from six profiles (the
// body, three metal bands, the tip collar and the tip) and then only copied and posed.
struct MagicWandModel {
    static constexpr float3 tip{0, 230, 0};
    // Materials the shading tells apart by surface.w.
    static constexpr float BODY = 11;
    static constexpr float METAL = 12;

    // In local coordinates, built on first use and kept until release() (main thread only).
    static const MagicMeshBuilder& localMesh();
    // The end of a scene gives the lathed mesh back (a megabyte); a next scene lathes it again.
    static void release();
    // A copy with positions scaled and posed and normals turned by the pose; uv, colour and
    // surface keep the local values the shading reads.
    static MagicMeshBuilder mesh(const MagicPose& pose, float scale);
};

}  // namespace murmelo

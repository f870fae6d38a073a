#pragma once
#include "onboarding/MagicMath.h"

#include <cstddef>
#include <type_traits>
#include <vector>

namespace murmelo {

// One vertex as the scene's shaders read it: five float4 with no padding. Glow vertices
// carry (u, v, shading mode, roughness) in uv and zero in surface; wand vertices carry zero
// uv, white colour and (local x, y, z, material) in surface.
struct alignas(16) MagicVertex {
    float4 position;
    float4 normal;
    float4 uv;
    float4 color;
    float4 surface;
};
// The vertex buffer is copied to the GPU byte for byte, so the layout is an interface.
static_assert(sizeof(MagicVertex) == 80);
static_assert(alignof(MagicVertex) == 16);
static_assert(std::is_standard_layout_v<MagicVertex>);
static_assert(offsetof(MagicVertex, normal) == 16 && offsetof(MagicVertex, uv) == 32 &&
              offsetof(MagicVertex, color) == 48 && offsetof(MagicVertex, surface) == 64);

// A non-indexed triangle list that only grows; every three vertices form a triangle.
struct MagicMeshBuilder {
    std::vector<MagicVertex> vertices;

    // uvs: none, or one per corner. A list shorter than the corners is taken as none rather
    // than read past its end.
    void triangle(float3 a, float3 b, float3 c, float3 normal, float4 color, float mode,
                  const std::vector<float2>& uvs = {}, float roughness = 0.42f);
    // Two triangles (a, b, c) and (a, c, d); uvs none or four (fewer are taken as none).
    void quad(float3 a, float3 b, float3 c, float3 d, float3 normal, float4 color, float mode,
              const std::vector<float2>& uvs = {}, float roughness = 0.42f);
};

}  // namespace murmelo

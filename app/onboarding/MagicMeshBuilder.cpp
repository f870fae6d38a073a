#include "onboarding/MagicMeshBuilder.h"

namespace murmelo {

void MagicMeshBuilder::triangle(float3 a, float3 b, float3 c, float3 normal, float4 color, float mode,
                                const std::vector<float2>& uvs, float roughness) {
    const bool withUv = uvs.size() >= 3;
    const float3 corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        const float2 uv = withUv ? uvs[std::size_t(k)] : float2{};
        vertices.push_back({vec4(corners[k], 1), vec4(normal, 0), {uv.x, uv.y, mode, roughness}, color, {}});
    }
}

void MagicMeshBuilder::quad(float3 a, float3 b, float3 c, float3 d, float3 normal, float4 color, float mode,
                            const std::vector<float2>& uvs, float roughness) {
    if (uvs.size() < 4) {
        triangle(a, b, c, normal, color, mode, {}, roughness);
        triangle(a, c, d, normal, color, mode, {}, roughness);
        return;
    }
    triangle(a, b, c, normal, color, mode, {uvs[0], uvs[1], uvs[2]}, roughness);
    triangle(a, c, d, normal, color, mode, {uvs[0], uvs[2], uvs[3]}, roughness);
}

}  // namespace murmelo

#include "onboarding/MagicMath.h"

namespace murmelo {

float4 magicQuaternionProduct(float4 a, float4 b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

float3 MagicPose::rotate(float3 p) const {
    const float4 conjugate{-rotation.x, -rotation.y, -rotation.z, rotation.w};
    return xyz(magicQuaternionProduct(magicQuaternionProduct(rotation, vec4(p, 0)), conjugate));
}

float3 MagicPose::point(float3 p) const { return rotate(p) + position; }

float2 MagicProjection::screenPoint(float3 p, float2 viewport) {
    const float2 half = viewport * 0.5f;
    const float d = 1 - p.z / focalDistance;
    const float2 offset = float2{p.x, p.y} - half;
    return half + float2{offset.x / d, offset.y / d};
}

}  // namespace murmelo

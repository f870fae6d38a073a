#pragma once
#include <cmath>
#include <cstdint>

// The welcome scene's small vector types and numeric helpers: plain single-precision C++,
// laid out as the shaders read them, with no Qt types.
namespace murmelo {

struct float2 {
    float x = 0, y = 0;
};
struct float3 {
    float x = 0, y = 0, z = 0;
};
struct float4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// The single-precision pi of the scene's arithmetic (rounded down, as the scene was tuned).
inline constexpr float MAGIC_PI = 3.1415925f;

inline float2 operator+(float2 a, float2 b) { return {a.x + b.x, a.y + b.y}; }
inline float2 operator-(float2 a, float2 b) { return {a.x - b.x, a.y - b.y}; }
inline float2 operator*(float2 a, float s) { return {a.x * s, a.y * s}; }
inline float2 operator*(float2 a, float2 b) { return {a.x * b.x, a.y * b.y}; }
inline float2 operator/(float2 a, float2 b) { return {a.x / b.x, a.y / b.y}; }
inline bool operator==(float2 a, float2 b) { return a.x == b.x && a.y == b.y; }

inline float3 operator+(float3 a, float3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline float3 operator-(float3 a, float3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline float3 operator-(float3 a) { return {-a.x, -a.y, -a.z}; }
inline float3 operator*(float3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float3 operator*(float s, float3 a) { return a * s; }
inline float3 operator/(float3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline bool operator==(float3 a, float3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

inline bool operator==(float4 a, float4 b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

inline float dot(float3 a, float3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float3 cross(float3 a, float3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float lengthSquared(float3 a) { return dot(a, a); }
inline float length(float3 a) { return std::sqrt(dot(a, a)); }
inline float length(float2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }
inline float3 normalize(float3 a) { return a / length(a); }

inline float4 vec4(float3 a, float w) { return {a.x, a.y, a.z, w}; }
inline float3 xyz(float4 a) { return {a.x, a.y, a.z}; }

// min(max(x, lower), upper); a NaN value gives lower, so a bad input never spreads.
inline float magicClamp(float x, float lower, float upper) {
    if (std::isnan(x)) return lower;
    return x < lower ? lower : (x > upper ? upper : x);
}

// Smoothstep of the argument clamped to [0, 1].
inline float magicEase(float x) {
    x = magicClamp(x, 0, 1);
    return x * x * (3 - 2 * x);
}

// A 64-bit linear congruential generator (Knuth's MMIX constants): the scene's sparks depend
// only on its seed, so two runs with the same input draw the same picture.
struct MagicSeededRandom {
    std::uint64_t state = 0;

    // A multiple of 2^-24 in [0, 1): the top 24 bits of the next state.
    float unit() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return float(state >> 40) / 16777216.0f;
    }
    float signedUnit() { return 2 * unit() - 1; }
};

// A rigid placement: rotation (a unit quaternion, vector part x, y, z and real part w), then
// translation.
struct MagicPose {
    float3 position;
    float4 rotation{0, 0, 0, 1};

    float3 point(float3 p) const;
    // The direction p turned by the rotation alone.
    float3 rotate(float3 p) const;
};

// Quaternion product a · b (b is applied first).
float4 magicQuaternionProduct(float4 a, float4 b);

// The perspective of the scene: the camera at (width / 2, height / 2, focalDistance) looking
// down -z, so that the scene's rectangle at z = 0 fills the view.
struct MagicProjection {
    static constexpr float focalDistance = 1900;
    static float2 screenPoint(float3 p, float2 viewport);
};

}  // namespace murmelo

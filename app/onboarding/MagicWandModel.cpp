#include "onboarding/MagicWandModel.h"

#include <cmath>
#include <optional>
#include <utility>

namespace murmelo {
namespace {

using Profile = std::vector<std::pair<float, float>>;  // (y, radius)

constexpr int SEGMENTS = 64;

void pushLathe(std::vector<MagicVertex>& out, float3 p, float3 normal, float material) {
    out.push_back({vec4(p, 1), vec4(normal, 0), {}, {1, 1, 1, 1}, vec4(p, material)});
}

void disc(std::vector<MagicVertex>& out, float y, float r, float3 normal, float material) {
    for (int k = 0; k < SEGMENTS; ++k) {
        const float a0 = 2 * MAGIC_PI * float(k) / SEGMENTS;
        const float a1 = 2 * MAGIC_PI * float(k + 1) / SEGMENTS;
        pushLathe(out, {0, y, 0}, normal, material);
        pushLathe(out, {r * std::cos(a0), y, r * std::sin(a0)}, normal, material);
        pushLathe(out, {r * std::cos(a1), y, r * std::sin(a1)}, normal, material);
    }
}

void lathe(std::vector<MagicVertex>& out, const Profile& profile, float material) {
    for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
        const auto [y0, r0] = profile[i];
        const auto [y1, r1] = profile[i + 1];
        const float slope = -(r1 - r0) / (y1 - y0);
        for (int k = 0; k < SEGMENTS; ++k) {
            const float a0 = 2 * MAGIC_PI * float(k) / SEGMENTS;
            const float a1 = 2 * MAGIC_PI * float(k + 1) / SEGMENTS;
            const float3 n0 = normalize({std::cos(a0), slope, std::sin(a0)});
            const float3 n1 = normalize({std::cos(a1), slope, std::sin(a1)});
            const float3 a{r0 * std::cos(a0), y0, r0 * std::sin(a0)};
            const float3 b{r0 * std::cos(a1), y0, r0 * std::sin(a1)};
            const float3 c{r1 * std::cos(a1), y1, r1 * std::sin(a1)};
            const float3 d{r1 * std::cos(a0), y1, r1 * std::sin(a0)};
            pushLathe(out, a, n0, material);
            pushLathe(out, b, n1, material);
            pushLathe(out, c, n1, material);
            pushLathe(out, a, n0, material);
            pushLathe(out, c, n1, material);
            pushLathe(out, d, n0, material);
        }
    }
    if (profile.front().second > 0.01f) disc(out, profile.front().first, profile.front().second, {0, -1, 0}, material);
    if (profile.back().second > 0.01f) disc(out, profile.back().first, profile.back().second, {0, 1, 0}, material);
}

MagicMeshBuilder makeMesh() {
    const std::pair<Profile, float> parts[] = {
        {{{-54, 0.6f}, {-52, 6.5f}, {-46, 9.0f}, {-28, 9.4f}, {0, 8.9f}, {25, 8.3f}, {44, 7.4f}, {62, 6.4f},
          {100, 5.1f}, {145, 3.9f}, {190, 2.7f}, {218, 2.0f}},
         MagicWandModel::BODY},
        {{{-50, 6.6f}, {-49, 8.2f}, {-45, 9.7f}, {-39, 9.8f}, {-38, 9.1f}}, MagicWandModel::METAL},
        {{{35, 7.9f}, {37, 9.0f}, {43, 9.0f}, {46, 7.5f}}, MagicWandModel::METAL},
        {{{53, 6.9f}, {54, 7.8f}, {56, 7.8f}, {57, 6.7f}}, MagicWandModel::METAL},
        {{{210, 2.4f}, {212, 3.1f}, {218, 3.1f}, {221, 2.4f}}, MagicWandModel::METAL},
        {{{219, 1.9f}, {225, 1.7f}, {228, 1.5f}, {229, 1.1f}, {229.7f, 0.5f}, {230, 0.0f}}, MagicWandModel::BODY},
    };
    MagicMeshBuilder mesh;
    mesh.vertices.reserve(13248);
    for (const auto& [profile, material] : parts) lathe(mesh.vertices, profile, material);
    return mesh;
}

std::optional<MagicMeshBuilder>& lathed() {
    static std::optional<MagicMeshBuilder> mesh;
    return mesh;
}

}  // namespace

const MagicMeshBuilder& MagicWandModel::localMesh() {
    std::optional<MagicMeshBuilder>& mesh = lathed();
    if (!mesh) mesh = makeMesh();
    return *mesh;
}

void MagicWandModel::release() { lathed().reset(); }

MagicMeshBuilder MagicWandModel::mesh(const MagicPose& pose, float scale) {
    // The rotation as a matrix, once: the same turn as the quaternion for every vertex.
    const float3 ex = pose.rotate({1, 0, 0});
    const float3 ey = pose.rotate({0, 1, 0});
    const float3 ez = pose.rotate({0, 0, 1});
    const auto turn = [&](float3 p) { return ex * p.x + ey * p.y + ez * p.z; };
    MagicMeshBuilder posed = localMesh();
    for (MagicVertex& v : posed.vertices) {
        v.position = vec4(turn(xyz(v.position) * scale) + pose.position, 1);
        v.normal = vec4(turn(xyz(v.normal)), 0);
    }
    return posed;
}

}  // namespace murmelo

#include "onboarding/MagicAirRibbon.h"
#include "onboarding/MagicMath.h"
#include "onboarding/MagicMeshBuilder.h"
#include "onboarding/MagicWandModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace murmelo {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

void expectNear(float3 a, float3 b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// The glow faces the camera; the renderer moves it every frame, so each test starts from
// the default one.
class MagicGeometryTest : public ::testing::Test {
protected:
    void SetUp() override { MagicAirRibbon::camera = {720, 450, 1900}; }
    void TearDown() override { MagicAirRibbon::camera = {720, 450, 1900}; }
};

TEST(MagicSeededRandomTest, StepsTheMmixGeneratorAndTakesItsTop24Bits) {
    MagicSeededRandom random{0};
    EXPECT_EQ(random.unit(), 1312123.0f / 16777216.0f);
    EXPECT_EQ(random.state, 1442695040888963407ULL);
    MagicSeededRandom again{0};
    EXPECT_EQ(again.signedUnit(), 2 * (1312123.0f / 16777216.0f) - 1);
    // Every value is a multiple of 2^-24 in [0, 1).
    MagicSeededRandom scene{91753};
    for (int i = 0; i < 1000; ++i) {
        const float u = scene.unit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        ASSERT_EQ(u * 16777216.0f, std::floor(u * 16777216.0f));
    }
}

TEST(MagicMathTest, ClampAndEaseSendNaNToTheLowerEnd) {
    struct Row { float x, lower, upper, clamped; };
    for (const Row& r : {Row{NaN, 2, 5, 2}, Row{7, 2, 5, 5}, Row{-1, 0, 1, 0}, Row{0.25f, 0, 1, 0.25f}})
        EXPECT_EQ(magicClamp(r.x, r.lower, r.upper), r.clamped) << r.x;
    struct Ease { float x, eased; };
    for (const Ease& r : {Ease{-1, 0}, Ease{NaN, 0}, Ease{0.5f, 0.5f}, Ease{2, 1}, Ease{0.25f, 0.15625f}})
        EXPECT_EQ(magicEase(r.x), r.eased) << r.x;
}

TEST(MagicMathTest, PoseRotatesThenMovesAndProjectionScalesAboutTheCentre) {
    const float half = std::sqrt(0.5f);
    const MagicPose quarterTurnAboutZ{{10, 20, 30}, {0, 0, half, half}};
    expectNear(quarterTurnAboutZ.point({1, 0, 0}), {10, 21, 30});
    expectNear(MagicPose{{1, 2, 3}}.point({4, 5, 6}), {5, 7, 9});

    const float2 viewport{1440, 900};
    struct Row { float3 p; float2 screen; };
    for (const Row& r : {Row{{100, 200, 0}, {100, 200}},
                         // halfway to the camera, twice as far from the centre
                         Row{{820, 500, 950}, {920, 550}},
                         // behind the screen plane, towards the centre
                         Row{{820, 450, -1900}, {770, 450}}}) {
        const float2 s = MagicProjection::screenPoint(r.p, viewport);
        EXPECT_NEAR(s.x, r.screen.x, 1e-3f);
        EXPECT_NEAR(s.y, r.screen.y, 1e-3f);
    }
}

TEST(MagicMeshBuilderTest, TrianglesAndQuadsCarryTheirUvsOrNone) {
    const float3 a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0};
    const float4 colour{0.1f, 0.2f, 0.3f, 0.4f};
    struct Row {
        const char* name;
        bool quad;
        std::vector<float2> uvs;
        std::vector<float2> expected;  // per vertex
    };
    const float2 z{0, 0};
    const std::vector<Row> rows{
        {"triangle without uvs", false, {}, {z, z, z}},
        {"triangle with its three", false, {{1, 2}, {3, 4}, {5, 6}}, {{1, 2}, {3, 4}, {5, 6}}},
        // Short lists are taken as none instead of being read past their end.
        {"triangle with two", false, {{1, 2}, {3, 4}}, {z, z, z}},
        {"triangle with one", false, {{1, 2}}, {z, z, z}},
        {"quad without uvs", true, {}, {z, z, z, z, z, z}},
        {"quad with its four", true, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}}},
        {"quad with three", true, {{7, 7}, {8, 8}, {9, 9}}, {z, z, z, z, z, z}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MagicMeshBuilder mesh;
        if (r.quad)
            mesh.quad(a, b, c, d, {0, 0, 1}, colour, 12, r.uvs, 0.3f);
        else
            mesh.triangle(a, b, c, {0, 0, 1}, colour, 12, r.uvs, 0.3f);
        ASSERT_EQ(mesh.vertices.size(), r.expected.size());
        const std::vector<float3> corners = r.quad ? std::vector<float3>{a, b, c, a, c, d} : std::vector<float3>{a, b, c};
        for (std::size_t k = 0; k < r.expected.size(); ++k) {
            const MagicVertex& v = mesh.vertices[k];
            EXPECT_EQ(v.position, vec4(corners[k], 1));
            EXPECT_EQ(v.normal, (float4{0, 0, 1, 0}));
            EXPECT_EQ(v.uv, (float4{r.expected[k].x, r.expected[k].y, 12, 0.3f})) << k;
            EXPECT_EQ(v.color, colour);
            EXPECT_EQ(v.surface, float4{});
        }
    }
}

TEST_F(MagicGeometryTest, SmoothingPassesThroughEveryPointWithEightSamplesASegment) {
    EXPECT_EQ(MagicAirRibbon::smooth({}).size(), 0u);
    const std::vector<float3> one{{3, 4, 5}};
    EXPECT_EQ(MagicAirRibbon::smooth(one).size(), 1u);
    EXPECT_EQ(MagicAirRibbon::smooth(one)[0], (float3{3, 4, 5}));

    const auto two = MagicAirRibbon::smooth({{0, 0, 0}, {80, 40, 0}});
    ASSERT_EQ(two.size(), 9u);
    for (const float3& p : two) {
        EXPECT_NEAR(p.y, p.x / 2, 1e-4f);  // on the segment
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, 80);
    }

    const std::vector<float3> zigzag{{0, 0, 0}, {10, 30, 5}, {40, -10, 0}, {70, 20, -5}};
    const auto smooth = MagicAirRibbon::smooth(zigzag);
    ASSERT_EQ(smooth.size(), 25u);
    for (std::size_t i = 0; i < zigzag.size(); ++i) expectNear(smooth[8 * i], zigzag[i]);
}

TEST_F(MagicGeometryTest, SideIsAcrossTheLineAsTheCameraSeesIt) {
    const std::vector<float3> line{{600, 450, 0}, {700, 450, 0}, {800, 450, 0}};
    const float3 s = MagicAirRibbon::side(line, 1);
    EXPECT_NEAR(length(s), 1, 1e-5f);
    EXPECT_NEAR(dot(s, {1, 0, 0}), 0, 1e-5f);  // across the tangent
    EXPECT_NEAR(dot(s, normalize(MagicAirRibbon::camera - line[1])), 0, 1e-5f);  // across the view
    // A line pointing straight at the camera has no side of its own.
    const std::vector<float3> towards{{720, 450, 0}, {720, 450, 100}};
    EXPECT_EQ(MagicAirRibbon::side(towards, 0), (float3{1, 0, 0}));
}

TEST_F(MagicGeometryTest, StripTapersToPointsWithSixVerticesASegment) {
    for (std::size_t n : {0u, 1u}) {
        MagicMeshBuilder mesh;
        MagicAirRibbon::strip(std::vector<float3>(n, float3{1, 2, 3}), 10, {1, 1, 1, 1}, mesh);
        EXPECT_TRUE(mesh.vertices.empty()) << n;
    }
    MagicMeshBuilder two;
    MagicAirRibbon::strip({{600, 450, 0}, {700, 450, 0}}, 10, {1, 0.5f, 0.25f, 1}, two);
    ASSERT_EQ(two.vertices.size(), 6u);
    // Order L0 L1 R1 L0 R1 R0; the first point has no width.
    EXPECT_EQ(two.vertices[0].position, (float4{600, 450, 0, 1}));
    EXPECT_EQ(two.vertices[5].position, (float4{600, 450, 0, 1}));
    EXPECT_EQ(two.vertices[0].uv, (float4{0, 0, 11, 0}));
    EXPECT_EQ(two.vertices[2].uv, (float4{1, 1, 11, 0}));
    EXPECT_EQ(two.vertices[5].uv, (float4{0, 1, 11, 0}));
    for (const MagicVertex& v : two.vertices) {
        EXPECT_EQ(v.normal, (float4{0, 0, 1, 0}));
        EXPECT_EQ(v.color, (float4{1, 0.5f, 0.25f, 1}));
    }

    std::vector<float3> five;
    for (int i = 0; i < 5; ++i) five.push_back({600.0f + 50 * float(i), 450, 0});
    MagicMeshBuilder mesh;
    MagicAirRibbon::strip(five, 10, {1, 1, 1, 1}, mesh);
    ASSERT_EQ(mesh.vertices.size(), 24u);
    // The middle point is at full width: its left and right vertices are 20 apart.
    const MagicVertex& left2 = mesh.vertices[6 * 1 + 1];   // L[2] in segment 1
    const MagicVertex& right2 = mesh.vertices[6 * 1 + 2];  // R[2] in segment 1
    EXPECT_NEAR(length(xyz(left2.position) - xyz(right2.position)), 20, 1e-3f);
}

TEST_F(MagicGeometryTest, PlumeIsFiveStripsOrNothing) {
    const std::vector<float3> trail{{600, 450, 0}, {650, 470, 0}, {700, 480, 10}, {760, 470, 0}};
    struct Row { std::vector<float3> points; float opacity; std::size_t vertices; };
    for (const Row& r : {Row{trail, 0.5f, 5 * 6 * 3}, Row{trail, 0.001f, 0}, Row{trail, NaN, 0},
                         Row{{trail[0]}, 0.5f, 0}}) {
        MagicMeshBuilder mesh;
        MagicAirRibbon::plume(r.points, r.opacity, 1.0f, mesh);
        EXPECT_EQ(mesh.vertices.size(), r.vertices) << r.opacity << " " << r.points.size();
    }
    MagicMeshBuilder mesh;
    MagicAirRibbon::plume(trail, 1, 0, mesh);
    EXPECT_NEAR(mesh.vertices[0].color.w, 0.055f, 1e-6f);    // the wide blue haze first
    EXPECT_NEAR(mesh.vertices[18 * 4].color.w, 0.05f, 1e-6f);  // a strand last
}

TEST_F(MagicGeometryTest, SpotIsASquareFacingTheCamera) {
    const float3 centre{400, 300, 100};
    MagicMeshBuilder mesh;
    MagicAirRibbon::spot(centre, 10, {1, 1, 1, 0.5f}, mesh);
    ASSERT_EQ(mesh.vertices.size(), 6u);
    const float3 n = normalize(MagicAirRibbon::camera - centre);
    for (const MagicVertex& v : mesh.vertices) {
        EXPECT_NEAR(length(xyz(v.position) - centre), 10 * std::sqrt(2.0f), 1e-3f);
        EXPECT_NEAR(dot(xyz(v.position) - centre, n), 0, 1e-3f);
        expectNear(xyz(v.normal), n);
        EXPECT_EQ(v.uv.z, 10);
        EXPECT_NEAR(v.uv.w, 0.42f, 1e-7f);
    }
    EXPECT_EQ(mesh.vertices[2].uv, (float4{1, 1, 10, 0.42f}));
    MagicMeshBuilder star;
    MagicAirRibbon::spot(centre, 10, {1, 1, 1, 1}, 12, star);
    EXPECT_EQ(star.vertices[0].uv.z, 12);
}

TEST(MagicWandModelTest, LatheHas13248VerticesAndCapsOnlyWhereTheRadiusIsNotZero) {
    const auto& mesh = MagicWandModel::localMesh();
    ASSERT_EQ(mesh.vertices.size(), 13248u);
    int tipCaps = 0, buttCaps = 0, collarTopCaps = 0;
    float lowest = 1e9f, highest = -1e9f;
    for (const MagicVertex& v : mesh.vertices) {
        ASSERT_TRUE(v.surface.w == 11 || v.surface.w == 12);
        ASSERT_EQ(xyz(v.position), xyz(v.surface));
        ASSERT_EQ(v.position.w, 1);
        ASSERT_EQ(v.color, (float4{1, 1, 1, 1}));
        ASSERT_EQ(v.uv, float4{});
        lowest = std::min(lowest, v.position.y);
        highest = std::max(highest, v.position.y);
        const bool up = v.normal == float4{0, 1, 0, 0};
        const bool down = v.normal == float4{0, -1, 0, 0};
        if (up && v.position.y == 230) ++tipCaps;
        if (down && v.position.y == -54) ++buttCaps;
        if (up && v.position.y == 218 && v.surface.w == 11) ++collarTopCaps;
    }
    EXPECT_EQ(lowest, -54);
    EXPECT_EQ(highest, 230);
    EXPECT_EQ(tipCaps, 0);             // radius 0 at the very tip
    EXPECT_EQ(buttCaps, 64 * 3);       // radius 0.6
    EXPECT_EQ(collarTopCaps, 64 * 3);  // the body ends at radius 2.0
}

TEST(MagicWandModelTest, PosingMovesPositionsAndNormalsButKeepsTheLocalSurface) {
    const float half = std::sqrt(0.5f);
    const MagicPose pose{{100, 200, 300}, {0, 0, half, half}};
    const MagicMeshBuilder posed = MagicWandModel::mesh(pose, 2);
    const auto& local = MagicWandModel::localMesh().vertices;
    ASSERT_EQ(posed.vertices.size(), local.size());
    for (std::size_t i = 0; i < local.size(); i += 97) {
        expectNear(xyz(posed.vertices[i].position), pose.point(xyz(local[i].position) * 2), 1e-3f);
        expectNear(xyz(posed.vertices[i].normal), pose.rotate(xyz(local[i].normal)));
        EXPECT_EQ(posed.vertices[i].surface, local[i].surface);
    }
    // The tip, turned a quarter about z, points along -x.
    expectNear(pose.point(MagicWandModel::tip * 2), {100 - 460, 200, 300}, 1e-3f);
}

}  // namespace
}  // namespace murmelo

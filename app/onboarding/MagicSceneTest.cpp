#include "onboarding/MagicAirRibbon.h"
#include "onboarding/MagicScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>

namespace murmelo {
namespace {

constexpr float FRAME = 1.0f / 60;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// What a presenter would see of a scene played at 60 frames a second.
struct Playback {
    int arrivals = 0;
    float arrivalElapsed = -1;
    float finishedElapsed = -1;
    std::size_t mostSparks = 0;
    std::size_t mostTrace = 0;
};

// Plays frames until the scene finishes or the time is up; input(scene, frame) runs before
// each frame's advance.
Playback play(MagicScene& scene, float seconds, const std::function<void(MagicScene&, int)>& input = {}) {
    Playback run;
    bool arrived = false;
    const int frames = int(std::lround(seconds / FRAME));
    for (int frame = 0; frame < frames && !scene.finished(); ++frame) {
        if (input) input(scene, frame);
        scene.advance(FRAME);
        if (!arrived && scene.formation() > 0.8f) {
            arrived = true;
            ++run.arrivals;
            run.arrivalElapsed = scene.elapsed();
        }
        run.mostSparks = std::max(run.mostSparks, scene.sparks().size());
        run.mostTrace = std::max(run.mostTrace, scene.trace().size());
        if (scene.finished()) run.finishedElapsed = scene.elapsed();
    }
    return run;
}

// A wave over the scene's middle once the wand is assembled: back and forth along a
// diagonal of 240 by 120 (a bounding box of diagonal 268), 18 units a frame.
float2 wavePoint(int frame) {
    const int leg = 14;  // frames per pass
    const int k = frame % (2 * leg);
    const float s = float(k < leg ? k : 2 * leg - k) / leg;
    return {600 + 240 * s, 390 + 120 * s};
}

class MagicSceneTest : public ::testing::Test {
protected:
    void SetUp() override { MagicAirRibbon::camera = {720, 450, 1900}; }
    void TearDown() override { MagicAirRibbon::camera = {720, 450, 1900}; }
};

TEST_F(MagicSceneTest, StartsWaitingAtTheCentreOfA900HighScene) {
    MagicScene scene;
    EXPECT_EQ(scene.width, 1440);
    EXPECT_EQ(scene.viewport(), (float2{1440, 900}));
    EXPECT_EQ(scene.destination, (float2{720, 874}));
    EXPECT_TRUE(scene.isWaiting());
    EXPECT_EQ(scene.elapsed(), -1);
    EXPECT_FALSE(scene.finished());
    EXPECT_NEAR(scene.presenceTime(), -2.38f, 1e-6f);
    scene.reducedMotion = true;
    EXPECT_EQ(scene.presenceTime(), -1);
    EXPECT_EQ(scene.assembled(), 1);
    EXPECT_EQ(scene.formation(), 0);

    // The presence indicator's canvas hangs from the destination.
    MagicScene hung;
    hung.destination = {720, 874};
    const MagicRect r = hung.presenceRect();
    EXPECT_DOUBLE_EQ(r.x, 440);
    EXPECT_DOUBLE_EQ(r.y, 557.25);
    EXPECT_DOUBLE_EQ(r.width, 560);
    EXPECT_DOUBLE_EQ(r.height, 340);
    hung.presenceScale = 0.5f;
    EXPECT_DOUBLE_EQ(hung.presenceRect().x, 720 - 140);
    EXPECT_DOUBLE_EQ(hung.presenceRect().y, 874 - 170 + 11.625);
}

TEST_F(MagicSceneTest, AScreenWithoutAUsableSizeGivesNoScene) {
    const auto scene = MagicScene::forScreen(1920, 1080);
    ASSERT_TRUE(scene);
    EXPECT_NEAR(scene->width, 1600, 1e-3f);
    EXPECT_NEAR(scene->presenceScale, 900.0f / 1080, 1e-6f);

    struct Row { double width, height; };
    for (const Row& r : {Row{1440, 0}, Row{0, 0}, Row{0, 900}, Row{1440, -900}, Row{kNaN, 900},
                         Row{1440, kNaN}, Row{INF, 900}, Row{1e300, 1e-300}})
        EXPECT_FALSE(MagicScene::forScreen(r.width, r.height)) << r.width << " x " << r.height;
}

TEST_F(MagicSceneTest, AdvanceClampsTheStepAndRunsAtMostEightSubSteps) {
    struct Row { float dt; float clock; };
    for (const Row& r : {Row{0.1f, 1.0f / 15}, Row{1.0f / 15, 1.0f / 15}, Row{0.005f, 0.005f}, Row{0, 0},
                         Row{-1, 0}, Row{kNaN, 0}, Row{INF, 1.0f / 15}}) {
        MagicScene scene;
        scene.advance(r.dt);
        EXPECT_NEAR(scene.time(), r.clock, 1e-6f) << r.dt;
    }
    // A long frame is cut, not caught up: the sub-steps of 1/120 s make the same spring as
    // eight frames of 1/120 s.
    MagicScene longFrame, shortFrames;
    for (MagicScene* s : {&longFrame, &shortFrames}) s->move({950, 450});
    longFrame.advance(0.5f);
    for (int i = 0; i < 8; ++i) shortFrames.advance(1.0f / 120);
    EXPECT_NEAR(longFrame.aim().x, shortFrames.aim().x, 1e-6f);
    EXPECT_NEAR(longFrame.aimVelocity().x, shortFrames.aimVelocity().x, 1e-5f);
}

TEST_F(MagicSceneTest, AimFollowsThePointerOnACriticallyDampedSpring) {
    MagicScene scene;
    scene.move({720 + 230, 450 + 660});  // clamped to the top edge: 450 above the centre
    float previous = 0;
    for (int frame = 0; frame < 30; ++frame) {
        scene.advance(FRAME);
        ASSERT_GE(scene.aim().x, previous);  // never back, never past the target
        ASSERT_LE(scene.aim().x, 0.5f);
        previous = scene.aim().x;
    }
    const float t = 0.5f;
    const float covered = 1 - (1 + 12.5f * t) * std::exp(-12.5f * t);
    EXPECT_NEAR(scene.aim().x, 0.5f * covered, 1e-4f);
    EXPECT_NEAR(scene.aim().y, std::min(450.0f / 330, 1.0f) * covered, 1e-4f);  // clamped to 1

    // With the wand still, its tip is seen exactly where the aim points.
    MagicScene still;
    still.reducedMotion = true;
    still.move({720 + 92, 450 - 66});
    still.advance(1.0f / 15);
    for (int i = 0; i < 60; ++i) still.advance(1.0f / 15);
    const float2 aim = still.aim();
    EXPECT_NEAR(aim.x, 0.2f, 1e-4f);
    EXPECT_NEAR(aim.y, -0.2f, 1e-4f);
    const float2 tip = still.tipOnScreen();
    EXPECT_NEAR(tip.x, 720 + 365 * aim.x, 0.05f);
    EXPECT_NEAR(tip.y, 450 + 208 * aim.y, 0.05f);
    EXPECT_NEAR(length(still.tipWorld() - still.pose().position), 609.5f, 0.05f);
}

TEST_F(MagicSceneTest, SpaceCastsTheFinaleOnItsTimeline) {
    struct Row {
        const char* name;
        bool reduced;
        float castAt;
        float arrivalLow, arrivalHigh;
        float finale;
        bool sparks;
    };
    for (const Row& r : {Row{"ordinary motion", false, 2.5f, 1.72f, 1.75f, 6.13f, true},
                         Row{"cast at once", false, 0, 1.72f, 1.75f, 6.13f, true},
                         Row{"reduced motion", true, 1.0f, 0.34f, 0.38f, 2.15f, false}}) {
        SCOPED_TRACE(r.name);
        MagicScene scene;
        scene.reducedMotion = r.reduced;
        const int castFrame = int(std::lround(r.castAt / FRAME));
        std::size_t sparksAfterCast = 0;
        const Playback run = play(scene, 12, [&](MagicScene& s, int frame) {
            if (frame == castFrame) {
                s.summon();
                sparksAfterCast = s.sparks().size();
            }
        });
        EXPECT_EQ(run.arrivals, 1);
        EXPECT_GE(run.arrivalElapsed, r.arrivalLow);
        EXPECT_LE(run.arrivalElapsed, r.arrivalHigh);
        EXPECT_NEAR(scene.finaleDuration(), r.finale, 1e-5f);
        EXPECT_GE(run.finishedElapsed, r.finale);
        EXPECT_LT(run.finishedElapsed, r.finale + FRAME + 1e-4f);
        EXPECT_EQ(sparksAfterCast >= 110, r.sparks);
        EXPECT_EQ(run.mostSparks > 0, r.sparks);
        EXPECT_LE(run.mostSparks, 650u + 110u);
        EXPECT_LE(run.mostTrace, 70u);
    }
}

TEST_F(MagicSceneTest, TheWandIsDrawnUntilItHasWithdrawn) {
    struct Row { bool reduced; float after; std::size_t vertices; };
    for (const Row& r : {Row{false, 1.7f, 13248}, Row{false, 1.85f, 0}, Row{true, 0.05f, 0}}) {
        MagicScene scene;
        scene.reducedMotion = r.reduced;
        EXPECT_EQ(scene.geometry().vertices.size(), 13248u);
        scene.summon();
        play(scene, r.after);
        EXPECT_EQ(scene.geometry().vertices.size(), r.vertices) << r.reduced << " " << r.after;
    }
}

TEST_F(MagicSceneTest, AWaveCastsWhenThePointerStopsOrWhenItGoesOn) {
    struct Row {
        const char* name;
        bool reduced;
        float startAt;      // seconds before the wave starts
        int waveFrames;     // frames of movement
        bool casts;
        float castAfter;    // seconds after the last move (stop) or the first (going on)
    };
    for (const Row& r : {Row{"stops after a whole wave", false, 2.0f, 30, true, 0.16f},
                         Row{"goes on waving", false, 2.0f, 200, true, 1.15f},
                         Row{"too short a wave", false, 2.0f, 8, false, 0},
                         Row{"before the wand is assembled", false, 0.2f, 30, false, 0},
                         Row{"reduced motion", true, 2.0f, 30, false, 0}}) {
        SCOPED_TRACE(r.name);
        MagicScene scene;
        scene.reducedMotion = r.reduced;
        const int first = int(std::lround(r.startAt / FRAME));
        float firstMoveAt = -1, lastMoveAt = -1;
        play(scene, 10, [&](MagicScene& s, int frame) {
            if (frame < first || frame >= first + r.waveFrames || !s.isWaiting()) return;
            s.move(wavePoint(frame - first));
            if (firstMoveAt < 0) firstMoveAt = s.time();
            lastMoveAt = s.time();
        });
        ASSERT_EQ(!scene.isWaiting(), r.casts);
        if (!r.casts) continue;
        const float since = *scene.started() - (r.castAfter == 0.16f ? lastMoveAt : firstMoveAt);
        EXPECT_GT(since, r.castAfter);
        EXPECT_LE(since, r.castAfter + FRAME + 1e-4f);
    }
}

TEST_F(MagicSceneTest, OnlyCountedMovesBuildTheGesture) {
    MagicScene scene;
    play(scene, 2.0f);
    scene.move({720, 450});
    scene.move({1220, 450});  // one jump of 500 units counts 45
    EXPECT_NEAR(scene.charge(), 45.0f / 380, 1e-6f);
    scene.move({1220.5f, 450});  // below 1.2 units: not yet
    EXPECT_NEAR(scene.charge(), 45.0f / 380, 1e-6f);
    scene.move({1221.5f, 450});  // now 1.5 from the last counted point
    EXPECT_NEAR(scene.charge(), 46.5f / 380, 1e-5f);
    scene.move({kNaN, 450});
    scene.move({INF, 450});
    EXPECT_NEAR(scene.charge(), 46.5f / 380, 1e-5f);
    scene.pointerExited();
    EXPECT_EQ(scene.charge(), 0);

    // Idle for 0.85 s without a whole wave: the gesture starts over.
    MagicScene idle;
    play(idle, 2.0f);
    idle.move({720, 450});
    idle.move({760, 450});
    EXPECT_GT(idle.charge(), 0);
    play(idle, 0.9f);
    EXPECT_EQ(idle.charge(), 0);
}

TEST_F(MagicSceneTest, SummonSkipAndMoveAfterTheCast) {
    MagicScene scene;
    play(scene, 2.0f);
    scene.summon();
    const float started = *scene.started();
    const std::size_t sparks = scene.sparks().size();
    EXPECT_EQ(sparks, 110u);
    scene.summon();
    EXPECT_EQ(*scene.started(), started);
    EXPECT_EQ(scene.sparks().size(), sparks);
    const float2 aim = scene.aim();
    scene.move({100, 100});
    play(scene, 0.3f);
    EXPECT_EQ(scene.aim(), aim);  // frozen at the cast

    MagicScene reduced;
    reduced.reducedMotion = true;
    reduced.summon();
    EXPECT_TRUE(reduced.sparks().empty());

    MagicScene skipped;
    skipped.skip();
    EXPECT_TRUE(skipped.finished());
    EXPECT_EQ(skipped.formation(), 1);
}

TEST_F(MagicSceneTest, TheCometFliesFromTheTipToTheDestination) {
    MagicScene scene;
    play(scene, 2.0f);
    scene.summon();
    const float3 launch = scene.pose(0.18f).point(float3{0, 230, 0} * MagicScene::toolScale);
    const float3 start = scene.flight(0);
    EXPECT_NEAR(length(start - launch), 0, 1e-3f);
    const float3 end = scene.flight(1);
    const float3 landing = scene.unproject(scene.destination, 15);
    EXPECT_NEAR(length(end - landing), 0, 1e-3f);
    // Just in front of the screen plane, seen exactly at the destination.
    const float2 seen = MagicProjection::screenPoint(end, scene.viewport());
    EXPECT_NEAR(seen.x, 720, 1e-2f);
    EXPECT_NEAR(seen.y, 874, 1e-2f);
}

TEST_F(MagicSceneTest, EffectsDrawEachPhaseOfTheScene) {
    // Two squares a point of light; the counts follow the drawing steps.
    const std::size_t SPARKLE = 2 * 6, SPOT = 6;
    MagicScene assembling;
    play(assembling, 0.5f);
    EXPECT_EQ(assembling.effects().vertices.size(), 540 * SPARKLE);

    MagicScene waiting;
    play(waiting, 2.5f);
    EXPECT_EQ(waiting.effects().vertices.size(), 2 * SPOT + SPARKLE);  // the tip glow alone

    MagicScene reduced;
    reduced.reducedMotion = true;
    EXPECT_EQ(reduced.effects().vertices.size(), 2 * SPOT + SPARKLE);
    reduced.summon();
    play(reduced, 0.5f);
    EXPECT_EQ(reduced.effects().vertices.size(), 2 * SPOT);  // the destination glow alone

    MagicScene flying;
    play(flying, 2.5f);
    flying.summon();
    play(flying, 1.0f);
    const std::size_t sparks = flying.sparks().size();
    EXPECT_EQ(flying.effects().vertices.size(), sparks * SPARKLE + 280 * SPARKLE + 2 * SPOT);
}

TEST_F(MagicSceneTest, TheSameInputGivesTheSameSparksByteForByte) {
    const auto input = [](MagicScene& s, int frame) {
        if (frame >= 120 && frame < 150) s.move(wavePoint(frame - 120));
    };
    MagicScene first, second;
    play(first, 3.0f, input);
    play(second, 3.0f, input);
    ASSERT_FALSE(first.isWaiting());
    ASSERT_FALSE(first.sparks().empty());
    ASSERT_EQ(first.sparks().size(), second.sparks().size());
    // Every byte of every number (not the padding after the flag).
    for (std::size_t i = 0; i < first.sparks().size(); ++i) {
        const MagicSpark& a = first.sparks()[i];
        const MagicSpark& b = second.sparks()[i];
        ASSERT_EQ(std::memcmp(&a, &b, offsetof(MagicSpark, cool)), 0) << i;
        ASSERT_EQ(a.cool, b.cool) << i;
    }
    ASSERT_EQ(first.trace().size(), second.trace().size());
}

}  // namespace
}  // namespace murmelo

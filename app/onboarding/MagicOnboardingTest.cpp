#include "onboarding/MagicOnboarding.h"

#include "onboarding/MagicTestStages.h"

#include "onboarding/MagicLightReveal.h"
#include "onboarding/MagicRenderer.h"
#include "platform/Service.h"
#include "sim/SimPower.h"
#include "sim/SimScreens.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <deque>

namespace murmelo {
namespace {

class MagicOnboardingTest : public ::testing::Test {
public:
    MagicOnboardingTest() { screens.setScreens({screen}); }

    bool show(std::optional<QPointF> destination = std::nullopt, bool present = true) {
        return magic.show(
            screen, destination, [this] { events << "arrival"; }, present,
            [this](MagicCompletionReason r) { events << "result " + QString::number(int(r)); },
            [this] { events << "completion"; });
    }
    test::FakeMagicView& view() { return stages.last->fake(); }
    // Frames at 60 per second of virtual time from `from`.
    double frames(int count, double from) {
        for (int i = 0; i < count; ++i) view().frame(from += 1.0 / 60);
        return from;
    }
    static QString result(MagicCompletionReason r) { return "result " + QString::number(int(r)); }

    test::TestEnvironment env;
    sim::SimScreens screens;
    sim::SimPower power;
    ScopedService<Screens> screensScope{screens};
    ScopedService<Power> powerScope{power};
    ScreenInfo screen = sim::SimScreens::screen(QRectF(0, 0, 1440, 900));
    test::Events events;
    test::FakeMagicStages stages{events};
    MagicOnboarding magic{stages};
};

TEST_F(MagicOnboardingTest, OnlySixteenFailedFramesInARowEndTheScene) {
    ASSERT_TRUE(show());
    view().outcomes.assign(15, false);
    view().outcomes.push_back(true);
    double t = frames(16, 0);
    EXPECT_TRUE(magic.isShowing());
    EXPECT_EQ(view().missingFrames(), 0);
    view().outcomes.assign(15, false);
    t = frames(15, t);
    EXPECT_TRUE(magic.isShowing());
    view().outcomes.assign(1, false);
    test::FakeMagicView& last = view();
    frames(1, t);
    EXPECT_FALSE(magic.isShowing());
    EXPECT_EQ(events, (test::Events{"present", "close", result(MagicCompletionReason::renderFailed), "completion"}));
    // The stopped view draws no more and reports nothing more.
    last.frame(t + 1);
    EXPECT_EQ(events.count("completion"), 1);
}

TEST_F(MagicOnboardingTest, EachEndingEndsOnceWithTheWindowClosedFirst) {
    using R = MagicCompletionReason;
    struct Case {
        const char* name;
        std::function<void(MagicOnboardingTest&)> end;
        R reason;
    };
    const Case cases[] = {
        {"focus lost", [](MagicOnboardingTest& t) { t.stages.last->onDeactivated(); }, R::interrupted},
        {"screens changed",
         [](MagicOnboardingTest& t) { t.screens.setScreens({t.screen, sim::SimScreens::screen(QRectF(1440, 0, 800, 600))}); },
         R::interrupted},
        {"sleep", [](MagicOnboardingTest& t) { t.power.willSleep(); }, R::interrupted},
        {"Escape", [](MagicOnboardingTest& t) { EXPECT_TRUE(t.view().keyDown(MagicView::KEY_ESCAPE)); }, R::skipped},
        {"skip button", [](MagicOnboardingTest& t) { t.stages.last->hud().click(QPointF(40, 40)); }, R::skipped},
    };
    for (const Case& c : cases) {
        events.clear();
        screens.setScreens({screen});
        ASSERT_TRUE(show()) << c.name;
        MagicStage* stage = stages.last;
        frames(3, 0);
        c.end(*this);
        EXPECT_EQ(events, (test::Events{"present", "close", result(c.reason), "completion"})) << c.name;
        EXPECT_FALSE(magic.isShowing()) << c.name;
        // Everything else that could end it now does nothing.
        power.willSleep();
        screens.setScreens({screen});
        magic.complete(R::completed);
        EXPECT_EQ(events.size(), 4) << c.name;
        EXPECT_FALSE(stage->onDeactivated) << c.name;
        env.runPending();
    }
}

TEST_F(MagicOnboardingTest, ACastFliesToThePresenceAndCompletesOnItsOwn) {
    ASSERT_TRUE(show());
    MagicScene& scene = *magic.scene();
    EXPECT_FLOAT_EQ(scene.destination.x, 720);
    EXPECT_FLOAT_EQ(scene.destination.y, 876.75f);
    double t = frames(30, 0);
    EXPECT_DOUBLE_EQ(stages.last->hud().cardOpacity(), 1) << "the card stands while the scene waits";
    // Space casts at once, before the wand has assembled.
    EXPECT_TRUE(view().keyDown(MagicView::KEY_SPACE));
    EXPECT_FALSE(scene.isWaiting());
    const double cast = t;
    std::optional<double> arrival, pointer;
    test::FakeMagicView& v = view();
    while (magic.isShowing() && t < cast + 10) {
        t = frames(1, t);
        if (!arrival && events.contains("arrival")) arrival = t - cast;
        if (!pointer && v.pointerReturned()) pointer = t - cast;
        if (t - cast > 0.2 && t - cast < 0.3) {
            EXPECT_DOUBLE_EQ(stages.last->hud().cardOpacity(), 0);
        }
    }
    ASSERT_TRUE(arrival && pointer);
    EXPECT_NEAR(*arrival, 1.74, 0.05);
    EXPECT_NEAR(t - cast, 6.13, 0.05);
    EXPECT_NEAR(*pointer, 1.8, 0.02);
    EXPECT_EQ(events, (test::Events{"present", "arrival", "close", result(MagicCompletionReason::completed), "completion"}));
}

TEST_F(MagicOnboardingTest, ReducedMotionCastsOnlyWithSpaceAndEndsSooner) {
    env.defaults().set(QStringLiteral("reduceMotion"), true);
    ASSERT_TRUE(show());
    EXPECT_TRUE(magic.scene()->reducedMotion);
    EXPECT_EQ(stages.last->hud().bodyText(), MagicCopy::reduced());
    double t = 0;
    for (int i = 0; i < 120; ++i) view().mouseMoved(QPointF(100 + 7 * (i % 40), 300), QSizeF(1440, 900)), t = frames(1, t);
    EXPECT_TRUE(magic.scene()->isWaiting()) << "waving does not cast";
    view().keyDown(MagicView::KEY_SPACE);
    const double cast = t;
    std::optional<double> arrival;
    while (magic.isShowing() && t < cast + 5) {
        t = frames(1, t);
        if (!arrival && events.contains("arrival")) arrival = t - cast;
    }
    ASSERT_TRUE(arrival);
    EXPECT_NEAR(*arrival, 0.36, 0.05);
    EXPECT_NEAR(t - cast, 2.15, 0.05);
}

TEST_F(MagicOnboardingTest, ShowRefusesASecondSceneAndASceneThatCannotBeDrawn) {
    stages.refuse = true;
    EXPECT_FALSE(show());
    EXPECT_FALSE(magic.isShowing());
    EXPECT_TRUE(events.isEmpty());
    stages.refuse = false;
    ASSERT_TRUE(show());
    MagicScene* first = magic.scene();
    EXPECT_FALSE(show());
    EXPECT_EQ(magic.scene(), first);
    EXPECT_EQ(events, (test::Events{"present"}));
    // Not presented: built the same way, but nothing is shown and nothing draws.
    magic.complete(MagicCompletionReason::skipped);
    events.clear();
    ASSERT_TRUE(show(std::nullopt, false));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(view().paused());
}

TEST_F(MagicOnboardingTest, DestinationAndScaleFollowTheScreen) {
    struct Case {
        QRectF frame;
        bool housing;
        std::optional<QPointF> destination;
        float scale, x, y;
    };
    const Case cases[] = {
        {QRectF(0, 0, 1440, 900), false, std::nullopt, 1, 720, 876.75f},
        {QRectF(0, 0, 1440, 900), true, std::nullopt, 1, 720, 878.75f},
        {QRectF(0, 0, 1800, 1169), false, std::nullopt, 900.0f / 1169, 692.9f, 900 - 23.25f * 900 / 1169},
        // A point on a second screen, in that screen's share of the scene.
        {QRectF(1440, 0, 800, 600), false, QPointF(1840, 300), 1.5f, 600, 450},
    };
    for (const Case& c : cases) {
        screen = sim::SimScreens::screen(c.frame);
        if (c.housing) screen.auxiliaryTopLeftArea = QRectF(0, 868, 600, 32);
        ASSERT_TRUE(show(c.destination));
        EXPECT_NEAR(magic.scene()->presenceScale, c.scale, 1e-4);
        EXPECT_NEAR(magic.scene()->destination.x, c.x, 0.1);
        EXPECT_NEAR(magic.scene()->destination.y, c.y, 1e-3);
        magic.complete(MagicCompletionReason::skipped);
    }
}

TEST_F(MagicOnboardingTest, PointerAndClicksOverTheScene) {
    ASSERT_TRUE(show());
    MagicView& v = view();
    const QSizeF bounds(1440, 900);
    const float2 p = v.scenePoint(QPointF(720, 450), bounds);
    EXPECT_FLOAT_EQ(p.x, magic.scene()->width / 2);
    EXPECT_FLOAT_EQ(p.y, 450);
    // A view of no size is taken as one point, not divided by zero.
    EXPECT_TRUE(std::isfinite(v.scenePoint(QPointF(1, 1), QSizeF(0, 0)).x));
    EXPECT_TRUE(v.hidesPointerAt(QPointF(700, 81), bounds));
    EXPECT_FALSE(v.hidesPointerAt(QPointF(700, 79), bounds)) << "the bottom strip keeps the arrow";
    EXPECT_FALSE(v.keyDown(0)) << "other keys go on";

    MagicHUD& hud = stages.last->hud();
    EXPECT_EQ(hud.card(), QRectF(380, 621, 680, 192));
    EXPECT_EQ(hud.titleFrame(), QRectF(24, 67, 632, 112));
    EXPECT_EQ(MagicHUD(QSizeF(400, 240), false).card(), QRectF(32, 24, 336, 192)) << "a small screen keeps 24 pt";
    // Clicks on the card go through; only the skip button answers.
    hud.click(hud.card().center());
    EXPECT_TRUE(magic.isShowing());
    hud.click(QPointF(32 + 131, 25 + 33));
    EXPECT_FALSE(magic.isShowing());
}

TEST(MagicLightReveal, EnvelopeAndCanvas) {
    struct Env {
        float t;
        bool reduced;
        float r;
    };
    for (const Env& e : {Env{-0.1f, false, 0}, Env{0, false, 0}, Env{1.05f, false, 1}, Env{3.05f, false, 1},
                         Env{4.6f, false, 0}, Env{0.25f, true, 1}, Env{1.55f, true, 1}, Env{2.0f, true, 0}})
        EXPECT_NEAR(MagicLightWelcome::reveal(e.t, e.reduced), e.r, 1e-5) << e.t << " reduced " << e.reduced;
    EXPECT_GT(MagicLightWelcome::reveal(0.5f, false), 0.2f);

    struct Canvas {
        double targetHeight, presenceScale;
        QSize size, blur;
    };
    for (const Canvas& c : {Canvas{1800, 1, QSize(1120, 680), QSize(560, 340)},
                            Canvas{400, 1, QSize(560, 340), QSize(280, 170)},
                            // 382.5 rounds away from zero.
                            Canvas{900, 1.125, QSize(630, 383), QSize(315, 191)}}) {
        const MagicLightCanvas canvas = MagicLightCanvas::forTarget(c.targetHeight, 900, c.presenceScale);
        EXPECT_EQ(canvas.size, c.size) << c.targetHeight;
        EXPECT_EQ(canvas.blur, c.blur) << c.targetHeight;
    }

    const MagicLightCanvas canvas = MagicLightCanvas::forTarget(1800, 900, 1);
    const SolarUniforms moving = MagicLightReveal::uniforms(0.5f, canvas, 0.3f, false);
    const SolarUniforms still = MagicLightReveal::uniforms(0.5f, canvas, 0.3f, true);
    EXPECT_EQ(moving.resW, 1120);
    EXPECT_EQ(moving.scale, 2);
    EXPECT_EQ(moving.reveal, 0.3f);
    EXPECT_EQ(moving.motion, 1);
    EXPECT_EQ(still.reveal, 1) << "the field stands open; the overlay fades it";
    EXPECT_EQ(still.motion, 0);
    EXPECT_EQ(moving.recognitionReveal, 1);

    // The canvas hangs from the top edge of a 2× target: its top row is the target's.
    MagicScene scene(1.6f);
    scene.destination = {720, 876.75f};
    const QRect viewport = MagicLightReveal::overlayViewport(scene, 2);
    EXPECT_EQ(viewport, QRect(720 * 2 - 560, 1800 - 680, 1120, 680));
}

TEST(MagicRenderer, ProjectionCoversTheSceneAndItsDepthRange) {
    const auto m = MagicRenderer::projection(1440, 900);
    auto clip = [&](float x, float y, float z) {
        const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
        const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
        const float cz = m[2] * x + m[6] * y + m[10] * z + m[14];
        const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
        return float3{cx / w, cy / w, cz / w};
    };
    const float3 low = clip(0, 0, 0), high = clip(1440, 900, 0);
    EXPECT_NEAR(low.x, -1, 1e-5);
    EXPECT_NEAR(low.y, -1, 1e-5);
    EXPECT_NEAR(high.x, 1, 1e-5);
    EXPECT_NEAR(high.y, 1, 1e-5);
    EXPECT_NEAR(clip(720, 450, 1900 - 10).z, -1, 1e-4) << "near plane 10 before the camera";
    EXPECT_NEAR(clip(720, 450, 1900 - 12000).z, 1, 1e-4) << "far plane at 12000";

    MagicScene scene(1.6f);
    scene.reducedMotion = true;
    const MagicUniforms u = MagicRenderer::uniforms(scene);
    EXPECT_EQ(u.viewport[0], 1440);
    EXPECT_EQ(u.viewport[1], 900);
    EXPECT_EQ(u.viewport[2], 0) << "no scene time with reduced motion";
}

}  // namespace
}  // namespace murmelo

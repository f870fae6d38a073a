#include "presence/Unfold.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace murmelo {
namespace {

TEST(UnfoldTest, BezierEndsAndBothCurvesAtTheMiddle) {
    struct Case {
        const char* name;
        double x1, y1, x2, x;
        double expected;
        double tolerance;
    };
    const std::vector<Case> cases{
        {"width curve at 0", 0.32, 0.05, 0.2, 0, 0, 0},
        {"width curve at 1", 0.32, 0.05, 0.2, 1, 1, 0},
        {"below 0", 0.25, 0.55, 0.3, -0.5, 0, 0},
        {"above 1", 0.25, 0.55, 0.3, 1.5, 1, 0},
        {"height curve at 0.5", 0.25, 0.55, 0.3, 0.5, 0.873, 0.0015},
        {"width curve at 0.5", 0.32, 0.05, 0.2, 0.5, 0.802, 0.0015},
    };
    for (const Case& c : cases) EXPECT_NEAR(bezier(c.x1, c.y1, c.x2, 1.0, c.x), c.expected, c.tolerance) << c.name;
}

TEST(UnfoldTest, ShapeStartsAtTheIndicatorWidensThenDrops) {
    const QRectF card(0, 0, 300, 200);
    struct Case {
        const char* name;
        UnfoldShape shape;
        QRectF rect;
        QRectF frame;
        double radius;
    };
    const double justPast = UnfoldShape::PHASE_SPLIT + 1e-9;
    const std::vector<Case> cases{
        {"t 0: the notch-wide strip of band height", {0, 32, 180, false, UnfoldHorizontalAnchor::center}, card,
         QRectF(60, 0, 180, 32), 10},
        {"t 0, a band lower than 20 rounds by half its height", {0, 12, 180, false, UnfoldHorizontalAnchor::center},
         card, QRectF(60, 0, 180, 12), 6},
        {"negative entry width starts from nothing", {0, 32, -40, false, UnfoldHorizontalAnchor::left}, card,
         QRectF(0, 0, 0, 32), 10},
        {"an entry wider than the card starts full width", {0, 32, 500, false, UnfoldHorizontalAnchor::center}, card,
         QRectF(0, 0, 300, 32), 10},
        {"at the split: full width, band height, radius 14", {UnfoldShape::PHASE_SPLIT, 32, 180, false,
                                                               UnfoldHorizontalAnchor::center},
         card, QRectF(0, 0, 300, 32), 14},
        {"just past the split the height starts from the band", {justPast, 32, 180, false,
                                                                  UnfoldHorizontalAnchor::center},
         card, QRectF(0, 0, 300, 32), 14},
        {"t 1: the whole card", {1, 32, 180, false, UnfoldHorizontalAnchor::center}, card, card, 14},
        {"a card lower than the band keeps its own height", {0.7, 32, 30, false, UnfoldHorizontalAnchor::center},
         QRectF(0, 0, 300, 20), QRectF(0, 0, 300, 20), 10},
        {"a bottom-left drop grows upward from the left edge", {0, 32, 30, true, UnfoldHorizontalAnchor::left}, card,
         QRectF(0, 168, 30, 32), 10},
        {"a bottom-right drop is pinned to the right edge", {0, 32, 30, true, UnfoldHorizontalAnchor::right}, card,
         QRectF(270, 168, 30, 32), 10},
    };
    for (const Case& c : cases) {
        const QRectF f = c.shape.frame(c.rect);
        EXPECT_NEAR(f.x(), c.frame.x(), 1e-6) << c.name;
        EXPECT_NEAR(f.y(), c.frame.y(), 1e-6) << c.name;
        EXPECT_NEAR(f.width(), c.frame.width(), 1e-6) << c.name;
        EXPECT_NEAR(f.height(), c.frame.height(), 1e-6) << c.name;
        EXPECT_NEAR(c.shape.radius(c.rect), c.radius, 1e-6) << c.name;
    }
}

TEST(UnfoldTest, OutlineRoundsOnlyTheCornersAwayFromTheBand) {
    const QRectF card(0, 0, 300, 200);
    const UnfoldShape hanging{1, 32, 180, false, UnfoldHorizontalAnchor::center};
    const QPainterPath down = hanging.path(card);
    // The top corners sit flush with the band; the bottom ones are cut by the radius.
    EXPECT_TRUE(down.contains(QPointF(0.5, 0.5)));
    EXPECT_TRUE(down.contains(QPointF(299.5, 0.5)));
    EXPECT_FALSE(down.contains(QPointF(1, 199)));
    EXPECT_FALSE(down.contains(QPointF(299, 199)));
    EXPECT_EQ(down.boundingRect(), card);

    const UnfoldShape rising{1, 32, 30, true, UnfoldHorizontalAnchor::left};
    const QPainterPath up = rising.path(card);
    for (const QPointF corner : {QPointF(1, 1), QPointF(299, 1), QPointF(1, 199), QPointF(299, 199)})
        EXPECT_FALSE(up.contains(corner)) << corner.x() << "," << corner.y();
    EXPECT_TRUE(up.contains(QPointF(150, 100)));
}

class UnfoldDriverTest : public ::testing::Test {
protected:
    test::TestEnvironment env;
    UnfoldDriver driver;
};

TEST_F(UnfoldDriverTest, PlayReachesOneAt880MsAndStops) {
    EXPECT_EQ(driver.t(), 1.0) << "a panel built before any run shows unfolded";
    driver.play();
    EXPECT_EQ(driver.t(), 0.0);
    env.advance(0.44);
    EXPECT_NEAR(driver.t(), 0.5, 0.02) << "linear in time";
    env.advance(0.435);
    EXPECT_LT(driver.t(), 1.0);
    env.advance(0.005 + UnfoldDriver::FRAME_INTERVAL);
    EXPECT_EQ(driver.t(), 1.0);
    EXPECT_FALSE(driver.isRunning());
}

TEST_F(UnfoldDriverTest, ReverseFromTheMiddleTakesTheWholeCloseTimeAndCallsDoneOnce) {
    driver.play();
    env.advance(0.44);
    const double t0 = driver.t();
    int done = 0;
    driver.reverse([&] { ++done; });
    EXPECT_TRUE(driver.closing());
    env.advance(0.5456 / 2);
    EXPECT_NEAR(driver.t(), t0 / 2, 0.02) << "a half-open panel closes at half the speed";
    env.advance(0.5456 / 2 - 0.01);
    EXPECT_GT(driver.t(), 0.0);
    EXPECT_EQ(done, 0);
    env.advance(0.01 + UnfoldDriver::FRAME_INTERVAL);
    EXPECT_EQ(driver.t(), 0.0);
    EXPECT_FALSE(driver.closing());
    EXPECT_EQ(done, 1);
    env.advance(2);
    EXPECT_EQ(done, 1);
}

TEST_F(UnfoldDriverTest, PlayOrFinishDuringAReverseNeverCallsItsDone) {
    int done = 0;
    driver.reverse([&] { ++done; });
    env.advance(0.2);
    driver.play();
    EXPECT_FALSE(driver.closing());
    env.advance(1);
    EXPECT_EQ(driver.t(), 1.0);

    driver.reverse([&] { ++done; });
    env.advance(0.1);
    driver.finish();
    EXPECT_EQ(driver.t(), 1.0);
    EXPECT_FALSE(driver.closing());
    env.advance(1);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(driver.t(), 1.0);
}

TEST_F(UnfoldDriverTest, AFrameAfterTheDriverIsGoneDoesNothing) {
    auto gone = std::make_unique<UnfoldDriver>();
    gone->play();
    gone.reset();
    env.advance(1);  // would touch freed memory under the sanitizer
}

TEST(UnfoldTest, MeniscusFadesOverTheLastEightPercent) {
    struct Case {
        double t;
        bool closing;
        double expected;
    };
    for (const Case& c : std::vector<Case>{{0.96, false, 0.5}, {0.5, true, 0}, {0.5, false, 1}, {0.92, false, 1},
                                           {1, false, 0}, {0, false, 1}})
        EXPECT_NEAR(UnfoldDriver::meniscusOpacity(c.t, c.closing), c.expected, 1e-9) << c.t << " " << c.closing;
}

}  // namespace
}  // namespace murmelo

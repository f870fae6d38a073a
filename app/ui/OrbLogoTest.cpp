#include "ui/OrbLogo.h"

#include "TestEnvironment.h"
#include "ui/Blur.h"
#include "ui/ContinuousCorners.h"
#include "ui/UiTestSupport.h"

#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>
#include <cmath>
#include <QPainterPath>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

using test::renderAlone;

TEST(OrbLogoTest, DrawsARingAroundACoreInsideTransparentCorners) {
    OrbLogo logo;
    ASSERT_EQ(logo.size(), QSize(84, 84));
    const QImage image = renderAlone(logo);
    // The corners lie 2.6 σ past the ring: its blur's tail is under one step of 8-bit alpha.
    for (QPoint corner : {QPoint(0, 0), QPoint(83, 0), QPoint(0, 83), QPoint(83, 83)})
        EXPECT_LE(qAlpha(image.pixel(corner)), 1) << corner.x() << "," << corner.y();
    // The core is 64 across at rest scale 0.97 (radius 31): opaque inside, lit from the upper
    // left, dark blue at its far rim.
    EXPECT_EQ(qAlpha(image.pixel(42, 42)), 255);
    EXPECT_EQ(qAlpha(image.pixel(42 + 29, 42)), 255);
    const QColor far = image.pixelColor(42 + 29, 42), near = image.pixelColor(42 - 29, 42);
    EXPECT_LT(far.redF(), 0.2);
    EXPECT_GT(far.blueF(), far.redF());
    EXPECT_GT(near.redF(), far.redF());
    // Between the core and the ring's 36: the blurred ring at most 55 % opaque, fading outward.
    const int ring = qAlpha(image.pixel(42 + 34, 42));
    EXPECT_GT(ring, 20);
    EXPECT_LE(ring, 0.55 * 255 + 1);
    EXPECT_LT(qAlpha(image.pixel(42 + 41, 42)), ring);
}

TEST(OrbLogoTest, LengthsScaleWithTheSize) {
    OrbLogo small(42, false);
    ASSERT_EQ(small.size(), QSize(42, 42));
    const QImage image = renderAlone(small);
    EXPECT_EQ(qAlpha(image.pixel(21 + 14, 21)), 255) << "core radius 15.5 at half size";
    EXPECT_LT(qAlpha(image.pixel(21 + 17, 21)), 255);
    EXPECT_LE(qAlpha(image.pixel(0, 0)), 1);
}

TEST(OrbLogoTest, MovesOnlyWhileItsWindowIsVisibleAndRestartsFromRest) {
    test::TestEnvironment env;
    QWidget window;
    window.resize(120, 120);
    auto* logo = new OrbLogo(84, true, &window);
    ASSERT_TRUE(logo->hasProbe());
    EXPECT_FALSE(logo->running());
    EXPECT_EQ(logo->pulse(), nullptr);

    window.show();
    ASSERT_TRUE(env.waitFor([&] { return logo->running(); }));
    ASSERT_NE(logo->pulse(), nullptr);
    ASSERT_NE(logo->spin(), nullptr);
    EXPECT_EQ(logo->pulse()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(logo->spin()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(logo->pulse()->duration(), 3200) << "1.6 s each way";
    EXPECT_EQ(logo->spin()->duration(), 6000);
    EXPECT_EQ(logo->pulse()->loopCount(), -1);
    EXPECT_EQ(logo->spin()->loopCount(), -1);

    window.hide();
    ASSERT_TRUE(env.waitFor([&] { return !logo->running(); }));
    EXPECT_EQ(logo->pulse(), nullptr);
    EXPECT_EQ(logo->spin(), nullptr);
    EXPECT_DOUBLE_EQ(logo->coreScale(), 0.97);
    EXPECT_DOUBLE_EQ(logo->ringDegrees(), 0);

    window.show();
    ASSERT_TRUE(env.waitFor([&] { return logo->running(); }));
    ASSERT_NE(logo->spin(), nullptr);
    EXPECT_EQ(logo->spin()->state(), QAbstractAnimation::Running);
    EXPECT_LT(logo->spin()->currentLoopTime(), 1000) << "started again, not resumed";
}

TEST(OrbLogoTest, AStillLogoHasNoProbeAndNeverMoves) {
    test::TestEnvironment env;
    QWidget window;
    auto* logo = new OrbLogo(84, false, &window);
    EXPECT_FALSE(logo->hasProbe());
    window.show();
    env.runPending();
    window.hide();
    window.show();
    env.runPending();
    EXPECT_EQ(logo->pulse(), nullptr);
    EXPECT_EQ(logo->spin(), nullptr);
    EXPECT_DOUBLE_EQ(logo->coreScale(), 0.97);
}

TEST(BlurTest, SpreadsAnEdgeByTheRadiusAndKeepsTheAmountOfPaint) {
    // A band 40 px wide, opaque red: blurred, each row follows the Gaussian's integral across the edge.
    QImage half(80, 40, QImage::Format_ARGB32_Premultiplied);
    half.fill(Qt::transparent);
    for (int y = 0; y < 40; ++y)
        for (int x = 20; x < 60; ++x) half.setPixelColor(x, y, QColor(255, 0, 0));
    const QImage out = Blur::blurred(half, 4);
    double sum = 0;
    for (int x = 0; x < 80; ++x) sum += qAlpha(out.pixel(x, 20));
    EXPECT_NEAR(sum, 40 * 255, 255) << "nothing lost or gained";
    // σ = radius: 4.5 px past the edge (1.125 σ) about 13 % remains, as much inside is missing.
    EXPECT_NEAR(out.pixelColor(64, 20).alphaF(), 0.130, 0.02);
    EXPECT_NEAR(out.pixelColor(55, 20).alphaF(), 0.870, 0.02);
    EXPECT_EQ(qAlpha(out.pixel(60 + 13, 20)), 0) << "nothing past three σ";
    const QColor c = out.pixelColor(62, 20);
    EXPECT_EQ(c.green(), 0);
    EXPECT_EQ(c.red(), 255) << "premultiplied: the colour stays red, no black bleeds in";
}

// A one-colour shadow blurred by its coverage alone is the colour blur's picture: a rounded
// card's shadow at the radii and alphas the cards use.
TEST(BlurTest, ACoverageBlurIsTheColourBlurOfAOneColourLayer) {
    for (const double radius : {1.5, 3.0, 12.0}) {
        for (const double alpha : {0.24, 0.62, 1.0}) {
            SCOPED_TRACE(testing::Message() << "radius " << radius << " alpha " << alpha);
            QColor colour(20, 40, 200);
            colour.setAlphaF(float(alpha));
            QImage coverage(120, 90, QImage::Format_Alpha8);
            coverage.fill(0);
            QImage painted(coverage.size(), QImage::Format_ARGB32_Premultiplied);
            painted.fill(Qt::transparent);
            QPainterPath card;
            card.addRoundedRect(QRectF(30, 20, 60, 45), 9, 9);
            for (QImage* image : {&coverage, &painted}) {
                QPainter p(image);
                p.setRenderHint(QPainter::Antialiasing);
                p.fillPath(card, image == &coverage ? QColor(Qt::black) : colour);
            }
            const QImage fast = Blur::blurredCoverage(coverage, radius, colour);
            const QImage full = Blur::blurred(painted, radius);
            ASSERT_EQ(fast.size(), full.size());
            int most = 0;
            for (int y = 0; y < full.height(); ++y)
                for (int x = 0; x < full.width(); ++x) {
                    const QRgb a = fast.pixel(x, y), b = full.pixel(x, y);
                    most = std::max({most, std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                     std::abs(qBlue(a) - qBlue(b))});
                }
            EXPECT_LE(most, 2);
            if (radius <= 3) EXPECT_GT(qAlpha(fast.pixel(60, 42)), int(alpha * 255) - 3) << "the middle keeps its paint";
            EXPECT_GT(qAlpha(fast.pixel(91, 42)), 0) << "spread past the edge";
        }
    }
}

// A cached layer kept at a coarser grid must draw as the full-resolution blur did: the
// introduction's card shadows and halo are such layers, repainted at every frame.
TEST(BlurTest, ACachedLayerAtACoarserGridDrawsAsTheFullBlurDid) {
    struct Case {
        const char* name;
        QSizeF shape;
        double radius, softness, dpr;
        bool gradient;
    };
    const Case cases[] = {
        {"card shadow", {470, 420}, 30, 0, 1, false},
        {"teal card shadow", {470, 420}, 24, 0, 1, false},
        {"button shadow", {178, 48}, 18, 0, 1, false},
        {"brand mark shadow", {31, 27}, 9, 0, 1, false},
        {"card shadow, doubled pixels", {470, 420}, 30, 0, 2, false},
        {"button shadow, pixel ratio 1.5", {178, 48}, 14, 0, 1.5, false},
        {"halo", {450, 450}, 3, 12, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Blur::clearCache();
        const double margin = 3 * c.radius + 2;
        const QSizeF logical = c.shape + QSizeF(2 * margin, 2 * margin);
        const auto paintShape = [&](QPainter& q) {
            const QRectF r(QPointF(margin, margin), c.shape);
            if (c.gradient) {
                QRadialGradient g(r.center(), r.width() / 2, r.center(), 55);
                g.setColorAt(0, QColor(255, 255, 255, 117));
                g.setColorAt(0.5, QColor(120, 200, 230, 20));
                g.setColorAt(1, QColor(120, 200, 230, 0));
                q.fillRect(r, g);
            } else {
                q.fillPath(ContinuousCorners::path(r, 18), QColor(0, 0, 0, 77));
            }
        };
        // What the layer was before: drawn and blurred at the screen's own resolution.
        QImage sharp((logical * c.dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        sharp.setDevicePixelRatio(c.dpr);
        sharp.fill(Qt::transparent);
        {
            QPainter q(&sharp);
            q.setRenderHint(QPainter::Antialiasing);
            paintShape(q);
        }
        const QImage full = Blur::blurred(sharp, c.radius * c.dpr);
        const QImage layer =
            Blur::cached(QStringLiteral("test"), logical.toSize(), c.dpr, c.radius, paintShape, c.softness);
        EXPECT_GT(Blur::reduction(c.dpr, c.radius, c.softness), 1);
        EXPECT_LT(layer.sizeInBytes() * 4, full.sizeInBytes()) << "kept at a coarser grid";

        const auto onCanvas = [&](const std::function<void(QPainter&)>& drawLayer) {
            QImage canvas((logical * c.dpr).toSize() + QSize(8, 8), QImage::Format_ARGB32_Premultiplied);
            canvas.setDevicePixelRatio(c.dpr);
            canvas.fill(QColor(240, 244, 246));
            QPainter p(&canvas);
            drawLayer(p);
            return canvas;
        };
        const QImage before = onCanvas([&](QPainter& p) { p.drawImage(QPointF(2, 3), full); });
        const QImage after = onCanvas([&](QPainter& p) { Blur::draw(p, QPointF(2, 3), layer); });
        int worst = 0;
        double total = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x) {
                const QRgb a = before.pixel(x, y), b = after.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                worst = std::max(worst, d);
                total += d;
            }
        // Qt's smooth scaling rounds down: on average under a step of 8-bit colour lighter, at
        // worst three. A wrong scale is far off; a layer two pixels out of place, several steps.
        EXPECT_LE(worst, 3);
        EXPECT_LT(total / (before.width() * before.height()), 1.0);
    }
    Blur::clearCache();
}

}  // namespace

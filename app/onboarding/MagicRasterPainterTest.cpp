// The welcome scene drawn by the raster painter, as it is where OpenGL would be the processor's
// own: the wand appears from nothing, the light opens where the presence lives and nowhere
// else, the card is there until the cast, and the painter says what part it drew on.
#include "onboarding/MagicOnboarding.h"
#include "onboarding/MagicRasterPainter.h"
#include "onboarding/MagicScene.h"

#include <QImage>
#include <gtest/gtest.h>

namespace murmelo {
namespace {

constexpr float RASTER_STEP = 1.0f / 60;

int opaqueRaster(const QImage& image, const QRect& r, int alpha = 250) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += qAlpha(image.pixel(x, y)) >= alpha;
    return n;
}

void keepRaster(const QImage& image, const QString& name) {
    // For a person's look: MURMELO_GRAB_DIR keeps the frames.
    if (const QString dir = qEnvironmentVariable("MURMELO_GRAB_DIR"); !dir.isEmpty()) image.save(dir + '/' + name);
}

// A 1440x900 screen's scene at one pixel a point.
struct RasterStage {
    MagicScene scene{1.6f};
    MagicHUD hud{QSizeF(1440, 900), false};
    RasterStage() {
        scene.destination = {720, 900 - 23.25f};
        scene.presenceScale = 1;
    }
    MagicRasterFrame frame(bool overlay = false) {
        hud.update(scene);
        return MagicRasterFrame::capture(scene, hud, QSize(1440, 900), overlay ? MagicOverlayImages::card(hud, 1) : QImage(),
                                         overlay ? MagicOverlayImages::skip(hud, 1) : QImage());
    }
};

TEST(MagicRasterPainter, TheWandAppearsFromNothingWithItsFrontAndStandsWholeOnceAssembled) {
    RasterStage stage;
    MagicRasterPainter painter;
    QRect drawn;
    QImage empty(1440, 900, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    painter.paint(empty, stage.frame(), &drawn);
    EXPECT_EQ(opaqueRaster(empty, empty.rect(), 1), 0) << "nothing assembled, nothing shown";
    EXPECT_TRUE(drawn.isEmpty());

    while (stage.scene.assembled() < 0.5f) stage.scene.advance(RASTER_STEP);
    const QImage half = painter.paint(stage.frame());
    keepRaster(half, QStringLiteral("raster-wand-half.png"));
    while (stage.scene.assembled() < 1) stage.scene.advance(RASTER_STEP);
    const QImage whole = painter.paint(stage.frame());
    keepRaster(whole, QStringLiteral("raster-wand.png"));
    const int halfCount = opaqueRaster(half, half.rect()), wholeCount = opaqueRaster(whole, whole.rect());
    EXPECT_GT(halfCount, 200);
    EXPECT_GT(wholeCount, 3 * halfCount / 2) << halfCount;
    // Lit, not a black silhouette: the key light shows on the side that faces it.
    int lit = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x) {
            const QRgb p = whole.pixel(x, y);
            lit += qAlpha(p) == 255 && qRed(p) > 90;
        }
    EXPECT_GT(lit, 20);
}

TEST(MagicRasterPainter, TheWandsShadingFollowsItsDissolvingFront) {
    MagicVertex v{};
    v.position = {720, 450, 600, 1};
    v.normal = {0, 0, 1, 0};
    v.surface = {0, 100, 0, 11};
    MagicUniforms u;
    u.viewport = {1440, 900, 0, 0};
    u.magic = {0, 0, 0, 0};
    EXPECT_EQ(MagicRasterPainter::shadeWand(v, u).alpha(), 0) << "nothing revealed at progress 0";
    u.magic[3] = 1;
    const QColor whole = MagicRasterPainter::shadeWand(v, u);
    EXPECT_EQ(whole.alpha(), 255);
    // Mid-way the front at this point glows amber over the dark wood.
    u.magic[3] = (v.surface.y + 54) / 284 * 0.8f / 1.16f + 0.15f;
    const QColor front = MagicRasterPainter::shadeWand(v, u);
    EXPECT_GT(front.red(), whole.red() + 40) << front.name().toStdString() << " " << whole.name().toStdString();
}

TEST(MagicRasterPainter, TheLightOpensAtThePresenceAndNowhereElseAndTheCardGoesWithTheCast) {
    RasterStage stage;
    MagicRasterPainter painter;
    while (stage.scene.assembled() < 1) stage.scene.advance(RASTER_STEP);
    const QImage waiting = painter.paint(stage.frame(true));
    const MagicRasterFrame before = stage.frame(true);
    EXPECT_GT(opaqueRaster(waiting, before.cardRect, 180), before.cardRect.width() * before.cardRect.height() / 2)
        << "the card stands while the scene waits";
    EXPECT_GT(opaqueRaster(waiting, before.skipRect, 200), 1000) << "and the skip button";

    stage.scene.summon();
    while (stage.scene.presenceTime() < 2.0f) stage.scene.advance(RASTER_STEP);
    const MagicRasterFrame frame = stage.frame(true);
    ASSERT_TRUE(frame.light.has_value());
    EXPECT_EQ(frame.cardOpacity, 0);
    QImage lit(frame.pixels, QImage::Format_ARGB32_Premultiplied);
    lit.fill(Qt::transparent);
    QRect drawn;
    painter.paint(lit, frame, &drawn);
    keepRaster(lit, QStringLiteral("raster-light.png"));
    // The light hangs from the top edge's centre.
    EXPECT_NEAR(frame.lightRect.center().x(), 720, 1);
    EXPECT_LE(frame.lightRect.top(), 0);
    EXPECT_GT(opaqueRaster(lit, QRect(680, 0, 80, 40), 128), 200);
    EXPECT_EQ(opaqueRaster(lit, QRect(0, 500, 600, 200), 1), 0);
    EXPECT_EQ(opaqueRaster(lit, QRect(840, 500, 600, 200), 1), 0);
    EXPECT_LT(opaqueRaster(lit, before.cardRect, 180), 20) << "the card is gone, only the light is there";
    // Nothing outside what the painter says it drew on.
    EXPECT_TRUE(drawn.contains(QRect(680, 0, 80, 40)));
    QImage outside = lit.copy();
    for (int y = drawn.top(); y <= drawn.bottom(); ++y)
        for (int x = drawn.left(); x <= drawn.right(); ++x) outside.setPixel(x, y, 0);
    EXPECT_EQ(opaqueRaster(outside, outside.rect(), 1), 0);
}

}  // namespace
}  // namespace murmelo

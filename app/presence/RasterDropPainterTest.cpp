#include "presence/DropDrawing.h"
#include "presence/DropPresenceWindows.h"
#include "presence/RasterDropPainter.h"

#include "ImageMeasures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace murmelo {
namespace {

// OpenGL only where a graphics processor draws it; the software renderers and a probe that
// found nothing go to the raster painter, and the override wins.
TEST(DropDrawingTest, OpenGlOnlyWhereTheHardwareDrawsIt) {
    struct Case {
        const char* name;
        QByteArray override;
        bool renderNode;
        std::optional<QByteArray> probed;
        DropDrawing::Kind expected;
    };
    const Case cases[] = {
        {"no render node", "", false, std::nullopt, DropDrawing::Kind::raster},
        {"llvmpipe behind a render node", "", true, QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)"), DropDrawing::Kind::raster},
        {"softpipe", "", true, QByteArray("softpipe"), DropDrawing::Kind::raster},
        {"a probe that found no OpenGL", "", true, QByteArray(), DropDrawing::Kind::raster},
        {"a graphics processor", "", true, QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)"), DropDrawing::Kind::openGl},
        {"forced OpenGL without a render node", "opengl", false, std::nullopt, DropDrawing::Kind::openGl},
        {"forced raster on a graphics processor", "raster", true, QByteArray("Mesa Intel(R) UHD Graphics 620"), DropDrawing::Kind::raster},
        {"an unknown override is ignored", "vulkan", false, std::nullopt, DropDrawing::Kind::raster},
    };
    for (const Case& c : cases) {
        QString reason;
        EXPECT_EQ(DropDrawing::decide(c.override, c.renderNode, c.probed, &reason), c.expected) << c.name;
        EXPECT_FALSE(reason.isEmpty()) << c.name;
    }
}

TEST(DropDrawingTest, ARenderNodeIsWhatCountsNotACardOrAnything) {
    QTemporaryDir dri;
    EXPECT_FALSE(DropDrawing::hasRenderNode(dri.path()));
    EXPECT_FALSE(DropDrawing::hasRenderNode(dri.filePath("missing")));
    QFile(dri.filePath("card0")).open(QIODevice::WriteOnly);
    EXPECT_FALSE(DropDrawing::hasRenderNode(dri.path())) << "a display card alone (virtual machines) draws nothing";
    QFile(dri.filePath("renderD128")).open(QIODevice::WriteOnly);
    EXPECT_TRUE(DropDrawing::hasRenderNode(dri.path()));
}

// Every pixel premultiplied: no channel above its alpha.
bool premultiplied(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (std::max({qRed(p), qGreen(p), qBlue(p)}) > qAlpha(p)) return false;
        }
    return true;
}

TEST(RasterDropPainterTest, TheLightShinesFromItsSourceAndNothingIsDrawnWhenItRests) {
    RasterDropPainter painter;
    SolarUniforms resting = test::shownLight();
    resting.reveal = 0;
    resting.levelFast = 0;
    const QImage hidden = painter.light(resting, false, QSize(560, 340));
    EXPECT_TRUE(test::nothingDrawn(hidden)) << "reveal 0 draws nothing at all";

    for (const test::LightSourceCase& c : test::LIGHT_SOURCE_CASES) {
        const QImage image = painter.light(test::shownLight(c.edgeSide), false, c.size);
        // For a person's look: MURMELO_GRAB_DIR keeps the frames.
        if (const QString dir = qEnvironmentVariable("MURMELO_GRAB_DIR"); !dir.isEmpty())
            image.save(QStringLiteral("%1/raster-light-%2.png").arg(dir).arg(int(c.edgeSide)));
        const QPoint p = test::brightestBlock(image);
        EXPECT_TRUE(c.where.contains(p)) << c.edgeSide << ": " << p.x() << "," << p.y();
        EXPECT_TRUE(premultiplied(image)) << c.edgeSide;
        if (c.edgeSide == 0) {
            EXPECT_GT(qAlpha(image.pixel(280, 150)), 40) << "the fan below the source";
            EXPECT_EQ(qAlpha(image.pixel(2, 337)), 0) << "the far corner";
        }
    }
    // Twice the pixels at scale 2: the same light, not a quarter of it.
    SolarUniforms sharp = test::shownLight();
    sharp.scale = 2;
    const QImage doubled = painter.light(sharp, false, QSize(1120, 680));
    EXPECT_TRUE(QRect(480, 0, 160, 120).contains(test::brightestBlock(doubled)));
    EXPECT_GT(qAlpha(doubled.pixel(560, 300)), 40);
}

TEST(RasterDropPainterTest, CloudChangesOnlyTheColourAndTheMeetingLookHasNoSource) {
    RasterDropPainter painter;
    SolarUniforms u = test::shownLight();
    const QImage warm = painter.light(u, false, QSize(560, 340));
    u.cloud = 1;
    const QImage cloud = painter.light(u, true, QSize(560, 340));
    const test::PixelChanges changes = test::pixelChanges(warm, cloud);
    EXPECT_EQ(changes.alpha, 0);
    EXPECT_GT(changes.any, 1000);

    EXPECT_GT(qAlpha(warm.pixel(280, 23)), 128) << "the source glows";
    u.cloud = 0;
    u.particleOnly = 1;
    const QImage motes = painter.light(u, false, QSize(560, 340));
    EXPECT_LT(qAlpha(motes.pixel(280, 23)), 26) << "no source glow";
    EXPECT_LT(qAlpha(motes.pixel(280, 150)), 26) << "no beams";
    int most = 0;
    for (int y = 0; y < motes.height(); ++y)
        for (int x = 0; x < motes.width(); ++x) most = std::max(most, qAlpha(motes.pixel(x, y)));
    EXPECT_GT(most, 26) << "the motes are there";
}

// The top window of the water drop: 214x127 points at 2x.
const QSize TOP_PX(428, 254);

DropUniforms stillWater(float emerge) {
    DropUniforms u;
    u.scale = 2;
    u.time = 3;
    u.emerge = emerge;
    return u;
}

TEST(RasterDropPainterTest, TheWaterDropKeepsTheShadersSizesFromTheRestingStripToTheFullDrop) {
    RasterDropPainter painter;
    struct Case {
        float emerge;
        double widthPt, bottomPt;  // bottom: below the window's top edge (the line hangs at 2 pt)
    };
    for (const Case& c : {Case{0, 96, 2 + 5}, Case{1, 150, 2 + 30 * 150.0 / 104}}) {
        const QImage image = painter.water(stillWater(c.emerge), TOP_PX);
        if (const QString dir = qEnvironmentVariable("MURMELO_GRAB_DIR"); !dir.isEmpty())
            image.save(QStringLiteral("%1/raster-water-%2.png").arg(dir).arg(c.emerge));
        const QRect box = test::coveredBox(image);
        EXPECT_NEAR(box.width(), 2 * c.widthPt, 3) << "emerge " << c.emerge;
        EXPECT_NEAR(box.bottom() + 1, 2 * c.bottomPt, 2) << "emerge " << c.emerge;
        EXPECT_NEAR(box.center().x(), TOP_PX.width() / 2.0, 1.5) << "centred under the anchor";
        EXPECT_EQ(box.top(), 0) << "the drop hangs from the top edge";
        EXPECT_TRUE(premultiplied(image));
    }
    // In the bottom-right corner the drop is turned over and rises from the bottom edge.
    const DropRenderTransform corner = DropRenderTransform::corner(DropPlacement::bottomRight, OrbDesign::water);
    DropUniforms u = stillWater(1);
    u.sourceAnchorX = float(corner.sourceAnchor.x());
    u.yTop = float(corner.sourceAnchor.y());
    u.outputAnchorX = float(corner.outputAnchor.x());
    u.outputAnchorY = float(corner.outputAnchor.y());
    u.rotationCos = float(std::cos(corner.rotation));
    u.rotationSin = float(std::sin(corner.rotation));
    u.mirrorX = float(corner.mirrorX);
    const QRect risen = test::coveredBox(painter.water(u, TOP_PX));
    EXPECT_EQ(risen.bottom(), TOP_PX.height() - 1);
    EXPECT_NEAR(risen.top(), TOP_PX.height() - 2 * (30 * 150.0 / 104), 2);
}

TEST(RasterDropPainterTest, TheVoiceMovesTheWaterAndCloudWorkOnlyItsColour) {
    RasterDropPainter painter;
    DropUniforms u = stillWater(1);
    u.lv = 0.4f;
    u.lvF = 0.5f;
    const QImage a = painter.water(u, TOP_PX);
    u.time += 0.05f;
    const QImage b = painter.water(u, TOP_PX);
    EXPECT_NE(test::coveredBox(a), test::coveredBox(b)) << "a voice ripples the outline from frame to frame";
    const QImage warm = painter.water(u, TOP_PX);
    u.cloud = 1;
    const QImage cloud = painter.water(u, TOP_PX);
    const test::PixelChanges changes = test::pixelChanges(warm, cloud);
    EXPECT_EQ(changes.alpha, 0);
    EXPECT_GT(changes.any, 1000);
}

}  // namespace
}  // namespace murmelo

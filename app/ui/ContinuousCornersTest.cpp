#include "ui/ContinuousCorners.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <cmath>

namespace murmelo {
namespace {

TEST(ContinuousCornersTest, CornersCurveEarlierAndFlatterThanACircle) {
    for (double r : {7.0, 12.0, 15.0, 28.0}) {
        const QRectF rect(10, 20, 200, 120);
        const QPainterPath path = ContinuousCorners::path(rect, r);
        EXPECT_EQ(path.boundingRect(), rect) << r;
        // The corner itself is cut; the middle of each edge is on the shape.
        EXPECT_FALSE(path.contains(rect.topLeft() + QPointF(0.2, 0.2))) << r;
        EXPECT_TRUE(path.contains(QPointF(rect.center().x(), rect.top() + 0.01))) << r;
        EXPECT_TRUE(path.contains(QPointF(rect.right() - 0.01, rect.center().y()))) << r;
        // Past one and a half radii the edge is straight; at one radius it has already left the
        // edge, where a circular corner would just be meeting it.
        EXPECT_TRUE(path.contains(QPointF(rect.right() - 1.6 * r, rect.top() + 0.001))) << r;
        EXPECT_FALSE(path.contains(QPointF(rect.right() - 1.0 * r, rect.bottom() - 0.001))) << r;
        EXPECT_TRUE(path.contains(rect.bottomLeft() + QPointF(0.5 * r, -0.5 * r))) << r;
        // The four corners are the same curve turned.
        for (const QPointF& in : {QPointF(0.32 * r, 0.32 * r), QPointF(0.9 * r, 0.1 * r)}) {
            const bool tl = path.contains(rect.topLeft() + in);
            EXPECT_EQ(path.contains(rect.topRight() + QPointF(-in.x(), in.y())), tl) << r;
            EXPECT_EQ(path.contains(rect.bottomRight() - in), tl) << r;
            EXPECT_EQ(path.contains(rect.bottomLeft() + QPointF(in.x(), -in.y())), tl) << r;
        }
    }
}

TEST(ContinuousCornersTest, RadiusShrinksToFitAndZeroIsARectangle) {
    const QRectF bar(0, 0, 100, 4);
    const QPainterPath capsule = ContinuousCorners::path(bar, 50);
    EXPECT_EQ(capsule.boundingRect(), bar);
    EXPECT_TRUE(capsule.contains(QPointF(50, 2)));
    EXPECT_TRUE(capsule.contains(QPointF(2, 2)));  // the ends meet at the short side's middle
    EXPECT_FALSE(capsule.contains(QPointF(0.3, 0.3)));
    const QPainterPath square = ContinuousCorners::path(QRectF(0, 0, 20, 20), 0);
    EXPECT_TRUE(square.contains(QPointF(0.1, 0.1)));
}

// A 1-wide outline of a whole-pixel rectangle fills whole pixels: no half-lit neighbour.
TEST(ContinuousCornersTest, OutlineSitsOnTheHalfPixel) {
    QImage img(60, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        ContinuousCorners::paint(p, QRectF(0, 0, 60, 40), 12, Qt::transparent, Qt::black);
    }
    EXPECT_EQ(img.pixelColor(30, 0).alpha(), 255);
    EXPECT_EQ(img.pixelColor(30, 1).alpha(), 0);
    EXPECT_EQ(img.pixelColor(59, 20).alpha(), 255);
    EXPECT_EQ(img.pixelColor(58, 20).alpha(), 0);
    EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0);
}

}  // namespace
}  // namespace murmelo

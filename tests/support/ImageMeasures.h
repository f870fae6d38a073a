#pragma once
// Measures of drawn frames that the drop's tests compare: where the light is brightest, what
// the drawing covers, how two frames differ.
#include "presence/DropMotion.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <algorithm>
#include <array>
#include <cstdlib>

namespace murmelo::test {

// A still, fully shown light with some voice, as both painters' tests draw it.
inline SolarUniforms shownLight(float edgeSide = 0) {
    SolarUniforms u;
    u.scale = 1;
    u.reveal = 1;
    u.levelFast = 0.3f;
    u.motion = 0;
    u.edgeSide = edgeSide;
    return u;
}

// The centre of the brightest 20x20 block (stepped by 10 pixels).
inline QPoint brightestBlock(const QImage& image) {
    QPoint best;
    double bestSum = -1;
    for (int by = 0; by + 20 <= image.height(); by += 10)
        for (int bx = 0; bx + 20 <= image.width(); bx += 10) {
            double sum = 0;
            for (int y = by; y < by + 20; ++y)
                for (int x = bx; x < bx + 20; ++x) {
                    const QRgb p = image.pixel(x, y);
                    sum += qRed(p) + qGreen(p) + qBlue(p);
                }
            if (sum > bestSum) {
                bestSum = sum;
                best = QPoint(bx + 10, by + 10);
            }
        }
    return best;
}

// Where the light's source shines for each edge side (0 the top centre, 1 and -1 a corner),
// whichever painter draws it: the window's size and the brightest block's place (top-left origin).
struct LightSourceCase {
    float edgeSide;
    QSize size;
    QRect where;
};
inline constexpr std::array<LightSourceCase, 3> LIGHT_SOURCE_CASES{{
    {0, QSize(560, 340), QRect(240, 0, 80, 60)},
    {1, QSize(360, 360), QRect(0, 300, 60, 60)},
    {-1, QSize(360, 360), QRect(300, 300, 60, 60)},
}};

// Every pixel fully transparent: nothing drawn at all.
inline bool nothingDrawn(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != 0) return false;
    return true;
}

// The box of the pixels at least half covered.
inline QRect coveredBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) >= 128) box |= QRect(x, y, 1, 1);
    return box;
}

// The mean difference of the colour channels, summed over red, green and blue (0 ... 765).
inline double meanDifference(const QImage& a, const QImage& b) {
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (a.width() * a.height());
}

// How many pixels of two frames of one size differ in their alpha, and at all.
struct PixelChanges {
    int alpha = 0;
    int any = 0;
};
inline PixelChanges pixelChanges(const QImage& a, const QImage& b) {
    PixelChanges changes;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            changes.alpha += qAlpha(a.pixel(x, y)) != qAlpha(b.pixel(x, y));
            changes.any += a.pixel(x, y) != b.pixel(x, y);
        }
    return changes;
}

}  // namespace murmelo::test

#include "ui/Blur.h"

#include <QCache>
#include <QPainter>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <vector>

namespace murmelo::Blur {

namespace {
std::vector<float> kernel(double sigma) {
    const int reach = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> k(2 * reach + 1);
    double sum = 0;
    for (int i = -reach; i <= reach; ++i) sum += k[i + reach] = float(std::exp(-0.5 * i * i / (sigma * sigma)));
    for (float& v : k) v = float(v / sum);
    return k;
}

// One direction: a line of `count` pixels `step` floats apart, into out.
void pass(const float* in, float* out, int count, int step, const std::vector<float>& k) {
    const int reach = int(k.size() / 2);
    for (int i = 0; i < count; ++i) {
        float acc[4] = {0, 0, 0, 0};
        const int lo = std::max(0, i - reach), hi = std::min(count - 1, i + reach);
        for (int j = lo; j <= hi; ++j) {
            const float w = k[j - i + reach];
            const float* p = in + std::ptrdiff_t(j) * step;
            for (int c = 0; c < 4; ++c) acc[c] += w * p[c];
        }
        float* o = out + std::ptrdiff_t(i) * step;
        for (int c = 0; c < 4; ++c) o[c] = acc[c];
    }
}
}  // namespace

QImage blurred(const QImage& image, double radius) {
    const double s = sigma(radius);
    QImage src = image.convertToFormat(QImage::Format_RGBA32FPx4_Premultiplied);
    if (s <= 0 || src.isNull()) return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = src.width(), h = src.height();
    const auto k = kernel(s);
    QImage tmp(src.size(), src.format());
    // Rows: neighbours 4 floats apart; columns: a scan line apart.
    for (int y = 0; y < h; ++y)
        pass(reinterpret_cast<const float*>(src.constScanLine(y)), reinterpret_cast<float*>(tmp.scanLine(y)), w, 4, k);
    const int rowFloats = int(src.bytesPerLine() / sizeof(float));
    for (int x = 0; x < w; ++x)
        pass(reinterpret_cast<const float*>(tmp.constBits()) + 4 * x, reinterpret_cast<float*>(src.bits()) + 4 * x, h,
             rowFloats, k);
    QImage out = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out;
}

QImage blurredCoverage(const QImage& coverage, double radius, const QColor& color) {
    const QImage a = coverage.convertToFormat(QImage::Format_Alpha8);
    const int w = a.width(), h = a.height();
    QImage out(a.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(coverage.devicePixelRatio());
    if (a.isNull()) return out;
    const auto k = kernel(std::max(sigma(radius), 1e-3));
    const int reach = int(k.size() / 2);
    std::vector<float> src(size_t(w) * size_t(h)), tmp(src.size());
    for (int y = 0; y < h; ++y) {
        const uchar* line = a.constScanLine(y);
        for (int x = 0; x < w; ++x) src[size_t(y) * size_t(w) + size_t(x)] = line[x] / 255.0f;
    }
    const auto blurLine = [&](const float* in, float* to, int count, std::ptrdiff_t step) {
        for (int i = 0; i < count; ++i) {
            float acc = 0;
            const int lo = std::max(0, i - reach), hi = std::min(count - 1, i + reach);
            for (int j = lo; j <= hi; ++j) acc += k[size_t(j - i + reach)] * in[j * step];
            to[i * step] = acc;
        }
    };
    for (int y = 0; y < h; ++y) blurLine(&src[size_t(y) * size_t(w)], &tmp[size_t(y) * size_t(w)], w, 1);
    for (int x = 0; x < w; ++x) blurLine(&tmp[size_t(x)], &src[size_t(x)], h, w);
    const float r = float(color.redF()), g = float(color.greenF()), b = float(color.blueF()), alpha = float(color.alphaF());
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float c = std::clamp(src[size_t(y) * size_t(w) + size_t(x)], 0.0f, 1.0f) * alpha;
            line[x] = qRgba(qRound(r * c * 255), qRound(g * c * 255), qRound(b * c * 255), qRound(c * 255));
        }
    }
    return out;
}

QImage withShadow(const QImage& layer, const QColor& color, double radius, QPointF offset) {
    const double dpr = layer.devicePixelRatio();
    QImage tint(layer.size(), QImage::Format_ARGB32_Premultiplied);
    tint.setDevicePixelRatio(dpr);
    tint.fill(Qt::transparent);
    {
        QPainter p(&tint);
        p.drawImage(offset, layer);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(0, 0), QSizeF(layer.size()) / dpr), color);
    }
    QImage out = radius > 0 ? blurred(tint, radius * dpr) : tint;
    out.setDevicePixelRatio(dpr);
    QPainter p(&out);
    p.drawImage(QPointF(0, 0), layer);
    return out;
}

namespace {
// About 64 MB of premultiplied pixels.
QCache<QString, QImage>& layerCache() {
    static QCache<QString, QImage> cache(64 * 1024 * 1024);
    return cache;
}
}  // namespace

// A Gaussian of three pixels' deviation varies so slowly that its samples, drawn back
// bilinearly at a larger scale, miss the full-resolution blur by about Qt's own rounding.
constexpr double STORED_SIGMA = 3;
// Beyond this the sharp shape, rasterised at the coarse grid, would lose its corners' place.
constexpr int MAX_REDUCTION = 8;

int reduction(double dpr, double radius, double softness) {
    const double soft = std::sqrt(radius * radius + softness * softness) * dpr;
    return std::clamp(int(soft / STORED_SIGMA), 1, MAX_REDUCTION);
}

QImage cached(const QString& key, QSize logicalSize, double dpr, double radius,
              const std::function<void(QPainter&)>& draw, double softness) {
    const QString full = key + QStringLiteral("|%1x%2@%3r%4s%5")
                                   .arg(logicalSize.width())
                                   .arg(logicalSize.height())
                                   .arg(dpr)
                                   .arg(radius)
                                   .arg(softness);
    if (const QImage* hit = layerCache().object(full)) return *hit;
    // The layer is drawn straight at its stored grid: the full-size sharp image and its
    // float copies are never made.
    const double ratio = dpr / reduction(dpr, radius, softness);
    QImage sharp((QSizeF(logicalSize) * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    sharp.fill(Qt::transparent);
    {
        QPainter p(&sharp);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(ratio, ratio);
        draw(p);
    }
    auto* out = new QImage(radius > 0 ? blurred(sharp, radius * ratio) : sharp);
    out->setDevicePixelRatio(ratio);
    const QImage result = *out;
    layerCache().insert(full, out, int(std::min<qsizetype>(out->sizeInBytes(), 64 * 1024 * 1024)));
    return result;
}

void draw(QPainter& p, QPointF topLeft, const QImage& layer) {
    // A layer kept at the screen's own resolution is drawn as it always was.
    if (p.device() && layer.devicePixelRatio() == p.device()->devicePixelRatioF()) {
        p.drawImage(topLeft, layer);
        return;
    }
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(topLeft, layer.deviceIndependentSize()), layer, QRectF(layer.rect()));
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

int cachedCount() { return int(layerCache().count()); }
void clearCache() { layerCache().clear(); }

}  // namespace murmelo::Blur

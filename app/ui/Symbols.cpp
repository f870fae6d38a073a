#include "ui/Symbols.h"

#include "base/Bundle.h"
#include "base/Log.h"

#include <QFileInfo>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QSet>
#include <QSvgRenderer>
#include <cmath>
#include <memory>

namespace murmelo::Symbols {
namespace {

QString folder() { return Bundle::resourcePath(QStringLiteral("symbols")); }

// One parsed drawing per name, kept for the life of the process; a missing or unreadable
// file is remembered as null so that it is not read again.
QSvgRenderer* renderer(const QString& name) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto it = renderers.find(name);
    if (it == renderers.end()) {
        std::shared_ptr<QSvgRenderer> r;
        // Names come from code, but keep them to plain file names all the same.
        if (!name.isEmpty() && !name.contains('/') && !name.startsWith('.')) {
            const QString path = QDir(folder()).filePath(name + QStringLiteral(".svg"));
            if (QFileInfo::exists(path)) {
                r = std::make_shared<QSvgRenderer>(path);
                if (!r->isValid()) r.reset();
            }
        }
        it = renderers.insert(name, r);
    }
    return it->get();
}

QHash<QString, QImage>& imageCache() {
    static QHash<QString, QImage> cache;
    return cache;
}

QSet<QString>& loggedMissing() {
    static QSet<QString> logged;
    return logged;
}

// Black marks take the colour at their own coverage; white marks cut holes through what lies
// under them; grey edges between the two blend.
void tint(QImage& img, const QColor& color) {
    const QRgb rgb = color.rgb();
    const int alpha = color.alpha();
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            const int a = qAlpha(c);
            if (a == 0) continue;
            const int ink = 255 - qGray(c);
            line[x] = qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), a * ink / 255 * alpha / 255);
        }
    }
}

void paintMissing(QPainter& p, const QRectF& square, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = color;
    c.setAlphaF(c.alphaF() * 0.6);
    QPen pen(c, std::max(1.0, square.width() / 12));
    pen.setStyle(Qt::DashLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double inset = square.width() * 0.2;
    p.drawRoundedRect(square.adjusted(inset, inset, -inset, -inset), square.width() / 10, square.width() / 10);
    p.restore();
}

class SymbolIconEngine final : public QIconEngine {
public:
    explicit SymbolIconEngine(QString name) : name_(std::move(name)) {}

    void paint(QPainter* p, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const QPalette palette = QGuiApplication::palette();
        const QPalette::ColorGroup group = mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active;
        const QPalette::ColorRole role = mode == QIcon::Selected ? QPalette::HighlightedText : QPalette::WindowText;
        Symbols::paint(*p, rect, name_, palette.color(group, role));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(), size), mode, state);
        return pm;
    }
    QIconEngine* clone() const override { return new SymbolIconEngine(name_); }
    QString key() const override { return QStringLiteral("murmelo.symbol"); }

private:
    QString name_;
};

}  // namespace

bool has(const QString& name) { return renderer(name) != nullptr; }

QStringList names() {
    QStringList all;
    for (const QFileInfo& f : QDir(folder()).entryInfoList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
        all << f.completeBaseName();
    return all;
}

QImage image(const QString& name, double side, const QColor& color, double dpr) {
    QSvgRenderer* r = renderer(name);
    const int px = int(std::lround(side * dpr));
    if (!r || px <= 0) return {};
    const QString key = QStringLiteral("%1|%2|%3").arg(name).arg(px).arg(color.rgba(), 8, 16);
    QHash<QString, QImage>& cache = imageCache();
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    QImage img(px, px, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        r->render(&p, QRectF(0, 0, px, px));
    }
    tint(img, color);
    img.setDevicePixelRatio(dpr);
    // Views ask for a handful of sizes and colours; a runaway caller only costs a refill.
    if (cache.size() > 512) cache.clear();
    cache.insert(key, img);
    return img;
}

void paint(QPainter& p, const QRectF& box, const QString& name, const QColor& color) {
    const double side = std::min(box.width(), box.height());
    if (side <= 0) return;
    const QRectF square(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QImage img = image(name, side, color, dpr);
    if (img.isNull()) {
        if (!loggedMissing().contains(name)) {
            loggedMissing().insert(name);
            logLine(QStringLiteral("символ: нет рисунка ") + name);
        }
        paintMissing(p, square, color);
        return;
    }
    p.drawImage(square, img);
}

QIcon icon(const QString& name) {
    if (!has(name)) return QIcon();
    return QIcon(new SymbolIconEngine(name));
}

void resetForTesting() {
    loggedMissing().clear();
    imageCache().clear();
}

}  // namespace murmelo::Symbols

#include "ui/Symbols.h"

#include "TestEnvironment.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

// Every symbol name the program's views and menus ask for.
const char* const usedNames[] = {
    "xmark", "xmark.circle.fill", "checkmark", "checkmark.circle.fill", "checkmark.shield",
    "chevron.right", "chevron.forward", "chevron.left", "chevron.down", "chevron.up",
    "chevron.up.chevron.down", "trash", "waveform", "doc.on.doc", "doc.on.clipboard", "mic", "folder",
    "cup.and.saucer", "text.bubble", "square.and.arrow.up", "rectangle.2.swap", "magnifyingglass", "lock",
    "lock.fill", "lock.open", "lock.file", "gearshape", "exclamationmark.triangle",
    "exclamationmark.triangle.fill", "arrow.clockwise", "text.quote", "text.insert", "text.alignleft",
    "stopwatch", "power", "plus.circle", "pin", "pin.fill", "person.crop.circle", "pencil", "minus", "equal",
    "list.bullet.rectangle", "keyboard", "keyboard.badge.ellipsis", "key", "info.circle", "hourglass",
    "eye.slash", "circle", "chart.bar.fill", "arrow.uturn.backward", "arrow.up.right",
    "arrow.up.left.and.arrow.down.right", "arrow.turn.down.left", "arrow.right", "hammer",
    "character.cursor.ibeam", "text.badge.checkmark", "text.line.first.and.arrowtriangle.forward",
    "wand.and.stars", "selection.pin.in.out", "arrowshape.turn.up.left", "text.viewfinder", "person.wave.2",
    "character.book.closed", "briefcase", "face.smiling", "globe", "lightbulb", "ellipsis", "sparkles",
    "text.document", "paintbrush", "archivebox", "video", "slider.horizontal.3", "desktopcomputer", "cloud",
};

struct Coverage {
    int inked = 0;       // pixels with any coverage
    int offColour = 0;   // well covered pixels whose colour is not the tint
};

Coverage coverage(const QImage& img, const QColor& tint) {
    Coverage c;
    const QImage plain = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb p = plain.pixel(x, y);
            if (qAlpha(p) == 0) continue;
            ++c.inked;
            // Faint edge pixels lose colour precision on premultiplied surfaces.
            const bool near = std::abs(qRed(p) - tint.red()) <= 3 && std::abs(qGreen(p) - tint.green()) <= 3 &&
                              std::abs(qBlue(p) - tint.blue()) <= 3;
            if (qAlpha(p) >= 64 && !near) ++c.offColour;
        }
    return c;
}

QImage canvas(int side) {
    QImage img(side, side, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

TEST(Symbols, EveryUsedNameHasADrawingThatTakesTheCallersColour) {
    const QColor tint(30, 140, 220);
    const QStringList bundled = Symbols::names();
    for (const char* name : usedNames) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(bundled.contains(QString::fromLatin1(name)));
        ASSERT_TRUE(Symbols::has(name));
        const QImage img = Symbols::image(name, 24, tint);
        ASSERT_EQ(img.size(), QSize(24, 24));
        const Coverage c = coverage(img, tint);
        // A real drawing, not a blot filling the square, and in no colour but the tint.
        EXPECT_GT(c.inked, 20);
        EXPECT_LT(c.inked, 24 * 24 * 9 / 10);
        EXPECT_EQ(c.offColour, 0);
        EXPECT_FALSE(Symbols::icon(name).isNull());
    }
    // Every file of the set parses.
    for (const QString& name : bundled) EXPECT_TRUE(Symbols::has(name)) << name.toStdString();
}

TEST(Symbols, WhiteMarksCutThroughAndDeviceRatioSharpens) {
    const QImage img = Symbols::image("xmark.circle.fill", 48, Qt::black);
    // The cross is cut out of the disc: its centre is clear, the disc around it is solid.
    EXPECT_EQ(qAlpha(img.pixel(24, 24)), 0);
    EXPECT_EQ(qAlpha(img.pixel(24, 8)), 255);
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);

    const QImage sharp = Symbols::image("xmark", 16, Qt::black, 2.0);
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    EXPECT_DOUBLE_EQ(sharp.devicePixelRatio(), 2.0);
    // A half-transparent colour keeps its alpha.
    const QImage faint = Symbols::image("circle", 24, QColor(0, 0, 0, 128));
    int strongest = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) strongest = std::max(strongest, qAlpha(faint.pixel(x, y)));
    EXPECT_LE(strongest, 128);
    EXPECT_GE(strongest, 120);
}

TEST(Symbols, PaintCentresOnTheShorterSide) {
    QImage img = canvas(40);
    {
        QPainter p(&img);
        Symbols::paint(p, QRectF(0, 10, 40, 20), "circle", Qt::black);
    }
    // Drawn within the 20 × 20 square in the middle, nothing outside it.
    int outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if ((x < 10 || x >= 30 || y < 10 || y >= 30) && qAlpha(img.pixel(x, y)) != 0) ++outside;
    EXPECT_EQ(outside, 0);
    EXPECT_GT(coverage(img, Qt::black).inked, 20);
}

TEST(Symbols, AMissingNameShowsAGapMarkAndLogsOnce) {
    test::TestEnvironment env;
    Symbols::resetForTesting();
    for (const QString& name : {QStringLiteral("no.such.symbol"), QStringLiteral(""), QStringLiteral("../symbols/xmark"),
                               QStringLiteral("/etc/passwd")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(Symbols::has(name));
        EXPECT_TRUE(Symbols::image(name, 24, Qt::black).isNull());
        // A menu item for it carries no icon.
        EXPECT_TRUE(Symbols::icon(name).isNull());
    }
    for (int i = 0; i < 2; ++i) {
        QImage img = canvas(24);
        QPainter p(&img);
        Symbols::paint(p, QRectF(0, 0, 24, 24), "no.such.symbol", Qt::black);
        p.end();
        EXPECT_GT(coverage(img, Qt::black).inked, 10) << "the gap is visible";
    }
    EXPECT_EQ(env.logLines().filter("символ: нет рисунка no.such.symbol").size(), 1);
}

TEST(Symbols, IconsFollowThePaletteOfTheirMode) {
    const QIcon icon = Symbols::icon("checkmark");
    const QPalette palette = QGuiApplication::palette();
    for (const auto& [mode, colour] :
         {std::pair{QIcon::Normal, palette.color(QPalette::Active, QPalette::WindowText)},
          std::pair{QIcon::Disabled, palette.color(QPalette::Disabled, QPalette::WindowText)}}) {
        const QImage img = icon.pixmap(QSize(32, 32), 1.0, mode).toImage();
        EXPECT_EQ(img.size(), QSize(32, 32));
        const Coverage c = coverage(img, colour);
        EXPECT_GT(c.inked, 20);
        EXPECT_EQ(c.offColour, 0) << int(mode);
    }
}

}  // namespace

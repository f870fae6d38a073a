#include "ui/FontEngines.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

// The font files the process maps: a face's engine maps its file for as long as it lives.
QStringList mappedFontFiles() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return {};
    QStringList files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash < 0) continue;
        const QString path = QString::fromUtf8(line.mid(slash));
        if ((path.endsWith(QLatin1String(".ttf")) || path.endsWith(QLatin1String(".otf")) ||
             path.endsWith(QLatin1String(".ttc"))) &&
            !files.contains(path))
            files << path;
    }
    return files;
}

// A window's text, set in a few sizes and weights and drawn; the fonts and painter are gone
// afterwards, as a closed window's are.
void drawText() {
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int size : {11, 15, 28})
        for (QFont::Weight weight : {QFont::Normal, QFont::Bold}) {
            QFont font(QStringLiteral("Sans Serif"), size, weight);
            p.setFont(font);
            p.drawText(QPointF(10, 10 + size * 2), QStringLiteral("Добро пожаловать, welcome"));
        }
}

TEST(FontEngines, TheFontsATextUsedAreLetGoAndDrawnAgainAfterwards) {
    drawText();
    const QStringList used = mappedFontFiles();
    ASSERT_FALSE(used.isEmpty()) << "no font file mapped after drawing text";

    ASSERT_TRUE(FontEngines::release());
    EXPECT_TRUE(mappedFontFiles().isEmpty()) << mappedFontFiles().join(' ').toStdString();

    // Text drawn later loads its font again and reads as before.
    QImage again(200, 60, QImage::Format_ARGB32_Premultiplied);
    again.fill(Qt::white);
    {
        QPainter p(&again);
        p.setFont(QFont(QStringLiteral("Sans Serif"), 15));
        p.drawText(QPointF(10, 40), QStringLiteral("Готово"));
    }
    EXPECT_NE(again, [] {
        QImage blank(200, 60, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::white);
        return blank;
    }());
    EXPECT_FALSE(mappedFontFiles().isEmpty());
}

}  // namespace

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
        if (path.startsWith(QLatin1String("/usr/share/fonts/")) && !files.contains(path)) files << path;
    }
    return files;
}

// A family nothing else in the tests sets its text in: what it maps is this test's own.
const QString FAMILY = QStringLiteral("DejaVu Serif");

// A window's text, set in a few sizes and weights and drawn; the fonts and painter are gone
// afterwards, as a closed window's are.
void drawText() {
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int size : {11, 15, 28})
        for (QFont::Weight weight : {QFont::Normal, QFont::Bold}) {
            QFont font(FAMILY, size, weight);
            p.setFont(font);
            p.drawText(QPointF(10, 10 + size * 2), QStringLiteral("Добро пожаловать, welcome"));
        }
}

// The files a text's fonts mapped that are mapped now.
QStringList stillMapped(const QStringList& used) {
    QStringList still;
    for (const QString& file : mappedFontFiles())
        if (used.contains(file)) still << file;
    return still;
}

TEST(FontEngines, TheFontsATextUsedAreLetGoAndDrawnAgainAfterwards) {
    // What other tests' live texts hold stays theirs.
    const QStringList before = mappedFontFiles();
    drawText();
    QStringList used;
    for (const QString& file : mappedFontFiles())
        if (!before.contains(file)) used << file;
    ASSERT_FALSE(used.isEmpty()) << "no font file mapped after drawing text";

    ASSERT_TRUE(FontEngines::release());
    EXPECT_TRUE(stillMapped(used).isEmpty()) << stillMapped(used).join(' ').toStdString();

    // Text drawn later loads its font again and reads as before.
    QImage again(200, 60, QImage::Format_ARGB32_Premultiplied);
    again.fill(Qt::white);
    {
        QPainter p(&again);
        p.setFont(QFont(FAMILY, 15));
        p.drawText(QPointF(10, 40), QStringLiteral("Готово"));
    }
    EXPECT_NE(again, [] {
        QImage blank(200, 60, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::white);
        return blank;
    }());
}

}  // namespace

#pragma once
// The theme's variants and widgets drawn alone, for the tests of what the interface paints.
#include "ui/Water.h"

#include <QImage>
#include <QRegion>
#include <QWidget>

namespace murmelo::test {

// The theme in each appearance and variant.
inline const Water lightPanel{false, false}, darkPanel{true, false}, lightSettings{false, true}, darkSettings{true, true};

// The widget and its children alone, on a transparent image: what they paint and nothing behind.
inline QImage renderAlone(QWidget& w) {
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

}  // namespace murmelo::test

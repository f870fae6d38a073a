#pragma once
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace murmelo::Symbols {

// Symbol images by the platform's symbol names ("chevron.left", "waveform", ...), drawn from
// our own small set of SVG files in resources/symbols. The drawings are black on clear with
// white marks for cut-outs; they take the caller's colour when painted, the way template
// images do.

// Whether the bundled set has a drawing of this name.
bool has(const QString& name);
// Every name the set draws, sorted.
QStringList names();

// The drawing in `color`, fitted to a square of `side` logical pixels rendered at `dpr`
// device pixels per logical one; a null image for a name without a drawing.
QImage image(const QString& name, double side, const QColor& color, double dpr = 1.0);

// Paints the symbol in `color`, centred in `box` on a square of the box's shorter side. A name
// without a drawing paints a small dashed square in its place, so that the gap shows on screen,
// and logs "символ: нет рисунка " + the name once per name.
void paint(QPainter& p, const QRectF& box, const QString& name, const QColor& color);

// An icon that takes the palette's text colour of its mode when drawn (menu items); a null
// icon for a name without a drawing, so that such an item shows no icon.
QIcon icon(const QString& name);

// Forgets which missing names were logged and the rendered images.
void resetForTesting();

}  // namespace murmelo::Symbols

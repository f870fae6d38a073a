#pragma once
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace murmelo {

// The symbols of the settings controls, by their symbol names, through the program's one
// symbol lookup.
QSizeF prefsSymbolSize(const QString& name, const QFont& font);
void paintPrefsSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& color);

}  // namespace murmelo

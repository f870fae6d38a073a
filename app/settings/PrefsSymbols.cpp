#include "settings/PrefsSymbols.h"

#include "ui/StatusMenu.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>

namespace murmelo {

QSizeF prefsSymbolSize(const QString&, const QFont& font) {
    const double side = QFontMetricsF(font).ascent();
    return {side, side};
}

void paintPrefsSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor&) {
    StatusMenu::symbolIcon(name).paint(&painter, rect.toRect());
}

}  // namespace murmelo

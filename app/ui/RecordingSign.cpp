#include "ui/RecordingSign.h"

#include "base/Localization.h"
#include "platform/WindowInput.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWindow>

namespace murmelo {

RecordingSign::RecordingSign() {
    // Out of the window manager's hands: a frame it would put around the dot takes the clicks on
    // the dot's shape, whatever the dot's own input shape says.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    const QString name = L(QStringLiteral("recordingSign.name"), QStringLiteral("Ondrix: микрофон включён, идёт запись"));
    setWindowTitle(name);
    setAccessibleName(name);
    setToolTip(name);
    setFixedSize(DIAMETER, DIAMETER);
    // A mask, not a translucent window: without a compositing manager the corners would be black.
    setMask(QRegion(0, 0, DIAMETER, DIAMETER, QRegion::Ellipse));
}

RecordingSign::~RecordingSign() {
    if (windowHandle()) WindowInput::shared().keepOnTop(*windowHandle(), false);
}

void RecordingSign::showAt(const QRect& frame) {
    setGeometry(frame);
    show();
    // An empty input shape on the window itself: a click on the dot reaches the window below.
    WindowInput::shared().setInputRegion(*windowHandle(), QRegion());
    raise();
    // No window manager keeps it above the windows it raises later.
    WindowInput::shared().keepOnTop(*windowHandle(), true);
}

QRect RecordingSign::placement() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return QRect(0, 0, DIAMETER, DIAMETER);
    const QRect avail = screen->availableGeometry();
    return QRect(avail.right() + 1 - GAP - DIAMETER, avail.top() + GAP, DIAMETER, DIAMETER);
}

void RecordingSign::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(120, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 40, 40));
    p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QRectF(rect()).adjusted(6, 6, -6, -6));
}

}  // namespace murmelo

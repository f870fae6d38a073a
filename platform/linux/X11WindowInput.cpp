#include "linux/X11WindowInput.h"

#include <QWindow>
#include <vector>
// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace murmelo::linuxdesktop {

X11WindowInput::X11WindowInput(const QString& displayName) {
    const QByteArray name = displayName.toLocal8Bit();
    dpy_ = XOpenDisplay(displayName.isEmpty() ? nullptr : name.constData());
}

X11WindowInput::~X11WindowInput() {
    if (dpy_) XCloseDisplay(dpy_);
}

void X11WindowInput::setInputRegion(QWindow& window, const std::optional<QRegion>& region) {
    if (!dpy_) return;
    const Window id = Window(window.winId());
    if (!region) {
        XShapeCombineMask(dpy_, id, ShapeInput, 0, 0, None, ShapeSet);
    } else {
        // The region is in the window's points; the server counts device pixels.
        const double scale = window.devicePixelRatio();
        std::vector<XRectangle> rects;
        for (const QRect& r : *region) {
            const QRect px(QPoint(qRound(r.left() * scale), qRound(r.top() * scale)),
                           QPoint(qRound((r.right() + 1) * scale) - 1, qRound((r.bottom() + 1) * scale) - 1));
            rects.push_back({short(px.x()), short(px.y()), ushort(px.width()), ushort(px.height())});
        }
        XShapeCombineRectangles(dpy_, id, ShapeInput, 0, 0, rects.data(), int(rects.size()), ShapeSet, Unsorted);
    }
    XFlush(dpy_);
}

}  // namespace murmelo::linuxdesktop

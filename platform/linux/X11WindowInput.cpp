#include "linux/X11WindowInput.h"

#include "linux/XErrorTrap.h"

#include <QSocketNotifier>
#include <QWindow>
#include <algorithm>
#include <vector>
// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace murmelo::linuxdesktop {

X11WindowInput::X11WindowInput(const QString& displayName) {
    const QByteArray name = displayName.toLocal8Bit();
    dpy_ = XOpenDisplay(displayName.isEmpty() ? nullptr : name.constData());
    if (!dpy_) return;
    auto* notifier = new QSocketNotifier(ConnectionNumber(dpy_), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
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

namespace murmelo::linuxdesktop {

void X11WindowInput::keepOnTop(QWindow& window, bool on) {
    if (!dpy_) return;
    const unsigned long id = window.winId();
    const auto at = std::find(kept_.begin(), kept_.end(), id);
    if (on && at == kept_.end()) kept_.push_back(id);
    if (!on && at != kept_.end()) kept_.erase(at);
    // Structure notifications of the root's children tell of every restacking; none are asked
    // for while nothing is kept, so that an idle program hears of no one's windows.
    const bool watch = !kept_.empty();
    if (watch != watching_) {
        watching_ = watch;
        XSelectInput(dpy_, DefaultRootWindow(dpy_), watch ? SubstructureNotifyMask : NoEventMask);
    }
    XFlush(dpy_);
    readEvents();
}

void X11WindowInput::neverFocused(QWindow& window) {
    if (!dpy_) return;
    const Window id = Window(window.winId());
    XErrorTrap trap(dpy_);
    // The toolkit offers every window WM_TAKE_FOCUS; with no input hint that makes it a
    // "globally active" window, which a window manager still picks when it falls back.
    const Atom takeFocus = XInternAtom(dpy_, "WM_TAKE_FOCUS", False);
    Atom* protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols(dpy_, id, &protocols, &count)) {
        std::vector<Atom> kept;
        for (int i = 0; i < count; ++i)
            if (protocols[i] != takeFocus) kept.push_back(protocols[i]);
        if (int(kept.size()) != count) XSetWMProtocols(dpy_, id, kept.data(), int(kept.size()));
        XFree(protocols);
    }
    XWMHints* hints = XGetWMHints(dpy_, id);
    XWMHints none{};
    XWMHints& h = hints ? *hints : none;
    h.flags |= InputHint;
    h.input = False;
    XSetWMHints(dpy_, id, &h);
    if (hints) XFree(hints);
    trap.finish();
}

void X11WindowInput::readEvents() {
    bool restacked = false;
    while (XPending(dpy_)) {
        XEvent event;
        XNextEvent(dpy_, &event);
        restacked = restacked || event.type == ConfigureNotify || event.type == MapNotify;
    }
    if (restacked && !kept_.empty()) restack();
}

void X11WindowInput::restack() {
    // Windows of other programs come and go between the requests below.
    XErrorTrap trap(dpy_);
    Window rootRet = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &rootRet, &parent, &children, &count)) return;
    // Ids of one client share their high bits: a window of ours above a kept one is left there.
    const unsigned long client = kept_.front() & ~0x1FFFFFUL;
    bool covered = false;
    bool passedKept = false;
    for (unsigned int i = 0; i < count; ++i) {
        const unsigned long w = children[i];
        if (std::find(kept_.begin(), kept_.end(), w) != kept_.end()) passedKept = true;
        else if (passedKept && (w & ~0x1FFFFFUL) != client) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable) covered = true;
        }
    }
    if (children) XFree(children);
    if (covered)
        for (unsigned long w : kept_) XRaiseWindow(dpy_, w);
    trap.finish();
}

}  // namespace murmelo::linuxdesktop

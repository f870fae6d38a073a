#pragma once
// Top-level windows of the test desktop found by their titles. Include after Qt's headers:
// Xlib's macros (None, Bool, Status) would break them.
#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace murmelo::test {

bool waitUntil(const std::function<bool()>& condition, double seconds);  // DesktopHarness.h

inline QString windowName(Display* d, Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString name;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
        data) {
        name = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
    }
    if (data) XFree(data);
    return name;
}

// The viewable top-level window whose title starts so (the window system adds the
// application's name), if any.
inline std::optional<XWindowAttributes> shownWindow(Display* d, const QString& title, Window* found = nullptr) {
    Window rootRet, parent;
    Window* kids = nullptr;
    unsigned int count = 0;
    std::optional<XWindowAttributes> result;
    if (XQueryTree(d, DefaultRootWindow(d), &rootRet, &parent, &kids, &count) && kids) {
        for (unsigned int i = 0; i < count && !result; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable && windowName(d, kids[i]).startsWith(title)) {
                result = a;
                if (found) *found = kids[i];
            }
        }
    }
    if (kids) XFree(kids);
    return result;
}

// The viewable top-level window of the onboarding's size; 0 when there is none.
inline Window onboardingWindow(Display* d, XWindowAttributes* found = nullptr) {
    Window rootRet, parent, result = 0;
    Window* kids = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &rootRet, &parent, &kids, &count) && kids) {
        for (unsigned int i = 0; i < count && !result; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable && a.width == 1040 &&
                a.height == 720) {
                result = kids[i];
                if (found) *found = a;
            }
        }
    }
    if (kids) XFree(kids);
    return result;
}

// What the screen shows in the rectangle, as the X server holds it.
inline QImage screenImage(Display* d, int x, int y, int w, int h) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) return {};
    QImage out(w, h, QImage::Format_RGB32);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) out.setPixel(col, row, QRgb(XGetPixel(image, col, row)) | 0xff000000u);
    XDestroyImage(image);
    return out;
}

// The windows in the window manager's client list that the process owns (_NET_WM_PID).
inline std::vector<Window> clientsOf(Display* d, qint64 pid) {
    std::vector<Window> out;
    const auto property = [d](Window w, const char* name, Atom type, unsigned long most) {
        Atom got = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, long(most), False, type, &got, &format, &count, &after,
                               &data) == Success &&
            data && format == 32)
            values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
        if (data) XFree(data);
        return values;
    };
    for (unsigned long w : property(DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW, 4096)) {
        const std::vector<unsigned long> owner = property(w, "_NET_WM_PID", XA_CARDINAL, 1);
        if (!owner.empty() && qint64(owner.front()) == pid) out.push_back(w);
    }
    return out;
}

// Returns once the window manager has handled everything asked of it before the call (it
// answers events in order): it is asked for the frame of a window of ours that is never shown,
// and its answer is awaited. False when it never answers.
inline bool windowManagerCaughtUp(Display* d) {
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 8, 8, 0, 0, 0);
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = probe;
    ev.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    ev.xclient.format = 32;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XSync(d, False);
    const bool answered = waitUntil([&] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool set = XGetWindowProperty(d, probe, extents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
                             Success &&
                         data && count == 4;
        if (data) XFree(data);
        return set;
    }, 20);
    XDestroyWindow(d, probe);
    XSync(d, False);
    return answered;
}

inline void clickAt(Display* d, int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
}

}  // namespace murmelo::test

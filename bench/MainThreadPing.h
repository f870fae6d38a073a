#pragma once
// How long the running program keeps its main thread from the window system: its windows are
// pinged as a window manager does (_NET_WM_PING), which Qt answers on the main thread, where
// typed keys are handled too.
#include <algorithm>
#include <ctime>
#include <optional>
#include <poll.h>
#include <sys/types.h>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace murmelo::bench {

inline double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

inline bool ownedBy(Display* display, Window window, pid_t pid) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const bool ours = XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                         &after, &data) == Success &&
                      data && items == 1 && format == 32 && pid_t(*reinterpret_cast<long*>(data)) == pid;
    if (data) XFree(data);
    return ours;
}

// The program's top-level windows that take the window manager's ping.
inline std::vector<Window> pingableWindows(Display* display, pid_t pid) {
    std::vector<Window> out;
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) return out;
    for (unsigned i = 0; i < count; ++i) {
        if (!ownedBy(display, children[i], pid)) continue;
        Atom* protocols = nullptr;
        int n = 0;
        if (XGetWMProtocols(display, children[i], &protocols, &n)) {
            if (std::find(protocols, protocols + n, ping) != protocols + n) out.push_back(children[i]);
            XFree(protocols);
        }
    }
    if (children) XFree(children);
    return out;
}

// Qt sends its answer to the root window, for whoever listens to its structure.
inline void listenForPingAnswers(Display* display) {
    XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask);
}

// One ping of the window and the milliseconds until its answer; none when none came within
// ten seconds.
inline std::optional<double> pingOnce(Display* display, Window window, long serial) {
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(ping);
    event.xclient.data.l[1] = serial;
    event.xclient.data.l[2] = long(window);
    const double sent = nowMs();
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    while (nowMs() < sent + 10000) {
        while (XPending(display)) {
            XEvent in{};
            XNextEvent(display, &in);
            if (in.type == ClientMessage && in.xclient.message_type == protocols && in.xclient.data.l[0] == long(ping) &&
                in.xclient.data.l[1] == serial)
                return nowMs() - sent;
        }
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        ::poll(&p, 1, 50);
    }
    return std::nullopt;
}

}  // namespace murmelo::bench

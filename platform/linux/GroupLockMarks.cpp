#include "linux/GroupLockMarks.h"

#include <QByteArray>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

namespace murmelo::linuxdesktop {

// Named after the process: another program's marks are no locks of ours.
unsigned long GroupLockMarks::property(Display* display) {
    if (!display) return None;
    const QByteArray name = "_MURMELO_GROUP_LOCK_" + QByteArray::number(qint64(getpid()));
    return XInternAtom(display, name.constData(), False);
}

bool GroupLockMarks::lock(Display* display, unsigned long property, int group, bool serverHeld) {
    if (!display) return false;
    // No property to mark with: the lock itself matters more than telling it.
    if (property == None) return XkbLockGroup(display, XkbUseCoreKbd, unsigned(group));
    const Window root = DefaultRootWindow(display);
    if (!serverHeld) XGrabServer(display);
    const long mark = 1;
    XChangeProperty(display, root, property, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&mark), 1);
    const bool ok = XkbLockGroup(display, XkbUseCoreKbd, unsigned(group));
    XDeleteProperty(display, root, property);
    if (!serverHeld) XUngrabServer(display);
    return ok;
}

bool GroupLockMarks::watch(Display* display) {
    int event = 0, error = 0;
    if (!display || !XQueryExtension(display, "XKEYBOARD", &xkbOpcode_, &event, &error)) return false;
    property_ = property(display);
    root_ = DefaultRootWindow(display);
    XSelectInput(display, root_, PropertyChangeMask);
    return property_ != None;
}

bool GroupLockMarks::takeMark(const XEvent& event) {
    if (event.type != PropertyNotify) return false;
    const XPropertyEvent& p = event.xproperty;
    if (p.window != root_ || p.atom != property_ || property_ == None) return false;
    inside_ = p.state == PropertyNewValue;
    claimed_ = false;
    return true;
}

bool GroupLockMarks::claim(const XkbStateNotifyEvent& state) {
    // A key's change (the user's layout key) carries its key code and no request.
    const bool lockRequest = state.keycode == 0 && static_cast<unsigned char>(state.req_major) == xkbOpcode_ &&
                             static_cast<unsigned char>(state.req_minor) == X_kbLatchLockState;
    if (!inside_ || claimed_ || !lockRequest || !(state.changed & XkbGroupLockMask)) return false;
    claimed_ = true;
    return true;
}

}  // namespace murmelo::linuxdesktop

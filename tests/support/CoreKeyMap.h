#pragma once
// What the X server holds for the keyboard and on its root window, read for tests that check
// what a program leaves behind. Header only: each test program links Xlib itself.
#include <QString>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace murmelo::test {

// The whole core key map as the server gives it now (symbols per key code last).
inline std::vector<KeySym> coreKeyMap(Display* d) {
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(d, &min, &max);
    KeySym* syms = XGetKeyboardMapping(d, KeyCode(min), max - min + 1, &per);
    std::vector<KeySym> out(syms, syms + size_t((max - min + 1) * per));
    XFree(syms);
    out.push_back(KeySym(per));
    return out;
}

// A text property of the root window (Latin-1); empty when there is none.
inline QString rootText(Display* d, const char* property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString out;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, property, False), 0, 1 << 16, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data && format == 8)
        out = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(count));
    if (data) XFree(data);
    return out;
}

}  // namespace murmelo::test

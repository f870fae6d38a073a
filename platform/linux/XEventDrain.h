#pragma once
#include <X11/Xlib.h>

namespace murmelo::linuxdesktop {

// Hands fn every event the connection holds, reading its socket once for them all. A loop on
// XPending reads it once more per event: with the queue empty, XPending tries the socket
// again and finds nothing, a wasted system call for every event of a busy stream. The socket
// is read again only when fn made requests: the reply to one may have brought events into
// the library, where a poll of the socket no longer sees them (and XPending flushes the
// requests fn left unsent). Stops early once keepGoing() is false.
template <class Fn, class KeepGoing>
void drainEvents(Display* d, Fn&& fn, KeepGoing&& keepGoing) {
    for (;;) {
        if (!keepGoing() || XPending(d) == 0) return;
        const unsigned long before = NextRequest(d);
        while (keepGoing() && XQLength(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            fn(e);
        }
        if (NextRequest(d) == before) return;
    }
}

// Xlib keeps the last request that had a reply pending until the server has seen a later
// one, and till then every read of events tries the socket once more for it. A request with
// no reply (it goes out with the next flush) closes that wait at the next event. Call at the
// end of a wake-up's work; `requested` keeps the request count of the last call.
inline void endReplyWait(Display* d, unsigned long& requested) {
    if (NextRequest(d) == requested) return;
    XNoOp(d);
    requested = NextRequest(d);
}

}  // namespace murmelo::linuxdesktop

#pragma once
#include <QString>
#include <optional>
#include <xcb/xcb.h>

namespace murmelo::linuxdesktop {

// One copy of the program serves a display, whichever account it runs for: another account
// given the display (xhost) would otherwise read the person's keys, answer them a second time
// and take their clipboard. The serving copy owns the display-wide selection
// "_MURMELO_COPY" through a window of its own connection for as long as that connection lives
// (a copy that dies frees it with its connection).
struct DisplayHolder {
    qint64 uid = -1;  // -1: unknown
    qint64 pid = 0;   // 0: unknown
};

// Claims the display on the connection, under a grab of the server so that two copies started
// together cannot both win. None when the display is ours to serve: claimed now, or held by a
// copy of this account (then the copies' own hand-over decides). Otherwise the copy of the other
// account (or one that cannot be told apart from one) that serves it. The holder is known by
// what the X server knows of its connection (the X-Resource extension's process id, whose
// owner is read from /proc), else by what its window says.
std::optional<DisplayHolder> claimDisplay(xcb_connection_t* connection);

// The same on Qt's own connection; none off an X11 display.
std::optional<DisplayHolder> claimDisplay();

}  // namespace murmelo::linuxdesktop

#pragma once

namespace murmelo::linuxdesktop {

// Tells when the main thread goes to wait in its event loop and when it wakes from that wait:
// the poll of GLib's default context, which Qt's loop runs on, calls waits() before a poll
// that may block and woke() after it; polls that only look (no time to wait) tell nothing.
// Other threads' polls of that context tell nothing either. Call on the main thread once the
// application object exists; again to name other functions. False, with nothing changed,
// when Qt's loop does not run on GLib (then nothing sees the waits).
bool watchMainLoopWaits(void (*waits)(), void (*woke)());

}  // namespace murmelo::linuxdesktop

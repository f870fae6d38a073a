#pragma once
#include <QtGlobal>
#include <optional>

namespace murmelo::linuxdesktop {

// Reads the X server's event times (milliseconds of the server's own clock, wrapping at 2^32)
// in the program's uptime. A key is judged by when it happened, so the time must not be that
// of the read: a stalled main thread reads late. The server's clock is put against ours by
// its readings: an event is never read before it happened, so its read moment less its server
// time bounds the offset from above, and the lowest bound (the promptest read) is the best
// one. Bounds are kept over a window of recent readings, so that a server whose clock drifts
// against ours (a remote display) is followed. One thread at a time.
class ServerClock {
public:
    static constexpr double WINDOW = 600.0;  // seconds of our uptime per window of bounds

    // An event of server time `serverMs`, read at `readAt` (uptime seconds): when it happened,
    // in uptime seconds, never later than the read.
    double happenedAt(quint32 serverMs, double readAt);
    // The server's present time as a round trip brought it back at `readAt`: bounds the
    // offset as an event read then does.
    void note(quint32 serverMs, double readAt);

private:
    qint64 unwrap(quint32 serverMs);

    std::optional<qint64> lastMs_;  // the server time last seen, unwrapped
    std::optional<double> best_, previous_;  // the lowest bound of this window and of the last
    double windowStart_ = 0;
};

}  // namespace murmelo::linuxdesktop

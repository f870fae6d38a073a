#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace murmelo::linuxdesktop {

// What the sound server's socket is now: its inode and change time; none when it is not there.
struct SoundSocket {
    quint64 inode = 0;
    qint64 changedNs = 0;
    bool operator==(const SoundSocket&) const = default;
};

// Whether asking for the sound server again is worth it. Without a server every ask would make
// a client context (reading its configuration) and try to connect, and callers ask often (the
// permission check every second while onboarding is up). After a failure the next try waits
// until the server's socket appears or is made anew, or, since another server may be named in
// the client's configuration, until a wait that doubles from FIRST_WAIT to LONGEST_WAIT.
// Not thread-safe: each user keeps it under its own lock.
class SoundServerGate {
public:
    static constexpr double FIRST_WAIT = 2.0;
    static constexpr double LONGEST_WAIT = 60.0;

    // now: a monotonic time in seconds; socket: what soundSocket() reads now.
    bool mayTry(double now, const std::optional<SoundSocket>& socket) const;
    void failed(double now, const std::optional<SoundSocket>& socket);
    void succeeded() { failures_ = 0; }
    // The last try failed: no sound server answers.
    bool missing() const { return failures_ > 0; }

private:
    int failures_ = 0;
    double wait_ = 0;
    double nextTry_ = 0;
    std::optional<SoundSocket> socketAtFailure_;
};

// The socket the client library connects to when nothing else is configured: PULSE_SERVER when
// it names a local socket, else "native" in PULSE_RUNTIME_PATH or in "pulse" of
// XDG_RUNTIME_DIR. None when it cannot be known (a server over TCP).
std::optional<QByteArray> soundSocketPath();
// The socket at the path; none when it is absent or no socket.
std::optional<SoundSocket> soundSocket(const std::optional<QByteArray>& path = soundSocketPath());
// Monotonic seconds, for the gate.
double soundGateNow();

}  // namespace murmelo::linuxdesktop

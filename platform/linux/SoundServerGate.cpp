#include "linux/SoundServerGate.h"

#include <algorithm>
#include <sys/stat.h>
#include <time.h>

namespace murmelo::linuxdesktop {

bool SoundServerGate::mayTry(double now, const std::optional<SoundSocket>& socket) const {
    if (failures_ == 0) return true;
    // A server that has just started made its socket anew.
    if (socket && socket != socketAtFailure_) return true;
    return now >= nextTry_;
}

void SoundServerGate::failed(double now, const std::optional<SoundSocket>& socket) {
    wait_ = failures_ == 0 ? FIRST_WAIT : std::min(wait_ * 2, LONGEST_WAIT);
    ++failures_;
    nextTry_ = now + wait_;
    socketAtFailure_ = socket;
}

std::optional<QByteArray> soundSocketPath() {
    const QByteArray server = qgetenv("PULSE_SERVER");
    if (!server.isEmpty()) {
        // Only a single local socket can be watched: "unix:/path" or "/path".
        QByteArray path = server.startsWith("unix:") ? server.mid(5) : server;
        if (path.startsWith('/') && !path.contains(' ')) return path;
        return std::nullopt;
    }
    const QByteArray runtime = qgetenv("PULSE_RUNTIME_PATH");
    if (!runtime.isEmpty()) return runtime + "/native";
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty()) return xdg + "/pulse/native";
    return std::nullopt;
}

std::optional<SoundSocket> soundSocket(const std::optional<QByteArray>& path) {
    struct stat st {};
    if (!path || ::stat(path->constData(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
    return SoundSocket{quint64(st.st_ino), qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

double soundGateNow() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace murmelo::linuxdesktop

#include "linux/ServerClock.h"

#include <algorithm>

namespace murmelo::linuxdesktop {

qint64 ServerClock::unwrap(quint32 serverMs) {
    // The step from the last time seen, read as a signed 32-bit difference: the wrap every
    // 49.7 days is a small step forward like any other.
    if (!lastMs_) lastMs_ = serverMs;
    else *lastMs_ += qint32(serverMs - quint32(*lastMs_));
    return *lastMs_;
}

void ServerClock::note(quint32 serverMs, double readAt) {
    const double bound = readAt - double(unwrap(serverMs)) / 1000.0;
    if (best_ && readAt - windowStart_ >= WINDOW) {
        previous_ = best_;
        best_.reset();
    }
    if (!best_) windowStart_ = readAt;
    best_ = best_ ? std::min(*best_, bound) : bound;
}

double ServerClock::happenedAt(quint32 serverMs, double readAt) {
    note(serverMs, readAt);
    const double offset = previous_ ? std::min(*best_, *previous_) : *best_;
    return double(*lastMs_) / 1000.0 + offset;
}

}  // namespace murmelo::linuxdesktop

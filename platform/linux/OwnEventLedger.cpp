#include "linux/OwnEventLedger.h"

#include "linux/HeldLineKeys.h"

namespace murmelo::linuxdesktop {

OwnEventLedger& OwnEventLedger::shared() {
    static OwnEventLedger ledger;
    return ledger;
}

void OwnEventLedger::expect(int xKeycode, bool press, qint64 userData, double uptime) {
    std::lock_guard lock(mutex_);
    // Nobody may be listening: keep the ledger from growing without bound.
    while (!entries_.empty() && uptime - entries_.front().at > MAX_AGE) entries_.pop_front();
    entries_.push_back({xKeycode, press, userData, uptime, ++expected_});
    // A line end of ours meets the stream's grab, which lets it through.
    if (press) HeldLineKeys::shared().ownPress(xKeycode, uptime);
}

std::optional<qint64> OwnEventLedger::claim(int xKeycode, bool press, double uptime) {
    std::optional<qint64> data;
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        while (!entries_.empty() && uptime - entries_.front().at > MAX_AGE) entries_.pop_front();
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->keycode == xKeycode && it->press == press) {
                data = it->userData;
                // Everything expected before it was lost on the way: forget it.
                entries_.erase(entries_.begin(), it + 1);
                listener = claimListener_;
                break;
            }
        }
    }
    if (listener) listener();
    return data;
}

quint64 OwnEventLedger::lastExpected() const {
    std::lock_guard lock(mutex_);
    return expected_;
}

bool OwnEventLedger::landed(quint64 upTo, double uptime) {
    std::lock_guard lock(mutex_);
    while (!entries_.empty() && uptime - entries_.front().at > MAX_AGE) entries_.pop_front();
    return entries_.empty() || entries_.front().number > upTo;
}

void OwnEventLedger::setClaimListener(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    claimListener_ = std::move(listener);
}

void OwnEventLedger::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    borrowedFrom_ = -1;
}

void OwnEventLedger::setBorrowedFrom(int group) {
    std::lock_guard lock(mutex_);
    borrowedFrom_ = group;
}

void OwnEventLedger::selectWhileBorrowed(int group) {
    std::lock_guard lock(mutex_);
    if (borrowedFrom_ >= 0) borrowedFrom_ = group;
}

int OwnEventLedger::borrowedFrom() const {
    std::lock_guard lock(mutex_);
    return borrowedFrom_;
}

}  // namespace murmelo::linuxdesktop

#pragma once
#include <QString>
#include <optional>

namespace murmelo {

// The edit lock every correction, undo, manual conversion and polish holds while it writes: one
// writer at a time, each hold named by a token. A slow owner names a longer deadline; the
// watchdog frees only the same hold found past its deadline on two ticks in a row. Times are
// uptime seconds. Main thread only.
class LayoutEditLock {
public:
    struct Hold {
        quint64 token = 0;
        QString owner;
        double deadline = 0;
    };

    std::optional<quint64> acquire(const QString& owner, double maxSeconds, double now) {
        if (hold_) return std::nullopt;
        hold_ = Hold{nextToken_++, owner, now + maxSeconds};
        return hold_->token;
    }
    // Releases only the hold the token names; a stale token leaves a newer hold alone.
    void release(quint64 token) {
        if (hold_ && hold_->token == token) hold_.reset();
    }
    const std::optional<Hold>& hold() const { return hold_; }
    // The previous watchdog tick saw a hold.
    bool seenByWatchdog() const { return seen_.has_value(); }

    // The watchdog's tick: true when it freed a stuck hold.
    bool tick(double now) {
        if (!hold_) {
            seen_.reset();
            return false;
        }
        if (seen_ == hold_->token && now >= hold_->deadline) {
            hold_.reset();
            seen_.reset();
            return true;
        }
        seen_ = hold_->token;
        return false;
    }

private:
    std::optional<Hold> hold_;
    quint64 nextToken_ = 1;
    std::optional<quint64> seen_;
};

}  // namespace murmelo

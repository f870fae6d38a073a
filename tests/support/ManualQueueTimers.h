#pragma once
#include "TestEnvironment.h"
#include "base/SerialQueue.h"
#include "platform/Service.h"
#include "sim/ManualMainQueue.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace murmelo::test {

// Queue timers on the test's manual clock, installed for the life of the object: they fire only
// when the test moves time, whether or not the main queue is run, as the program's own timer
// thread does.
class ManualQueueTimers : public QueueTimers {
public:
    explicit ManualQueueTimers(sim::ManualClock& clock) : clock_(clock), scope_(static_cast<QueueTimers&>(*this)) {}

    void after(double seconds, std::function<void()> due) override {
        std::lock_guard lock(mutex_);
        pending_.push_back({clock_.uptimeNanos() + sim::ManualClock::toNanos(seconds), seq_++, std::move(due)});
    }

    std::optional<qint64> nextDueNanos() const {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) return std::nullopt;
        return std::min_element(pending_.begin(), pending_.end(), earlier)->dueNs;
    }

    // Fires, in due order, every block due by the given uptime, the clock moving to each.
    void fireDue(qint64 limitNs) {
        for (;;) {
            Pending next;
            {
                std::lock_guard lock(mutex_);
                auto it = std::min_element(pending_.begin(), pending_.end(), earlier);
                if (it == pending_.end() || it->dueNs > limitNs) return;
                next = std::move(*it);
                pending_.erase(it);
            }
            clock_.advanceTo(next.dueNs);
            next.due();
        }
    }

    // Moves time with only these timers firing: the main queue stays as it is, as if stalled.
    void advance(double seconds) {
        const qint64 target = clock_.uptimeNanos() + sim::ManualClock::toNanos(seconds);
        fireDue(target);
        clock_.advanceTo(target);
    }

    // Moves time as the program lives it: the main queue's timers and these fire in due order.
    void advanceWith(sim::ManualMainQueue& main, double seconds) {
        const qint64 target = clock_.uptimeNanos() + sim::ManualClock::toNanos(seconds);
        for (;;) {
            const auto due = nextDueNanos();
            if (!due || *due > target) break;
            main.advance(double(std::max<qint64>(0, *due - clock_.uptimeNanos())) / 1e9);
            fireDue(*due);
        }
        main.advance(double(std::max<qint64>(0, target - clock_.uptimeNanos())) / 1e9);
    }
    void advanceWith(TestEnvironment& env, double seconds) { advanceWith(env.queue(), seconds); }

private:
    struct Pending {
        qint64 dueNs = 0;
        unsigned long long seq = 0;
        std::function<void()> due;
    };
    static bool earlier(const Pending& a, const Pending& b) { return a.dueNs != b.dueNs ? a.dueNs < b.dueNs : a.seq < b.seq; }

    sim::ManualClock& clock_;
    mutable std::mutex mutex_;
    std::vector<Pending> pending_;
    unsigned long long seq_ = 0;
    ScopedService<QueueTimers> scope_;
};

}  // namespace murmelo::test

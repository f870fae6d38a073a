#include "base/SerialQueue.h"

#include "platform/Service.h"

#include <chrono>
#include <map>
#include <thread>

namespace murmelo {
namespace {

// One thread that sleeps until the earliest block is due.
class ThreadQueueTimers : public QueueTimers {
public:
    ThreadQueueTimers() { std::thread([this] { run(); }).detach(); }

    void after(double seconds, std::function<void()> due) override {
        const auto at = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds > 0 ? seconds : 0));
        {
            std::lock_guard lock(mutex_);
            pending_.emplace(at, std::move(due));
        }
        wake_.notify_all();
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (pending_.empty()) {
                wake_.wait(lock);
                continue;
            }
            const auto first = pending_.begin();
            if (first->first > std::chrono::steady_clock::now()) {
                wake_.wait_until(lock, first->first);
                continue;
            }
            std::function<void()> due = std::move(first->second);
            pending_.erase(first);
            lock.unlock();
            due();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> pending_;
};

}  // namespace

QueueTimers& QueueTimers::shared() {
    if (auto* t = installedService<QueueTimers>()) return *t;
    static auto* timers = new ThreadQueueTimers;  // its thread lives as long as the process
    return *timers;
}

void QueueTimers::install(QueueTimers* timers) { installService<QueueTimers>(timers); }

SerialQueue::SerialQueue() { std::thread([this] { run(); }).detach(); }

void SerialQueue::async(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

TimerHandle SerialQueue::every(double period, std::function<void()> job) {
    auto state = std::make_shared<TimerState>();
    auto shared = std::make_shared<std::function<void()>>(std::move(job));
    auto beat = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakBeat = beat;
    *beat = [this, state, shared, period, weakBeat] {
        if (state->cancelled) return;
        async([state, shared] {
            if (state->cancelled) return;
            state->fired = true;
            (*shared)();
        });
        if (auto next = weakBeat.lock()) QueueTimers::shared().after(period, [next] { (*next)(); });
    };
    QueueTimers::shared().after(period, [beat] { (*beat)(); });
    return TimerHandle(state);
}

void SerialQueue::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void SerialQueue::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
        }
        job();
        {
            std::lock_guard lock(mutex_);
            busy_ = false;
        }
        idle_.notify_all();
    }
}

}  // namespace murmelo

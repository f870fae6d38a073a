#pragma once
#include "platform/MainQueue.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace murmelo {

// Hands blocks to queues when their time comes, off the main thread: a stalled main thread
// must not hold back work timed on a queue of its own. The program keeps one thread for it;
// tests install timers that fire as their manual clock moves.
class QueueTimers {
public:
    virtual ~QueueTimers() = default;
    // Calls `due` once `seconds` have passed. `due` only hands work on: it runs on the
    // timers' own thread (or in a test's advance), where nothing may wait.
    virtual void after(double seconds, std::function<void()> due) = 0;

    static QueueTimers& shared();
    static void install(QueueTimers* timers);
};

// One worker thread that runs jobs in the order given. Made for the process's life (the
// worker is detached): work may still run while the program quits, and nothing waits for it.
class SerialQueue {
public:
    SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> job);
    // Runs the job on this queue every `period` seconds, the first time one period from now,
    // until the handle is cancelled. The beat is kept by the timers, whatever the job takes.
    TimerHandle every(double period, std::function<void()> job);
    // Returns once every job given so far has run.
    void waitUntilIdle();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
};

}  // namespace murmelo

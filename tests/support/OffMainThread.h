#pragma once
#include "platform/MainQueue.h"

#include <functional>
#include <thread>

namespace murmelo::test {

// Runs a job handed to a runner on a thread of its own, as the program's pool would; true
// when the job found itself on the main thread (it never should).
inline bool ranOnMainThread(const std::function<void()>& job) {
    bool onMain = true;
    std::thread worker([&] {
        onMain = MainQueue::shared().isMainThread();
        job();
    });
    worker.join();
    return onMain;
}

}  // namespace murmelo::test

#include "linux/MainLoopWaits.h"

#include <QEventLoop>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace murmelo::linuxdesktop;

namespace {

std::atomic<int> g_waits{0}, g_wakes{0};
std::atomic<bool> g_waiting{false};
void countWait() {
    ++g_waits;
    g_waiting = true;
}
void countWake() {
    ++g_wakes;
    g_waiting = false;
}

// The main loop blocks; another thread, once told that the loop waits, ends the wait. The
// wait is told before the poll and the wake after it.
TEST(MainLoopWaits, TheMainLoopsBlockingPollIsToldBeforeAndAfter) {
    if (!watchMainLoopWaits(countWait, countWake)) GTEST_SKIP() << "Qt's loop does not run on GLib here";
    QEventLoop loop;
    const int before = g_waits;
    std::atomic<bool> poked{false};
    std::thread poker([&] {
        // Bounded: a loop that never says it waits fails the test below, not the run. The loop
        // may wake for another source (a bus, a timer) before this thread is scheduled, so it
        // looks until it finds the loop waiting, which an idle loop is nearly all the time.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!poked && std::chrono::steady_clock::now() < limit) {
            poked = g_waits != before && g_waiting;
            std::this_thread::yield();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    poker.join();
    EXPECT_TRUE(poked);
    EXPECT_GT(g_waits, before);
    EXPECT_FALSE(g_waiting);  // awake again once the loop returned
    EXPECT_GE(g_wakes, g_waits);
}

}  // namespace

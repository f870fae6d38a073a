#include "linux/EndingThread.h"

#include <gtest/gtest.h>
#include <latch>
#include <thread>
#include <vector>

using namespace murmelo;

namespace {

// Two threads that meet a lost display together: one ends the process, the other never runs
// the end beside it; the ending thread's own second arrival goes on.
TEST(EndingThreadTest, OnlyTheFirstThreadEndsAndItsOwnReturnGoesOn) {
    for (int round = 0; round < 50; ++round) {
        EndingThread ending;
        std::latch start(4);
        std::atomic<int> granted{0}, grantedAgain{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&] {
                start.arrive_and_wait();
                if (ending.claim()) {
                    ++granted;
                    if (ending.claim()) ++grantedAgain;
                }
            });
        for (auto& t : threads) t.join();
        ASSERT_EQ(granted.load(), 1) << "round " << round;
        ASSERT_EQ(grantedAgain.load(), 1);
        EXPECT_FALSE(ending.claim());  // the test's own thread came last
    }
}

}  // namespace

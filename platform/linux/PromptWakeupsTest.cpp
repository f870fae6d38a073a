#include "PromptWakeups.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <thread>

namespace murmelo::linuxdesktop {
namespace {

struct ThreadSchedule {
    uint32_t size, policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime, deadline, period;
    uint32_t utilMin, utilMax;
};

ThreadSchedule scheduleOfThisThread() {
    ThreadSchedule s{};
    syscall(SYS_sched_getattr, 0, &s, sizeof s, 0);
    return s;
}

// Runs body on a thread of its own, which starts with the given policy and nice value.
template <typename Body>
void onThread(int policy, int nice, Body body) {
    std::thread([&] {
        sched_param none{};
        ASSERT_EQ(sched_setscheduler(0, policy, &none), 0);
        ASSERT_EQ(setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), nice), 0);
        body();
    }).join();
}

// The threads the keys pass through ask for it; whatever they were given by whoever started
// the program (a nice value, a batch or idle policy) stays, and what they start is ordinary.
TEST(PromptWakeups, ShortensTheSliceOfTheCallerAlone) {
    onThread(SCHED_OTHER, 5, [] {
        const uint64_t ordinary = scheduleOfThisThread().runtime;
        const PromptWakeups got = askForPromptWakeups();
        const ThreadSchedule now = scheduleOfThisThread();
        EXPECT_EQ(now.nice, 5) << "a nice value the program was started with is kept";
        EXPECT_EQ(now.policy, uint32_t(SCHED_OTHER));
        if (!got.granted) GTEST_SKIP() << "this kernel has no custom slices (error " << got.error << ")";
        EXPECT_EQ(now.runtime, 100'000u);
        EXPECT_LT(now.runtime, ordinary);
        EXPECT_EQ(got.sliceMicroseconds, 100);
        ThreadSchedule started{};
        std::thread([&] { started = scheduleOfThisThread(); }).join();
        EXPECT_NE(started.runtime, now.runtime) << "a thread started after it keeps the ordinary slice";
        EXPECT_EQ(started.nice, 5);
    });
}

TEST(PromptWakeups, LeavesAPolicyChosenForTheProgram) {
    for (const int policy : {SCHED_BATCH, SCHED_IDLE}) {
        SCOPED_TRACE(policy);
        onThread(policy, 0, [policy] {
            const uint64_t before = scheduleOfThisThread().runtime;
            const PromptWakeups got = askForPromptWakeups();
            EXPECT_FALSE(got.granted);
            EXPECT_TRUE(got.ownPolicy);
            const ThreadSchedule now = scheduleOfThisThread();
            EXPECT_EQ(now.policy, uint32_t(policy));
            EXPECT_EQ(now.runtime, before);
        });
    }
}

}  // namespace
}  // namespace murmelo::linuxdesktop

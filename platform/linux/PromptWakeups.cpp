#include "linux/PromptWakeups.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace murmelo::linuxdesktop {

namespace {

// The kernel's own layout (include/uapi/linux/sched/types.h); glibc has no wrapper for it.
struct SchedAttr {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
    uint32_t utilMin;
    uint32_t utilMax;
};

constexpr uint32_t kSchedOther = 0;
constexpr uint64_t kResetOnFork = 0x01;
// The shortest slice the kernel takes; a key's work on these threads is well under it.
constexpr uint64_t kSliceNanoseconds = 100'000;

bool readAttr(SchedAttr& attr) {
    std::memset(&attr, 0, sizeof attr);
    return syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0;
}

}  // namespace

PromptWakeups askForPromptWakeups() {
    PromptWakeups out;
    SchedAttr attr;
    if (!readAttr(attr)) {
        out.error = errno;
        return out;
    }
    // Only an ordinary thread: a real-time or idle policy somebody chose stays theirs.
    if (attr.policy != kSchedOther) {
        out.ownPolicy = true;
        return out;
    }
    attr.size = sizeof attr;
    attr.runtime = kSliceNanoseconds;
    // The threads and helper processes started from here are no key path of ours.
    attr.flags = kResetOnFork;
    if (syscall(SYS_sched_setattr, 0, &attr, 0) != 0) {
        out.error = errno;
        return out;
    }
    // A kernel without custom slices takes the request and ignores the slice.
    SchedAttr now;
    if (readAttr(now)) {
        out.sliceMicroseconds = long(now.runtime / 1000);
        out.granted = now.runtime == kSliceNanoseconds;
    }
    return out;
}

}  // namespace murmelo::linuxdesktop

#pragma once

namespace murmelo::linuxdesktop {

// What the scheduler granted the calling thread.
struct PromptWakeups {
    bool granted = false;       // the short slice is in force
    long sliceMicroseconds = 0;  // the thread's slice as the kernel reports it; 0 when unknown
    bool ownPolicy = false;      // the thread runs under a policy somebody chose (batch, idle, real time)
    int error = 0;               // errno of a refused request
};

// Asks the scheduler to run the calling thread soon after it wakes, also while busy programs
// fill every core: a short time slice (Linux 6.12 and later) gives a woken thread an early
// deadline, so it runs ahead of those that were running on, with no more of the processor
// than before. For the threads every key passes through (the main thread, the key stream's):
// under load each wake-up of theirs otherwise waits a slice or more of the busy programs, and
// a correction takes several. The thread's nice value is kept; threads and processes it
// starts later get the ordinary slice. Needs no privilege; an older kernel ignores it (not
// granted).
PromptWakeups askForPromptWakeups();

}  // namespace murmelo::linuxdesktop

#include "linux/ServerClock.h"

#include <gtest/gtest.h>

using namespace murmelo::linuxdesktop;

// Events read at various delays after they happened: each is placed at its own time, the
// promptest read setting the offset, never later than its read.
TEST(ServerClock, AnEventIsPlacedAtItsOwnTimeHoweverLateItWasRead) {
    struct Read {
        quint32 serverMs;
        double readAt;
        double expected;
    };
    const struct {
        const char* name;
        std::vector<Read> reads;
    } cases[] = {
        {"read at once, then 0.5 s late", {{1000, 50.0, 50.0}, {1500, 51.0, 50.5}}},
        // Until a prompter read, the best bound is the read itself.
        {"the first read late, a prompt one after", {{1000, 50.3, 50.3}, {2000, 51.0, 51.0}, {1200, 51.5, 50.2}}},
        {"across the wrap at 2^32 ms", {{0xFFFFFF00u, 10.0, 10.0}, {0x100u, 10.6, 10.512}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServerClock clock;
        for (const Read& r : c.reads) {
            const double at = clock.happenedAt(r.serverMs, r.readAt);
            EXPECT_NEAR(at, r.expected, 1e-9) << r.serverMs;
            EXPECT_LE(at, r.readAt);
        }
    }
}

// A server whose clock falls behind ours (a remote display) is followed: bounds older than two
// windows are let go.
TEST(ServerClock, ADriftingServerClockIsFollowed) {
    ServerClock clock;
    clock.note(0, 100.0);
    // From now on the server's clock runs 0.1 s behind: events read at once.
    double t = 100.0;
    for (int i = 0; i < 3; ++i) {
        t += ServerClock::WINDOW;
        EXPECT_NEAR(clock.happenedAt(quint32((t - 100.0 - 0.1) * 1000), t), i < 1 ? t - 0.1 : t, 1e-6) << i;
    }
}

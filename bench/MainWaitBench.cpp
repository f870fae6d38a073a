// How long a running program's main thread kept the window system waiting over a session:
//   murmelo_main_wait_bench PID SECONDS
// pings the program's windows one after another for SECONDS (the windows looked up again every
// second, as the drop's come and go), a few milliseconds apart, and prints the number of pings,
// how many waited over 50 and over 100 ms, the p99 and the longest wait, with the times (seconds
// from the start) of the waits over 100 ms. bench/stall-session runs it beside a session.
#include "MainThreadPing.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }
}  // namespace

int main(int argc, char** argv) {
    using namespace murmelo::bench;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PID SECONDS\n", argv[0]);
        return 2;
    }
    const pid_t pid = pid_t(std::atol(argv[1]));
    const double seconds = std::atof(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    // A window can be gone by the time it is pinged: that is no reason to stop.
    XSetErrorHandler(ignoreXErrors);
    listenForPingAnswers(display);
    const double start = nowMs(), end = start + seconds * 1e3;
    std::vector<double> waits;
    std::vector<std::pair<double, double>> long_;
    std::vector<Window> windows;
    double lookedUp = -1e9;
    long serial = 0;
    int unanswered = 0;
    while (nowMs() < end) {
        if (nowMs() - lookedUp > 1000) {
            windows = pingableWindows(display, pid);
            lookedUp = nowMs();
        }
        if (windows.empty()) {
            pollfd none{-1, 0, 0};
            ::poll(&none, 1, 100);
            continue;
        }
        const double sent = nowMs();
        const std::optional<double> waited = pingOnce(display, windows.front(), ++serial);
        if (!waited) {
            // The window went away with the ping: look again.
            ++unanswered;
            lookedUp = -1e9;
            continue;
        }
        waits.push_back(*waited);
        if (*waited > 100) long_.emplace_back((sent - start) / 1e3, *waited);
        pollfd none{-1, 0, 0};
        ::poll(&none, 1, 3);
    }
    XCloseDisplay(display);
    if (waits.empty()) {
        std::printf("no window of the program answered\n");
        return 1;
    }
    std::vector<double> sorted = waits;
    std::sort(sorted.begin(), sorted.end());
    const auto over = [&](double ms) { return std::count_if(waits.begin(), waits.end(), [ms](double w) { return w > ms; }); };
    std::printf("pings %zu, unanswered %d, over 50 ms %ld, over 100 ms %ld, p99 %.1f ms, longest %.1f ms\n", waits.size(),
                unanswered, long(over(50)), long(over(100)), sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)],
                sorted.back());
    for (const auto& [at, ms] : long_) std::printf("  at %.1f s: %.1f ms\n", at, ms);
    return 0;
}

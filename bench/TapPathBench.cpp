// The whole key path on the real X backend: a key from the XInput stream through the tap,
// the dispatcher, the typing statistics and the layout switcher (with its models and
// spelling tables loaded), as the program runs it. Another process types English text into
// the test desktop's target window with XTest; this one only listens.
// Targets: p99 under 20 µs per key on the main thread, and under 100 µs of the program's
// CPU (every thread) per typed key. The wake-ups per typed key of the main thread (which reads
// the key stream while it waits) and of the others (the stream's own thread, woken only for
// work of its own) say how much of that CPU is waking up, not work; the bench also measures
// what one bare sleep-and-wake costs this machine. Letters and spaces (where the switcher
// decides on the word) are reported apart, and how often the main thread was taken off the
// processor while it had work: a key whose path is long while its callback's CPU is short
// waited for the processor, not for our code.
// MURMELO_TAP_BENCH_PAUSE_US sets the typist's pace (2 ms a key by default; at a person's pace
// the caches are colder for each key); MURMELO_TAP_BENCH_SLOW=1 lists the slowest keys;
// MURMELO_TAP_BENCH_DROP=light or water shows that design's drop, recording, for the whole run
// (the keys then wait behind whatever its frames cost the main thread).
// Runs inside the test desktop:
//   scripts/desktop-session --target build/bin/murmelo_test_target build/bin/murmelo_tap_bench
// With --compare OTHER_TAP_BENCH [--runs N] it runs the other build's bench and this one in
// turn, N times each (default 5), and prints each figure's median side by side, so both
// come from the same minutes of a shared machine.
#include "DesktopHarness.h"
#include "ShownDrop.h"
#include "base/Defaults.h"
#include "input/GlobalEventTap.h"
#include "layout/LayoutLexicons.h"
#include "layout/LayoutSwitcher.h"
#include "layout/LayoutSwitcherTap.h"
#include "layout/RuForms.h"
#include "linux/LinuxPlatform.h"
#include "platform/EventTap.h"
#include "platform/QtMainQueue.h"
#include "shell/SubsystemLinks.h"
#include "stats/StatsSeam.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <spawn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace murmelo;

extern char** environ;

namespace {

// Each thread's CPU seconds and how many times it went to sleep and was woken (a thread that
// waits in poll for every event counts one per event), by "id name".
struct ThreadUse {
    double cpu = 0;
    long wakeups = 0;
    long preempted = 0;  // taken off the processor while it could still run
};
std::map<std::string, ThreadUse> threadUse() {
    std::map<std::string, ThreadUse> out;
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(t + QStringLiteral("/stat")));
        QFile status(tasks.filePath(t + QStringLiteral("/status")));
        if (!stat.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        const QByteArray name = line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1);
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        ThreadUse use;
        use.cpu = (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
        for (const QByteArray& l : status.readAll().split('\n'))
            if (l.startsWith("voluntary_ctxt_switches:")) use.wakeups = l.mid(24).trimmed().toLong();
            else if (l.startsWith("nonvoluntary_ctxt_switches:")) use.preempted = l.mid(27).trimmed().toLong();
        out[(t + QStringLiteral(" ") + QString::fromLatin1(name)).toStdString()] = use;
    }
    return out;
}

// The median (50) or another percentile of the figures.
double percentile(std::vector<double> v, int pct) {
    std::sort(v.begin(), v.end());
    return v[v.size() * size_t(pct) / 100];
}

double cpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// What one sleep-and-wake costs this machine: every millisecond, as keys come, one thread
// hands a token to another through an eventfd and waits in poll for it back, as the main
// thread waits for events. The process's CPU per wake-up counted (voluntary context
// switches of both threads, the millisecond's sleep among them). On a paravirtualised
// machine this is tens of µs, on bare hardware a few. It is a floor: the main thread, woken
// by the X server and moved between processors as it wakes, pays more per wake-up.
double wakeCostUs() {
    constexpr int rounds = 1000;
    const int there = eventfd(0, EFD_CLOEXEC), back = eventfd(0, EFD_CLOEXEC);
    if (there < 0 || back < 0) return 0;
    auto wait = [](int fd) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, -1);
        uint64_t v = 0;
        (void)!read(fd, &v, sizeof v);
    };
    auto give = [](int fd) {
        const uint64_t one = 1;
        (void)!write(fd, &one, sizeof one);
    };
    auto wakeups = [] {
        long n = 0;
        for (const auto& [name, use] : threadUse()) n += use.wakeups;
        return n;
    };
    std::thread peer([&] {
        for (int i = 0; i < rounds; ++i) {
            wait(there);
            give(back);
        }
    });
    const long wakeups0 = wakeups();
    const double cpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < rounds; ++i) {
        usleep(1000);
        give(there);
        wait(back);
    }
    const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    const long woken = wakeups() - wakeups0;
    peer.join();
    close(there);
    close(back);
    return woken > 0 ? cpu / double(woken) * 1e6 : 0;
}

// Runs the event loop in 1 ms slices until done() or the time is up.
bool spinUntil(const std::function<bool()>& done, double seconds) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > seconds * 1000) return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Types the text with its own X connection, a key every `pause` µs, as a fast typist's keys
// come (press, then release). Runs in a process of its own (`--typist`).
int typeText(const QByteArray& text, int pauseUs) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    for (const char c : text) {
        const KeySym sym = c == ' ' ? XK_space : XStringToKeysym(QByteArray(1, c).constData());
        const KeyCode kc = XKeysymToKeycode(d, sym);
        XTestFakeKeyEvent(d, kc, True, CurrentTime);
        XFlush(d);
        usleep(pauseUs / 2);
        XTestFakeKeyEvent(d, kc, False, CurrentTime);
        XFlush(d);
        usleep(pauseUs / 2);
    }
    XSync(d, False);
    XCloseDisplay(d);
    return 0;
}

// The typist is this program started again, not a fork of it: a forked child shares the
// measured process's pages copy-on-write, so the process's first writes to each page while
// it types would be counted as the key path's CPU. Its CPU is its own, not the program's.
pid_t typeInChild(const QByteArray& text, int pauseUs) {
    const std::string pause = std::to_string(pauseUs);
    const std::string typed = text.toStdString();
    char* argv[] = {const_cast<char*>("/proc/self/exe"), const_cast<char*>("--typist"), const_cast<char*>(pause.c_str()),
                    const_cast<char*>(typed.c_str()), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}

struct TapPath {
    std::vector<double> pathUs;  // per key down: from the tap's translation to the callback's answer
    std::vector<double> cpuUs;   // per key down: the main thread's CPU in the callback
    int downs = 0, ups = 0;
    int expectedUps = 0;
    QEventLoop* waiting = nullptr;  // quit when the last key's release has been through

    bool install() {
        return EventTap::shared().create([this](const InputEvent& e) {
            const bool down = e.type == InputEventType::keyDown;
            static FILE* perfControl = qEnvironmentVariableIsSet("MURMELO_TAP_BENCH_PERF_CTL")
                                           ? std::fopen(qgetenv("MURMELO_TAP_BENCH_PERF_CTL").constData(), "w")
                                           : nullptr;
            // A profiler listening on that control file (perf --control) records the first key
            // down's callback, or with MURMELO_TAP_BENCH_PERF_WHOLE every key down's.
            static const bool whole = qEnvironmentVariableIsSet("MURMELO_TAP_BENCH_PERF_WHOLE");
            const bool profile = perfControl && down && (whole || downs == 0);
            if (profile) std::fputs("enable\n", perfControl), std::fflush(perfControl);
            // The thread's CPU clock is a system call: read only around the key downs whose
            // figure is reported, so that the measuring adds less to the CPU per key.
            const double cpu0 = down ? cpuSeconds(CLOCK_THREAD_CPUTIME_ID) : 0;
            const bool pass = GlobalEventTap::tapCallback(e);
            const double cpu1 = down ? cpuSeconds(CLOCK_THREAD_CPUTIME_ID) : 0;
            if (profile) std::fputs("disable\n", perfControl), std::fflush(perfControl);
            if (down) {
                cpuUs.push_back((cpu1 - cpu0) * 1e6);
                pathUs.push_back((Clock::shared().uptime() - double(e.timestamp) / 1e9) * 1e6);
                ++downs;
            } else if (e.type == InputEventType::keyUp) {
                if (++ups >= expectedUps && waiting) waiting->quit();
            }
            return pass;
        });
    }
};

void BM_TapPathTypedText(benchmark::State& state) {
    test::DesktopTarget target;
    if (!test::DesktopTarget::available()) {
        state.SkipWithError("needs the test desktop (scripts/desktop-session with --target)");
        return;
    }
    static TapPath tap;
    static bool installed = tap.install();
    if (!installed || !target.command("clear") || !target.command("focus line")) {
        state.SkipWithError("the tap, the target or the X server did not answer");
        return;
    }
    // Lower-case English words the switcher leaves alone: nothing is retyped.
    QByteArray text;
    const char* words[] = {"the ", "quick ", "brown ", "fox ", "jumps ", "over ", "lazy ", "dogs ", "and ", "then ",
                           "runs ", "home ", "again ", "with ", "some ", "bread "};
    for (int i = 0; text.size() < state.range(0); ++i) text += words[i % 16];
    text.truncate(int(state.range(0)));

    for (auto _ : state) {
        tap.pathUs.clear();
        tap.cpuUs.clear();
        tap.downs = tap.ups = 0;
        tap.expectedUps = int(text.size());
        target.command("clear");
        const auto threads0 = threadUse();
        const double cpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double main0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        // A key every 2 ms by default; MURMELO_TAP_BENCH_PAUSE_US sets another pace (a slower one
        // leaves the caches colder for each key).
        bool paced = false;
        int pause = qEnvironmentVariableIntValue("MURMELO_TAP_BENCH_PAUSE_US", &paced);
        if (!paced || pause <= 0) pause = 2000;
        const pid_t child = typeInChild(text, pause);
        if (child < 0) {
            state.SkipWithError("the typist did not start");
            return;
        }
        if (qEnvironmentVariableIsSet("MURMELO_TAP_BENCH_THREADS")) std::fprintf(stderr, "typing\n");
        // The program's own event loop, not a polling one: the CPU measured is the program's.
        QEventLoop loop;
        tap.waiting = &loop;
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        tap.waiting = nullptr;
        const bool all = tap.ups >= text.size();
        const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        const double mainCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0;
        int status = 0;
        waitpid(child, &status, 0);
        {
            const std::string mainThread = std::to_string(getpid()) + ' ';
            long main = 0, others = 0, mainPreempted = 0;
            for (const auto& [name, use] : threadUse()) {
                const ThreadUse before = threads0.count(name) ? threads0.at(name) : ThreadUse{};
                const bool isMain = name.rfind(mainThread, 0) == 0;
                (isMain ? main : others) += use.wakeups - before.wakeups;
                if (isMain) mainPreempted += use.preempted - before.preempted;
                if (qEnvironmentVariableIsSet("MURMELO_TAP_BENCH_THREADS"))
                    std::fprintf(stderr, "thread %s: %.1f ms, %ld wake-ups\n", name.c_str(), (use.cpu - before.cpu) * 1000,
                                 use.wakeups - before.wakeups);
            }
            state.counters["main_wakeups_per_key"] = double(main) / double(text.size());
            state.counters["other_wakeups_per_key"] = double(others) / double(text.size());
            // How often the main thread lost the processor while it had work: the keys whose
            // path is long though their callback's CPU is short.
            state.counters["main_preempted_per_key"] = double(mainPreempted) / double(text.size());
        }
        if (!all) {
            state.SkipWithError("the typed keys did not all arrive");
            return;
        }
        std::vector<double> s = tap.pathUs;
        // The first key of the run on its own: it must cost what every other key costs.
        state.counters["first_us"] = s.front();
        state.counters["first_cpu_us"] = tap.cpuUs.front();
        {
            const std::vector<double> c(tap.cpuUs.begin() + 1, tap.cpuUs.end());
            state.counters["cpu_median_us"] = percentile(c, 50);
            state.counters["cpu_p99_us"] = percentile(c, 99);
        }
        state.counters["slowest_key"] = double(std::max_element(s.begin(), s.end()) - s.begin());
        if (qEnvironmentVariableIsSet("MURMELO_TAP_BENCH_SLOW")) {
            std::vector<size_t> order(s.size());
            for (size_t i = 0; i < s.size(); ++i) order[i] = i;
            std::partial_sort(order.begin(), order.begin() + 30, order.end(), [&](size_t a, size_t b) { return s[a] > s[b]; });
            for (int k = 0; k < 30; ++k)
                std::fprintf(stderr, "slow key %zu ('%c'): %.0f us, callback CPU %.0f us\n", order[k],
                             text[qsizetype(order[k])], s[order[k]], tap.cpuUs[order[k]]);
        }
        // Spaces end words, where the switcher decides: their figures apart from the letters'.
        for (const bool spaces : {false, true}) {
            std::vector<double> part, partCpu;
            for (size_t i = 1; i < tap.pathUs.size(); ++i)
                if ((text[qsizetype(i)] == ' ') == spaces) part.push_back(tap.pathUs[i]), partCpu.push_back(tap.cpuUs[i]);
            const std::string kind = spaces ? "space" : "letter";
            state.counters[kind + "_median_us"] = percentile(part, 50);
            state.counters[kind + "_p99_us"] = percentile(part, 99);
            state.counters[kind + "_cpu_median_us"] = percentile(partCpu, 50);
            state.counters[kind + "_cpu_p99_us"] = percentile(partCpu, 99);
        }
        std::sort(s.begin(), s.end());
        state.counters["keys"] = double(s.size());
        state.counters["median_us"] = s[s.size() / 2];
        state.counters["p99_us"] = s[s.size() * 99 / 100];
        state.counters["max_us"] = s.back();
        state.counters["cpu_per_key_us"] = cpu / double(text.size()) * 1e6;
        state.counters["wake_cost_us"] = wakeCostUs();
        state.counters["main_cpu_per_key_us"] = mainCpu / double(text.size()) * 1e6;
    }
}
BENCHMARK(BM_TapPathTypedText)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The figures of the comparison, in the order they are printed.
const char* const kFigures[] = {"median_us",     "p99_us",          "max_us",   "cpu_median_us",
                                "cpu_p99_us",    "letter_median_us", "letter_p99_us", "letter_cpu_median_us",
                                "letter_cpu_p99_us", "space_median_us", "space_p99_us", "space_cpu_median_us",
                                "space_cpu_p99_us", "cpu_per_key_us",  "main_cpu_per_key_us",
                                "first_us",      "first_cpu_us",    "main_wakeups_per_key", "main_preempted_per_key",
                                "other_wakeups_per_key", "wake_cost_us"};

// One run of a tap bench as a child: its counters, empty when it failed or skipped.
std::map<std::string, double> runBench(const QString& program) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {QStringLiteral("--benchmark_format=json")});
    if (!child.waitForFinished(180000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        std::fprintf(stderr, "%s did not finish\n", qPrintable(program));
        child.kill();
        child.waitForFinished();
        return {};
    }
    const QJsonArray benchmarks = QJsonDocument::fromJson(child.readAllStandardOutput()).object().value(QStringLiteral("benchmarks")).toArray();
    std::map<std::string, double> out;
    const QJsonObject run = benchmarks.isEmpty() ? QJsonObject() : benchmarks.first().toObject();
    if (run.isEmpty() || run.value(QStringLiteral("error_occurred")).toBool()) {
        std::fprintf(stderr, "%s: run left out (%s)\n", qPrintable(program),
                     qPrintable(run.value(QStringLiteral("error_message")).toString(QStringLiteral("no result"))));
        return out;
    }
    for (const char* name : kFigures)
        if (run.contains(QLatin1String(name))) out[name] = run.value(QLatin1String(name)).toDouble();
    return out;
}

std::string medianOf(std::vector<double> v) {
    if (v.empty()) return "-";
    std::sort(v.begin(), v.end());
    char out[64];
    std::snprintf(out, sizeof out, "%.1f (%.1f-%.1f)", v[v.size() / 2], v.front(), v.back());
    return out;
}

int compare(const QString& before, int runs) {
    const QString after = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString programs[2] = {before, after};
    std::map<std::string, std::vector<double>> figures[2];
    double load0[3] = {};
    getloadavg(load0, 3);
    for (int r = 0; r < runs; ++r)
        for (int p = 0; p < 2; ++p)
            for (const auto& [name, value] : runBench(programs[p])) figures[p][name].push_back(value);
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("%d runs each, load average %.2f before the runs and %.2f after; median (min-max)\n", runs, load0[0],
                load[0]);
    std::printf("  before: %s\n  after:  %s\n", qPrintable(before), qPrintable(after));
    std::printf("%-24s %-28s %-28s\n", "figure", "before", "after");
    for (const char* name : kFigures)
        std::printf("%-24s %-28s %-28s\n", name, medianOf(figures[0][name]).c_str(), medianOf(figures[1][name]).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--typist") return typeText(QByteArray(argv[3]), std::atoi(argv[2]));
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) != "--compare" || i + 1 >= argc) continue;
        QCoreApplication app(argc, argv);
        int runs = 5;
        for (int j = 1; j + 1 < argc; ++j)
            if (std::string(argv[j]) == "--runs") runs = std::max(1, std::atoi(argv[j + 1]));
        return compare(QString::fromLocal8Bit(argv[i + 1]), runs);
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QtMainQueue queue;
    MainQueue::install(&queue);
    linuxdesktop::installLinuxPlatform(QStringLiteral("com.local.murmelo.tapbench"));
    Defaults::shared().set(LayoutSwitcher::ENABLED_KEY, true);
    linkSubsystems();
    startLayoutSwitcher();
    // As the program's start does: the statistics file is read off the main thread.
    QThreadPool::globalInstance()->start(StatsSeam::shared().monthlyStatsReadAhead);
    // The switcher's models and spelling tables load off the main thread; typing starts
    // once they are in.
    if (!spinUntil(
            [] {
                return LayoutSwitcher::shared().loaded && RuForms::isReady() && LayoutLexicons::shared().spellLoaded &&
                       !LayoutLexicons::shared().isLoading();
            },
            120)) {
        std::fprintf(stderr, "the switcher's tables did not load\n");
        return 1;
    }
    std::unique_ptr<GlDropView> drop;
    if (const QByteArray design = qgetenv("MURMELO_TAP_BENCH_DROP"); !design.isEmpty()) {
        drop = bench::showDrop(design == "water" ? OrbDesign::water : OrbDesign::light, DropState::recording);
        if (!drop) {
            std::fprintf(stderr, "the drop did not show\n");
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

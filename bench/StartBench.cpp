// Start-up of the real program on the test desktop: the milliseconds from exec to the start
// line, the end of the clean-up self-test, the event tap and the input-rivals line, read
// from the program's own log as each line lands (inotify), and the time between each line and
// the next within a run. Targets: the start line within 100 ms of exec, the event tap within
// 200 ms. After the tap, the longest the main thread kept a key waiting in the next two
// seconds: the program's windows are pinged (_NET_WM_PING, answered by Qt on the main thread,
// where typed keys are handled too) one after another, and the slowest answer is the stall.
// On a first launch also the moment the introduction's window is mapped (seen as the X server
// reports it), which must not come later when the start's order changes.
// Each run starts a program twice in one fresh home (a work build's build panel switched off):
// the first launch, whose onboarding writes the first settings, and a later launch of the same
// user with the introduction done.
// Several programs (a build before and after a change) are started in turn, so their figures
// come from the same minutes of a shared machine. Runs inside the test desktop:
//   scripts/desktop-session build/bin/murmelo_start_bench [--runs N] [PROGRAM...]
// PROGRAM defaults to the murmelo beside this bench.
#include "base/BuildStamp.h"
#include "base/Defaults.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ctime>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "MainThreadPing.h"

extern char** environ;

namespace {

using murmelo::bench::nowMs;
using murmelo::bench::ownedBy;

struct Milestone {
    const char* name;
    std::vector<const char*> starts;  // the log line's text after its time of day
};

// In the order the start-up writes them; the last one ends a run.
const std::vector<Milestone>& milestones() {
    static const std::vector<Milestone> m = {
        {"start line", {"=== Murmelo запущен ==="}},
        {"self-test done", {"Smart Cleanup self-test:"}},
        {"event tap up", {"event-tap установлен", "НЕ удалось создать event-tap"}},
        {"input rivals", {"перехватчики ввода:", "⚠ РЯДОМ РАБОТАЕТ ЧУЖОЙ ПЕРЕХВАТЧИК"}},
    };
    return m;
}

// The introduction is the program's one large window; the status item and the indicators are small.
constexpr int INTRODUCTION_MIN_WIDTH = 800;

std::vector<std::string> environmentFor(const QString& home) {
    const QDir root(home);
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const char* dir : {"config/Murmelo", "state/Murmelo", "data", "cache", "tmp"})
        root.mkpath(QString::fromLatin1(dir));
    env["HOME"] = home.toStdString();
    env["XDG_CONFIG_HOME"] = root.filePath("config").toStdString();
    env["XDG_STATE_HOME"] = root.filePath("state").toStdString();
    env["XDG_DATA_HOME"] = root.filePath("data").toStdString();
    env["XDG_CACHE_HOME"] = root.filePath("cache").toStdString();
    env["TMPDIR"] = root.filePath("tmp").toStdString();
    env["QT_QPA_PLATFORM"] = "xcb";
    std::vector<std::string> out;
    for (const auto& [k, v] : env) out.push_back(k + '=' + v);
    return out;
}

// A window can be gone by the time it is looked at; that is no reason to end the bench.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// Whether a window just mapped on the root (the window itself, or the client inside a window
// manager's frame) is the program's introduction.
bool isIntroduction(Display* display, Window mapped, pid_t pid) {
    std::vector<Window> candidates{mapped};
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, mapped, &root, &parent, &children, &count)) {
        candidates.insert(candidates.end(), children, children + count);
        if (children) XFree(children);
    }
    for (const Window w : candidates) {
        XWindowAttributes attributes{};
        if (ownedBy(display, w, pid) && XGetWindowAttributes(display, w, &attributes) &&
            attributes.width >= INTRODUCTION_MIN_WIDTH)
            return true;
    }
    return false;
}

// The slowest answer to back-to-back pings of one of the program's windows over the given
// milliseconds; none when the program has no such window or an answer never came.
std::optional<double> longestMainThreadWait(pid_t pid, double forMs) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return std::nullopt;
    murmelo::bench::listenForPingAnswers(display);
    const std::vector<Window> windows = murmelo::bench::pingableWindows(display, pid);
    std::optional<double> longest;
    if (!windows.empty()) {
        const double end = nowMs() + forMs;
        long serial = 0;
        longest = 0;
        while (nowMs() < end) {
            const std::optional<double> waited = murmelo::bench::pingOnce(display, windows.front(), ++serial);
            if (!waited) {
                longest.reset();
                break;
            }
            longest = std::max(*longest, *waited);
            // A few milliseconds between pings: the program's own work, not ours, should fill the loop.
            pollfd none{-1, 0, 0};
            ::poll(&none, 1, 3);
        }
    }
    XCloseDisplay(display);
    return longest;
}

// The settings file of a home, whose keys a later launch finds.
QString settingsPath(const QTemporaryDir& home) { return home.filePath("config/Murmelo/defaults.json"); }

// The user of a later launch went through the introduction on the first: the markers are
// written in the program's own form, which it reads without setting the file aside.
bool markIntroductionDone(const QTemporaryDir& home) {
    if (!QFile::exists(settingsPath(home))) return false;
    murmelo::Defaults settings(settingsPath(home));
    settings.set(QStringLiteral("onboarding.firstRun.completed.v1"), true);
    settings.set(QStringLiteral("onboarding.firstRun.shown.v1"), true);
    return settings.contains(QStringLiteral("onboarding.firstRun.started.v1"));
}

struct Run {
    // The milliseconds from just before exec to each milestone's line (absent when it never
    // came within the time allowed).
    std::vector<std::optional<double>> at;
    // The longest the main thread kept a ping waiting in the two seconds after the last line.
    std::optional<double> stall;
    // From exec to the introduction's window being mapped (first launch only).
    std::optional<double> introductionMapped;
};

constexpr double STALL_WATCH_MS = 2000;

// One start in the home. An earlier start's log is moved aside, so that only this start's
// lines count. With watchIntroduction the run also waits for the introduction's window.
Run runOnce(const QString& program, const QTemporaryDir& home, bool watchIntroduction) {
    Run run;
    run.at.resize(milestones().size());
    auto& at = run.at;
    const std::vector<std::string> env = environmentFor(home.path());
    const QByteArray logDir = QFile::encodeName(home.filePath("state/Murmelo"));
    const QByteArray logPath = logDir + "/murmelo.log";
    const QString earlierLog = QFile::decodeName(logPath);
    if (QFile::exists(earlierLog)) {
        QFile::remove(earlierLog + QStringLiteral(".earlier"));
        QFile::rename(earlierLog, earlierLog + QStringLiteral(".earlier"));
    }

    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(watch, logDir.constData(), IN_CREATE | IN_MODIFY);
    // Listening before the spawn: no map can come before it.
    Display* display = watchIntroduction ? XOpenDisplay(nullptr) : nullptr;
    if (display) {
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        XFlush(display);
    }
    const auto closeDisplay = [&display] {
        if (display) XCloseDisplay(display);
        display = nullptr;
    };

    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const QByteArray exe = QFile::encodeName(program);
    char* argv[] = {const_cast<char*>(exe.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const double t0 = nowMs();
    if (posix_spawn(&pid, exe.constData(), &actions, nullptr, argv, envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", exe.constData());
        ::close(watch);
        closeDisplay();
        return run;
    }
    posix_spawn_file_actions_destroy(&actions);

    std::string pending;
    off_t readUpTo = 0;
    const double deadline = t0 + 15000;
    while ((!at.back() || (display && !run.introductionMapped)) && nowMs() < deadline) {
        pollfd p[2] = {{watch, POLLIN, 0}, {display ? ConnectionNumber(display) : -1, POLLIN, 0}};
        ::poll(p, 2, 50);
        while (display && XPending(display)) {
            XEvent event{};
            XNextEvent(display, &event);
            if (event.type == MapNotify && !run.introductionMapped && isIntroduction(display, event.xmap.window, pid))
                run.introductionMapped = nowMs() - t0;
        }
        char events[4096];
        while (::read(watch, events, sizeof events) > 0) {
        }
        const double seen = nowMs();
        const int fd = ::open(logPath.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char buf[65536];
        ssize_t n = 0;
        while ((n = ::pread(fd, buf, sizeof buf, readUpTo)) > 0) {
            pending.append(buf, size_t(n));
            readUpTo += n;
        }
        ::close(fd);
        for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            const auto space = line.find(' ');
            const std::string text = space == std::string::npos ? line : line.substr(space + 1);
            for (size_t i = 0; i < milestones().size(); ++i)
                for (const char* start : milestones()[i].starts)
                    if (!at[i] && text.rfind(start, 0) == 0) at[i] = seen - t0;
        }
    }
    ::close(watch);
    closeDisplay();
    if (at.back()) run.stall = longestMainThreadWait(pid, STALL_WATCH_MS);
    ::kill(pid, SIGTERM);
    int status = 0;
    const double killAt = nowMs() + 10000;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (nowMs() > killAt) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        ::usleep(10000);  // waiting for a process to end, not timing anything
    }
    return run;
}

std::string figure(std::vector<double> v) {
    if (v.empty()) return "—";
    std::sort(v.begin(), v.end());
    char out[96];
    std::snprintf(out, sizeof out, "min %6.1f  median %6.1f  max %6.1f ms", v.front(), v[v.size() / 2], v.back());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    XSetErrorHandler(ignoreXErrors);
    int runs = 10;
    QStringList programs;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--runs") && i + 1 < args.size()) runs = args[++i].toInt();
        else programs << args[i];
    }
    if (programs.isEmpty()) programs << QCoreApplication::applicationDirPath() + QStringLiteral("/murmelo");
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "run inside scripts/desktop-session\n");
        return 2;
    }
    // Per launch kind, per program, per milestone: the milliseconds of each run.
    using Figures = std::vector<std::vector<std::vector<double>>>;
    const char* const kinds[] = {"first launch", "later launch"};
    Figures figures[2], steps[2];
    std::vector<std::vector<double>> stalls[2], mapped[2];
    for (int k = 0; k < 2; ++k) {
        figures[k].assign(size_t(programs.size()), std::vector<std::vector<double>>(milestones().size()));
        // Within each run, the time from one milestone to the next: the loader and Qt's set-up
        // move the whole run on a busy machine, the steps between the lines are the program's.
        steps[k].assign(size_t(programs.size()), std::vector<std::vector<double>>(milestones().size() - 1));
        stalls[k].assign(size_t(programs.size()), {});
        mapped[k].assign(size_t(programs.size()), {});
    }
    for (int r = 0; r < runs; ++r)
        for (qsizetype p = 0; p < programs.size(); ++p) {
            QTemporaryDir home;
            QDir(home.path()).mkpath(QStringLiteral("config/Murmelo"));
            // A build of a work branch shows its build panel at start, a build of main does not:
            // switched off, both start as a user's copy does.
            murmelo::Defaults(settingsPath(home)).set(QString::fromLatin1(murmelo::BUILD_PANEL_KEY), false);
            for (int k = 0; k < 2; ++k) {
                if (k == 1 && !markIntroductionDone(home)) {
                    std::fprintf(stderr, "the first launch wrote no first settings\n");
                    continue;
                }
                const Run run = runOnce(programs[p], home, k == 0);
                const auto& at = run.at;
                if (run.stall) stalls[k][size_t(p)].push_back(*run.stall);
                if (run.introductionMapped) mapped[k][size_t(p)].push_back(*run.introductionMapped);
                for (size_t i = 0; i < at.size(); ++i)
                    if (at[i]) figures[k][size_t(p)][i].push_back(*at[i]);
                for (size_t i = 0; i + 1 < at.size(); ++i)
                    if (at[i] && at[i + 1]) steps[k][size_t(p)][i].push_back(*at[i + 1] - *at[i]);
            }
        }
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("%d runs each, load average %.2f %.2f %.2f; ms from exec\n", runs, load[0], load[1], load[2]);
    for (int k = 0; k < 2; ++k) {
        std::printf("== %s\n", kinds[k]);
        for (size_t i = 0; i < milestones().size(); ++i) {
            std::printf("%s\n", milestones()[i].name);
            for (qsizetype p = 0; p < programs.size(); ++p)
                std::printf("  %-40s %s (%zu/%d)\n", qPrintable(programs[p]),
                            figure(figures[k][size_t(p)][i]).c_str(), figures[k][size_t(p)][i].size(), runs);
        }
        if (k == 0) {
            std::printf("introduction window mapped\n");
            for (qsizetype p = 0; p < programs.size(); ++p)
                std::printf("  %-40s %s (%zu/%d)\n", qPrintable(programs[p]), figure(mapped[k][size_t(p)]).c_str(),
                            mapped[k][size_t(p)].size(), runs);
        }
        for (size_t i = 0; i + 1 < milestones().size(); ++i) {
            std::printf("%s → %s\n", milestones()[i].name, milestones()[i + 1].name);
            for (qsizetype p = 0; p < programs.size(); ++p)
                std::printf("  %-40s %s (%zu/%d)\n", qPrintable(programs[p]), figure(steps[k][size_t(p)][i]).c_str(),
                            steps[k][size_t(p)][i].size(), runs);
        }
        std::printf("longest main-thread wait in the %.0f s after %s\n", STALL_WATCH_MS / 1000,
                    milestones().back().name);
        for (qsizetype p = 0; p < programs.size(); ++p)
            std::printf("  %-40s %s (%zu/%d)\n", qPrintable(programs[p]), figure(stalls[k][size_t(p)]).c_str(),
                        stalls[k][size_t(p)].size(), runs);
    }
    return 0;
}

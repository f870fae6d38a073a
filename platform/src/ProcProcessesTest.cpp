#include "ProcProcesses.h"

#include "platform/Processes.h"
#include "platform/Service.h"
#include "sim/SimProcesses.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

using namespace murmelo;

namespace {

std::optional<ProcessRow> rowOf(const QList<ProcessRow>& rows, qint32 pid) {
    for (const ProcessRow& r : rows)
        if (r.pid == pid) return r;
    return std::nullopt;
}

// A shell that waits on its input, with an argument holding spaces.
struct Waiting {
    QProcess shell;
    Waiting() {
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("read line"), QStringLiteral("a b  c")});
        shell.waitForStarted();
    }
    ~Waiting() {
        shell.closeWriteChannel();
        shell.waitForFinished();
    }
    qint32 pid() const { return qint32(shell.processId()); }
};

}  // namespace

TEST(ProcProcesses, TheTableShowsEachProcessAsProcSaysInOrder) {
    Waiting child;
    ProcProcesses procs;
    const auto table = procs.table();
    ASSERT_TRUE(table);
    EXPECT_TRUE(std::is_sorted(table->begin(), table->end(),
                               [](const ProcessRow& a, const ProcessRow& b) { return a.pid < b.pid; }));

    const auto self = rowOf(*table, procs.selfPid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->ppid, qint32(::getppid()));
    EXPECT_EQ(self->uid, quint32(::geteuid()));
    EXPECT_EQ(self->executable, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    EXPECT_EQ(self->arguments.value(0), QCoreApplication::arguments().value(0));
    EXPECT_GT(self->rssKB, 0);
    EXPECT_GT(self->startTime, 0u);

    const auto shell = rowOf(*table, child.pid());
    ASSERT_TRUE(shell);
    EXPECT_EQ(shell->ppid, procs.selfPid());
    EXPECT_EQ(shell->executable, QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath());
    EXPECT_EQ(shell->arguments, QStringList({"/bin/sh", "-c", "read line", "a b  c"}));
    EXPECT_EQ(shell->command, QStringLiteral("/bin/sh -c read line a b  c"));
    EXPECT_EQ(ProcProcesses::read(child.pid())->startTime, shell->startTime);
}

TEST(ProcProcesses, AKillReachesOnlyTheProcessTheRowNames) {
    Waiting child;
    ProcProcesses procs;
    auto row = ProcProcesses::read(child.pid());
    ASSERT_TRUE(row);
    ProcessRow reused = *row;
    reused.startTime += 1;  // the same id, another process
    EXPECT_FALSE(procs.kill(reused));
    EXPECT_TRUE(procs.kill(*row));
    child.shell.waitForFinished();
    EXPECT_FALSE(ProcProcesses::read(child.pid()));
}

// A socket listening on a loopback address; port 0: the system picks one.
struct Listener {
    int fd = -1;
    quint16 port = 0;
    Listener(bool v6, quint16 wanted) {
        fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage a{};
        socklen_t len = 0;
        if (v6) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&a);
            in6->sin6_family = AF_INET6;
            in6->sin6_addr = in6addr_loopback;
            in6->sin6_port = htons(wanted);
            len = sizeof *in6;
        } else {
            auto* in = reinterpret_cast<sockaddr_in*>(&a);
            in->sin_family = AF_INET;
            in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            in->sin_port = htons(wanted);
            len = sizeof *in;
        }
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 1) != 0) return;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&a)->sin6_port : reinterpret_cast<sockaddr_in*>(&a)->sin_port);
    }
    ~Listener() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// A port is ours only while every socket listening on it is held by the process asked about.
TEST(ProcProcesses, AListenerIsAloneOnlyWhileNoOtherSocketListensOnThePort) {
    ProcProcesses procs;
    Waiting other;
    Listener server(false, 0);
    ASSERT_NE(server.port, 0);
    EXPECT_TRUE(procs.listensAlone(procs.selfPid(), server.port));
    EXPECT_FALSE(procs.listensAlone(other.pid(), server.port));
    EXPECT_FALSE(procs.canListen(server.port));
    // What a process started is its own: for the process that started this one, the port
    // is held by one of its own.
    EXPECT_TRUE(procs.listensAlone(qint32(::getppid()), server.port));
    server.close();
    EXPECT_FALSE(procs.listensAlone(procs.selfPid(), server.port));  // nothing listens
    EXPECT_TRUE(procs.canListen(server.port));
}

TEST(SharedProcessTable, OneReadingServesThisThreadUntilItEnds) {
    sim::SimProcesses sim;
    ScopedService<Processes> installed(sim);
    sim.add(10, 1, 100, "/usr/bin/a");
    sim.add(11, 1, 100, "/usr/bin/b");
    sim.setUnkillable(11);
    const auto pids = [](const std::optional<QList<ProcessRow>>& rows) {
        QList<qint32> out;
        for (const ProcessRow& r : rows.value_or(QList<ProcessRow>{})) out << r.pid;
        return out;
    };
    {
        SharedProcessTable shared;
        EXPECT_EQ(pids(Processes::shared().table()), QList<qint32>({10, 11}));
        sim.add(12, 1, 100, "/usr/bin/c");
        EXPECT_EQ(pids(Processes::shared().table()), QList<qint32>({10, 11}));
        // Another thread reads the table itself.
        QList<qint32> elsewhere;
        std::thread([&] { elsewhere = pids(Processes::shared().table()); }).join();
        EXPECT_EQ(elsewhere, QList<qint32>({10, 11, 12}));
        // What it killed leaves the reading; what it failed to kill stays.
        const QList<ProcessRow> rows = *Processes::shared().table();
        EXPECT_TRUE(Processes::shared().kill(rows[0]));
        EXPECT_FALSE(Processes::shared().kill(rows[1]));
        EXPECT_EQ(pids(Processes::shared().table()), QList<qint32>({11}));
    }
    EXPECT_EQ(pids(Processes::shared().table()), QList<qint32>({11, 12}));
}

TEST(SharedProcessTable, AnUnreadableTableIsAskedAgain) {
    sim::SimProcesses sim;
    ScopedService<Processes> installed(sim);
    sim.add(10, 1, 100, "/usr/bin/a");
    sim.setReadable(false);
    SharedProcessTable shared;
    EXPECT_FALSE(Processes::shared().table());
    sim.setReadable(true);
    EXPECT_TRUE(Processes::shared().table());
}

// A process that ended but that its parent has not reaped yet still has its entry and its start
// time: it runs no more, and what it started is left behind.
TEST(ProcProcesses, AnEndedProcessNotYetReapedHasNoStartTime) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    siginfo_t info {};
    // Waits for the end without reaping it.
    ASSERT_EQ(::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(processStartTime(child), std::nullopt);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_EQ(processStartTime(child), std::nullopt);
    EXPECT_TRUE(processStartTime(qint32(::getpid())).has_value());
}

#include "diagnostics/Orphans.h"

#include "base/Log.h"

#include "StandIns.h"
#include "TestEnvironment.h"
#include "diagnostics/ServerProgramsTestSupport.h"
#include "sim/SimProcesses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace murmelo;
using namespace murmelo::test;

namespace {

const QString SCRIPT = QStringLiteral("/opt/murmelo/corrector/server_ct2.py");

class OrphansTest : public ::testing::Test {
protected:
    OrphansTest() {
        Orphans::setServerPrograms({WHISPER}, {CORRECTOR, SCRIPT});
    }
    ~OrphansTest() override {
        Orphans::resetServerPrograms();
    }
    TestEnvironment env;
    sim::SimProcesses procs{500, 1000};
    ScopedService<Processes> procsScope_{procs};
};

// Only a record proves a process ours: a copy that no longer runs left it, and the id still
// names the process that was started then.
TEST_F(OrphansTest, OnlyChildrenRecordedByACopyThatNoLongerRunsAreOrphans) {
    struct Case {
        const char* what;
        qint32 pid, ppid;
        QString exe;
        QString recordedBy;  // "left", "running" or none
        quint64 recordedStart;  // 0: the process's own
        quint32 uid;
        bool orphan;
    };
    const QString left = leftCopyFolder();
    const QString running = TransientFiles::own();
    const std::vector<Case> cases = {
        {"recorded by a copy that died, adopted by process 1", 10, 1, WHISPER, "left", 0, 1000, true},
        {"recorded by a copy that died, adopted by a session reaper", 11, 2345, CORRECTOR, "left", 0, 1000, true},
        {"any program a dead copy started", 12, 1, "/usr/bin/codex", "left", 0, 1000, true},
        {"the recorded id now names another process", 13, 1, WHISPER, "left", 1, 1000, false},
        {"recorded by a copy still running", 14, 1, WHISPER, "running", 0, 1000, false},
        {"our server's path and parent 1, never recorded (another session's)", 15, 1, WHISPER, {}, 0, 1000, false},
        {"recorded, but another user's process", 16, 1, WHISPER, "left", 0, 0, false},
        {"this process itself", 500, 1, WHISPER, "left", 0, 1000, false},
        {"process 1", 1, 0, WHISPER, "left", 0, 1000, false},
    };
    for (const Case& c : cases) {
        ProcessRow& r = procs.add(c.pid, c.ppid, 1024, c.exe);
        r.uid = c.uid;
        const quint64 start = c.recordedStart ? c.recordedStart : r.startTime;
        if (c.recordedBy == "left") recordChildIn(left, c.pid, start);
        if (c.recordedBy == "running") recordChildIn(running, c.pid, start);
    }
    const QList<qint32> found = Orphans::orphanPids(*Orphans::processTable(), 500);
    for (const Case& c : cases) EXPECT_EQ(found.contains(c.pid), c.orphan) << c.what;
    EXPECT_EQ(found, (QList<qint32>{10, 11, 12}));  // row order
}

TEST_F(OrphansTest, TheRecognitionProgramCanChangeAloneKeepingTheCorrector) {
    const QString standIn = QStringLiteral("/work/build/bin/murmelo-whisper-stand-in");
    Orphans::setRecognitionPrograms({standIn});
    procs.add(50, 1, 1024, standIn);
    procs.add(51, 1, 1024, WHISPER);
    procs.add(52, 1, 1024, CORRECTOR);
    const auto rows = *Orphans::processTable();
    EXPECT_EQ(Orphans::serverKind(rows[0]), Orphans::ServerKind::recognition);
    EXPECT_EQ(Orphans::serverKind(rows[1]), Orphans::ServerKind::none);
    EXPECT_EQ(Orphans::serverKind(rows[2]), Orphans::ServerKind::corrector);
}

TEST_F(OrphansTest, SweepKillsAndReportsEveryOrphanThenRemovesTheDeadCopysFolders) {
    const QString left = leftCopyFolder();
    for (qint32 pid : {40, 41}) recordChildIn(left, procs.add(pid, 1, 1024, WHISPER).pid, quint64(pid) * 7);
    procs.add(42, 800, 1024, WHISPER);
    procs.setUnkillable(41);
    // The agent's working folder of a reply the crash cut off, and a recording left at the top.
    QDir().mkpath(left + "/ondrix-codex-bridge/A1B2");
    QFile(left + "/murmelo_rec_1_1.wav").open(QIODevice::WriteOnly);
    // A copy that still runs keeps its folders.
    QDir().mkpath(TransientFiles::own() + "/ondrix-codex-bridge/C3D4");

    Orphans::sweep();
    EXPECT_EQ(procs.killRequests(), (QList<qint32>{40, 41}));
    EXPECT_EQ(env.logLines(),
              (QStringList{"10:00:00 уборка сирот: убрано брошенных сайдкаров 2 (pid 40, 41) — остались от запусков, "
                           "умерших по сигналу",
                           "10:00:00 уборка: убрано рабочих папок прежних запусков: 1"}));
    EXPECT_EQ(QDir(left).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"murmelo_rec_1_1.wav"});
    EXPECT_TRUE(QFileInfo::exists(TransientFiles::own() + "/ondrix-codex-bridge/C3D4"));
}

TEST_F(OrphansTest, SweepWithoutOrphansSaysNothingAndAnUnreadableTableSaysSo) {
    procs.add(42, 800, 1024, WHISPER);
    Orphans::sweep();
    EXPECT_TRUE(env.logLines().isEmpty());
    procs.setReadable(false);
    Orphans::sweep();
    EXPECT_EQ(env.logLines(),
              QStringList{"10:00:00 уборка сирот: не удалось прочитать таблицу процессов (ps) — пропускаю"});
}

TEST_F(OrphansTest, FreePortKillsOnlyTheServersWeRecordedOnThatPort) {
    struct Case {
        const char* what;
        std::function<void(sim::SimProcesses&)> setUp;
        QList<qint32> killRequests;
        bool freed;
        QString line;  // empty: nothing logged
    };
    const auto recorded = [](sim::SimProcesses& p, const QString& copy, qint32 pid, qint32 ppid, quint16 port,
                             quint16 listens) {
        const ProcessRow& row = p.add(pid, ppid, 1, WHISPER);
        recordChildIn(copy, row.pid, row.startTime, port);
        p.listen(pid, listens);
    };
    const QString freedLine = "порт 8910: снят слушавший его процесс (pid %1) — только слушатель, свой pid не трогаем";
    const QString busyLine = "порт 8910: занят чужим процессом — не трогаю";
    const std::vector<Case> cases = {
        {"orphaned server of ours", [&](sim::SimProcesses& p) { recorded(p, leftCopyFolder(), 60, 1, 8910, 8910); },
         {60}, true, freedLine.arg(60)},
        {"our own previous server, still our child",
         [&](sim::SimProcesses& p) { recorded(p, TransientFiles::own(), 61, 500, 8910, 8910); }, {61}, true,
         freedLine.arg(61)},
        {"an unrelated program on the port", [](sim::SimProcesses& p) { p.add(62, 1, 1, "/usr/bin/nc"); p.listen(62, 8910); },
         {}, false, busyLine},
        {"a server of another living copy", [](sim::SimProcesses& p) { p.add(63, 900, 1, WHISPER); p.listen(63, 8910); },
         {}, false, busyLine},
        {"our server's program with parent 1, started by another session",
         [](sim::SimProcesses& p) { p.add(66, 1, 1, WHISPER); p.listen(66, 8910); }, {}, false, busyLine},
        {"another account's listener, its table unreadable to us",
         [](sim::SimProcesses& p) { p.add(67, 1, 1, WHISPER).uid = 65534; p.listen(67, 8910); p.setReadable(false); },
         {}, false, busyLine},
        {"a process of another account under a recorded id",
         [&](sim::SimProcesses& p) { recorded(p, leftCopyFolder(), 68, 1, 8910, 8910); p.row(68)->uid = 0; }, {}, false,
         busyLine},
        {"our orphan recorded on another port is not this port's holder",
         [&](sim::SimProcesses& p) {
             recorded(p, leftCopyFolder(), 69, 1, 8911, 8911);
             p.add(70, 1, 1, "/usr/bin/nc");
             p.listen(70, 8910);
         },
         {}, false, busyLine},
        {"this process itself", [](sim::SimProcesses& p) { p.add(500, 1, 1, WHISPER); p.listen(500, 8910); }, {}, false,
         busyLine},
        {"nobody listens", [](sim::SimProcesses& p) { p.add(64, 1, 1, WHISPER); p.listen(64, 8911); }, {}, true, {}},
        {"a kill that fails is left out of the list",
         [&](sim::SimProcesses& p) { recorded(p, TransientFiles::own(), 65, 500, 8910, 8910); p.setUnkillable(65); },
         {65}, false, freedLine.arg("")},
    };
    for (const Case& c : cases) {
        QDir(TransientFiles::childRecords()).removeRecursively();
        sim::SimProcesses fresh{500, 1000};
        ScopedService<Processes> freshScope(fresh);
        QFile::remove(Log::path());
        c.setUp(fresh);
        EXPECT_EQ(Orphans::freePort(8910), c.freed) << c.what;
        EXPECT_EQ(fresh.killRequests(), c.killRequests) << c.what;
        const QStringList lines = env.logLines();
        if (c.line.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << c.what;
        } else {
            EXPECT_EQ(lines, QStringList{"10:00:00 " + c.line}) << c.what;
        }
    }
}

// A session killed with its runtime folder removed: the records of its copy outlive it, so the
// next start still ends its servers; records of another boot, or in a folder others may write,
// prove nothing.
TEST_F(OrphansTest, RecordsOutliveTheRuntimeFolderAndOnlyThisBootsPrivateOnesCount) {
    const QString left = leftCopyFolder();
    recordChildIn(left, 71, procs.add(71, 1, 1024, WHISPER).startTime, 8910);
    ASSERT_TRUE(QDir(Folders::runtime()).removeRecursively());
    EXPECT_EQ(Orphans::orphanPids(*Orphans::processTable(), 500), QList<qint32>{71});

    // A copy of an earlier boot recorded a process whose id and start time a process of this
    // boot happens to have.
    const QString earlier = QFileInfo(TransientFiles::childRecords()).absolutePath() + "/0123-earlier-boot";
    QDir().mkpath(earlier + "/" + QDir(left).dirName());
    const quint64 start72 = procs.add(72, 1, 1024, WHISPER).startTime;
    QFile(earlier + "/" + QDir(left).dirName() + QStringLiteral("/72-%1").arg(start72)).open(QIODevice::WriteOnly);

    Orphans::sweep();
    EXPECT_EQ(procs.killRequests(), QList<qint32>{71});
    EXPECT_FALSE(QFileInfo::exists(earlier));
    EXPECT_TRUE(TransientFiles::leftChildren().isEmpty());  // the orphan's record went with it

    // Records in a folder another may write are not believed: the folder is set aside, and a
    // private one made in its place for what is recorded from now on.
    recordChildIn(left, 73, procs.add(73, 1, 1024, WHISPER).startTime);
    const QString records = TransientFiles::childRecords();
    ASSERT_FALSE(records.isEmpty());
    QFile::setPermissions(records, QFile::permissions(records) | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    EXPECT_EQ(TransientFiles::childRecords(), records);
    EXPECT_TRUE(Folders::isPrivateFolder(records));
    EXPECT_TRUE(QFileInfo(records + ".set-aside-1").isDir());
    EXPECT_TRUE(Orphans::orphanPids(*Orphans::processTable(), 500).isEmpty());

    // A link where the records live is not followed: nothing is made in its target.
    QTemporaryDir theirs;
    ASSERT_TRUE(QDir(QFileInfo(records).absolutePath()).removeRecursively());
    ASSERT_TRUE(QFile::link(theirs.path(), QFileInfo(records).absolutePath()));
    EXPECT_EQ(TransientFiles::childRecords(), records);
    EXPECT_TRUE(Folders::isPrivateFolder(records));
    EXPECT_TRUE(QDir(theirs.path()).isEmpty());
}

// The real process table: stand-in servers started by this test.
class RealOrphansTest : public ::testing::Test {
protected:
    RealOrphansTest() {
        ours = dir.filePath("whisper-server");
        unrelated = dir.filePath("other/server.py");
        QDir().mkpath(dir.filePath("other"));
        QFile::copy(toolPath("murmelo-test-sidecar"), ours);
        QFile::copy(toolPath("murmelo-test-sidecar"), unrelated);
        for (const QString& p : {ours, unrelated})
            QFile::setPermissions(p, QFile::permissions(p) | QFile::ExeOwner);
        Orphans::setServerPrograms({ours}, {});
    }
    ~RealOrphansTest() override {
        for (pid_t p : started) ::kill(p, SIGKILL);
        Orphans::resetServerPrograms();
    }

    // Starts a stand-in whose owner exits at once; its pid and port.
    std::pair<pid_t, int> startOrphan(const QString& program, QStringList args = {}) {
        StandIn owner = spawnStandIn(QStringList{program, "--orphan"} + args);
        const QStringList ready = QString::fromStdString(owner.readLine()).split(' ');
        EXPECT_EQ(owner.wait(), 0);
        if (ready.size() != 3) return {-1, 0};
        started << ready[1].toInt();
        return {ready[1].toInt(), ready[2].toInt()};
    }

    TestEnvironment env;
    QTemporaryDir dir;
    QString ours, unrelated;
    QList<pid_t> started;
};

// A server with our program's path and parent 1 that no copy of ours recorded, as another
// session's after a setsid, survives; the one a dead copy recorded goes.
TEST_F(RealOrphansTest, SweepKillsOnlyTheRecordedOrphanNotOneThatMerelyLooksLikeOurs) {
    const pid_t orphan = startOrphan(ours).first;
    const pid_t lookalike = startOrphan(ours).first;
    const pid_t stranger = startOrphan(unrelated).first;
    ASSERT_GT(orphan, 0);
    ASSERT_GT(lookalike, 0);
    ASSERT_GT(stranger, 0);
    recordChildIn(leftCopyFolder(), orphan, *processStartTime(orphan));
    StandIn child = spawnStandIn({ours});  // our server with a living parent (this test)
    const pid_t living = QString::fromStdString(child.readLine()).split(' ').value(1).toInt();
    ASSERT_GT(living, 0);

    Orphans::sweep();
    EXPECT_TRUE(waitGone(orphan));
    EXPECT_TRUE(isAlive(lookalike));
    EXPECT_TRUE(isAlive(stranger));
    EXPECT_TRUE(isAlive(living));
    EXPECT_EQ(env.logLines().first(), QStringLiteral("10:00:00 уборка сирот: убрано брошенных сайдкаров 1 (pid %1) — "
                                                     "остались от запусков, умерших по сигналу")
                                          .arg(orphan));
}

// Whether a port is free is found by binding it: a listener whose process cannot be read (as
// another account's) still holds it, and the server then goes to a port that is free.
TEST_F(RealOrphansTest, FreePortKillsOurRecordedListenerAndLeavesAnyOtherHolderToItsPort) {
    const auto [orphan, orphanPort] = startOrphan(ours, {"--listen", "0"});
    ASSERT_GT(orphan, 0);
    recordChildIn(leftCopyFolder(), orphan, *processStartTime(orphan), quint16(orphanPort));
    StandIn stranger = spawnStandIn({unrelated, "--listen", "0"});
    const QStringList ready = QString::fromStdString(stranger.readLine()).split(' ');
    ASSERT_EQ(ready.size(), 3);
    const int strangerPort = ready[2].toInt();
    // A holder no table shows: a socket of this very process, recorded by no copy.
    const int held = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(held, 1), 0);
    ::getsockname(held, reinterpret_cast<sockaddr*>(&address), &length);
    const quint16 heldPort = ntohs(address.sin_port);

    EXPECT_TRUE(Orphans::freePort(quint16(orphanPort)));  // ended, and the port let go of at once
    EXPECT_FALSE(isAlive(orphan));
    EXPECT_FALSE(Orphans::freePort(quint16(strangerPort)));
    EXPECT_TRUE(isAlive(stranger.pid));
    EXPECT_FALSE(Orphans::freePort(heldPort));
    const quint16 other = Orphans::unusedPort();
    EXPECT_NE(other, heldPort);
    EXPECT_TRUE(Processes::shared().canListen(other));
    ::close(held);
    EXPECT_TRUE(Processes::shared().canListen(heldPort));
    EXPECT_EQ(env.logLines(),
              (QStringList{QStringLiteral("10:00:00 порт %1: снят слушавший его процесс (pid %2) — только слушатель, "
                                          "свой pid не трогаем")
                               .arg(orphanPort)
                               .arg(orphan),
                           QStringLiteral("10:00:00 порт %1: занят чужим процессом — не трогаю").arg(strangerPort),
                           QStringLiteral("10:00:00 порт %1: занят чужим процессом — не трогаю").arg(heldPort)}));
}

}  // namespace

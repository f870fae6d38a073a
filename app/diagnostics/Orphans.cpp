#include "diagnostics/Orphans.h"

#include "base/Log.h"
#include "diagnostics/MainStallWatch.h"
#include "platform/RunningApplication.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <mutex>

namespace murmelo::Orphans {
namespace {

struct Programs {
    QStringList recognition, corrector;
    bool custom = false;
};

std::mutex g_mutex;
Programs g_programs;

QString canonical(const QString& path) {
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? path : c;
}

Programs programsLocked() {
    if (g_programs.custom) return g_programs;
    Programs p;
    const QString dir = QFileInfo(RunningApplication::shared().executablePath()).absolutePath();
    // An install's private folder, and beside the program (the build tree, older installs).
    const QString own = QDir::cleanPath(dir + QStringLiteral("/../lib/murmelo"));
    p.recognition << own + QStringLiteral("/whisper-server") << dir + QStringLiteral("/whisper-server");
    p.corrector << own + QStringLiteral("/corrector-server") << dir + QStringLiteral("/corrector-server");
    return p;
}

Programs programs() {
    std::lock_guard lock(g_mutex);
    return programsLocked();
}

// Sets one server's programs; the other's stay as they are (their defaults included).
void setOneServer(QStringList Programs::*server, const QStringList& list) {
    std::lock_guard lock(g_mutex);
    Programs p = programsLocked();
    p.*server = list;
    p.custom = true;
    g_programs = p;
}

bool runs(const ProcRow& row, const QString& program) {
    if (program.endsWith(QStringLiteral(".py"))) {
        if (row.arguments.size() < 2) return false;
        if (!QFileInfo(row.executable).fileName().startsWith(QStringLiteral("python"))) return false;
        return row.arguments[1] == program || canonical(row.arguments[1]) == canonical(program);
    }
    return !row.executable.isEmpty() && row.executable == canonical(program);
}

QString pidList(const QList<qint32>& pids) {
    QStringList s;
    for (qint32 p : pids) s << QString::number(p);
    return s.join(QStringLiteral(", "));
}

}  // namespace

void setServerPrograms(const QStringList& recognition, const QStringList& corrector) {
    std::lock_guard lock(g_mutex);
    g_programs = {recognition, corrector, true};
}

void setRecognitionPrograms(const QStringList& recognition) { setOneServer(&Programs::recognition, recognition); }

void setCorrectorPrograms(const QStringList& corrector) { setOneServer(&Programs::corrector, corrector); }

void resetServerPrograms() {
    std::lock_guard lock(g_mutex);
    g_programs = {};
}

ServerKind serverKind(const ProcRow& row) {
    if (row.uid != Processes::shared().selfUid()) return ServerKind::none;
    const Programs p = programs();
    for (const QString& prog : p.recognition)
        if (runs(row, prog)) return ServerKind::recognition;
    for (const QString& prog : p.corrector)
        if (runs(row, prog)) return ServerKind::corrector;
    return ServerKind::none;
}

bool isSidecar(const ProcRow& row) { return serverKind(row) != ServerKind::none; }

QList<TransientFiles::Child> leftChildren() { return TransientFiles::leftChildren(); }

bool isOrphan(const ProcRow& row, const QList<TransientFiles::Child>& left) {
    if (row.uid != Processes::shared().selfUid()) return false;
    return std::any_of(left.begin(), left.end(), [&](const TransientFiles::Child& c) {
        return c.pid == row.pid && c.startTime == row.startTime;
    });
}

std::optional<QList<ProcRow>> processTable() {
    MainStallScope wait(QStringLiteral("здоровье: жду /bin/ps (снимок таблицы процессов)"));
    return Processes::shared().table();
}

QList<ProcRow> orphans(const QList<ProcRow>& rows, qint32 selfPid) {
    const QList<TransientFiles::Child> left = leftChildren();
    QList<ProcRow> out;
    if (left.isEmpty()) return out;
    for (const ProcRow& row : rows) {
        if (row.pid == selfPid || row.pid <= 1) continue;
        if (isOrphan(row, left)) out << row;
    }
    return out;
}

QList<qint32> pidsOf(const QList<ProcRow>& rows) {
    QList<qint32> pids;
    for (const ProcRow& r : rows) pids << r.pid;
    return pids;
}

QList<qint32> orphanPids(const QList<ProcRow>& rows, qint32 selfPid) { return pidsOf(orphans(rows, selfPid)); }

void sweep() {
    const auto table = processTable();
    if (!table) {
        logLine(QStringLiteral("уборка сирот: не удалось прочитать таблицу процессов (ps) — пропускаю"));
        return;
    }
    const QList<ProcRow> targets = orphans(*table, Processes::shared().selfPid());
    QList<ProcRow> running = *table;
    if (!targets.isEmpty()) {
        for (const ProcRow& row : targets)
            if (Processes::shared().kill(row))
                running.removeIf([&](const ProcRow& r) { return r.pid == row.pid && r.startTime == row.startTime; });
        logLine(QStringLiteral("уборка сирот: убрано брошенных сайдкаров ") + QString::number(targets.size()) +
                QStringLiteral(" (pid ") + pidList(pidsOf(targets)) +
                QStringLiteral(") — остались от запусков, умерших по сигналу"));
    }
    // Only once their children are gone: a record that could still be needed stays.
    TransientFiles::sweepEndedRecords(running);
    if (const int folders = TransientFiles::sweepLeftFolders(); folders > 0)
        logLine(QStringLiteral("уборка: убрано рабочих папок прежних запусков: ") + QString::number(folders));
}

QList<ProcRow> portKillTargets(quint16 port, const QList<ProcRow>& rows, qint32 selfPid) {
    const QList<TransientFiles::Child> recorded = TransientFiles::ownChildren() + leftChildren();
    const quint32 uid = Processes::shared().selfUid();
    QList<ProcRow> out;
    for (const ProcRow& row : rows) {
        if (row.pid == selfPid || row.pid <= 1 || row.uid != uid) continue;
        const bool ours = std::any_of(recorded.begin(), recorded.end(), [&](const TransientFiles::Child& c) {
            return c.port == port && c.pid == row.pid && c.startTime == row.startTime;
        });
        if (ours) out << row;
    }
    return out;
}

bool freePort(quint16 port, std::optional<qint32> selfPid) {
    Processes& procs = Processes::shared();
    // Tried as the server will bind it: whoever holds it, of any account, is seen.
    if (procs.canListen(port)) return true;
    const qint32 self = selfPid.value_or(procs.selfPid());
    const auto table = procs.table();
    const QList<ProcRow> targets = table ? portKillTargets(port, *table, self) : QList<ProcRow>{};
    const QString prefix = QStringLiteral("порт ") + QString::number(port);
    if (targets.isEmpty()) {
        // Someone else's program holds the port: the caller starts its server elsewhere
        // instead of us killing what is not ours.
        logLine(prefix + QStringLiteral(": занят чужим процессом — не трогаю"));
        return false;
    }
    QList<ProcRow> killed;
    for (const ProcRow& row : targets)
        if (procs.kill(row)) killed << row;
    logLine(prefix + QStringLiteral(": снят слушавший его процесс (pid ") + pidList(pidsOf(killed)) + QStringLiteral(")") +
            QStringLiteral(" — только слушатель, свой pid не трогаем"));
    // A killed server lets go of the port as it ends, a moment after the signal.
    for (const ProcRow& row : killed) procs.awaitEnd(row, 2.0);
    return procs.canListen(port);
}

quint16 unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

}  // namespace murmelo::Orphans

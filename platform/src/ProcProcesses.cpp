#include "ProcProcesses.h"

#include "platform/Service.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <limits>
#include <vector>
#include <csignal>
#include <fcntl.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace murmelo {
namespace {

QByteArray readProcFile(const QString& path) {
    // /proc files report a size of 0: read until the end.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return {};
    QByteArray all;
    for (;;) {
        QByteArray chunk = f.read(65536);
        if (chunk.isEmpty()) break;
        all += chunk;
    }
    return all;
}

// The same relative to a process's folder held open, without Qt's file object: the table
// reads two files for each of some hundreds of processes.
QByteArray readProcFileAt(int dirFd, const char* name) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    QByteArray all;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        all.append(chunk, n);
    }
    ::close(fd);
    return all;
}

struct Stat {
    char state = '?';
    qint32 ppid = 0;
    qint64 rssPages = 0;
    quint64 startTime = 0;
};

// The fields after the command name, which may itself hold spaces and parentheses.
std::optional<Stat> parseStat(const QByteArray& text) {
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) return std::nullopt;
    const QList<QByteArray> f = text.mid(close + 2).split(' ');
    // f[0] is the state (field 3); ppid is field 4, starttime 22, rss 24.
    if (f.size() < 22) return std::nullopt;
    bool ok1 = false, ok2 = false, ok3 = false;
    Stat s;
    s.state = f[0].isEmpty() ? '?' : f[0][0];
    s.ppid = f[1].toInt(&ok1);
    s.startTime = f[19].toULongLong(&ok2);
    s.rssPages = f[21].toLongLong(&ok3);
    if (!ok1 || !ok2 || !ok3) return std::nullopt;
    return s;
}

std::optional<quint64> startTimeOf(qint32 pid) {
    auto s = parseStat(readProcFile(QStringLiteral("/proc/%1/stat").arg(pid)));
    // A process that ended and was not yet reaped (a zombie) keeps its entry, but nothing of it runs.
    if (!s || s->state == 'Z' || s->state == 'X') return std::nullopt;
    return s->startTime;
}

int openPidfd(qint32 pid) {
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

bool pidfdKill(int fd) {
#ifdef SYS_pidfd_send_signal
    return ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0;
#else
    (void)fd;
    return false;
#endif
}

}  // namespace

std::optional<quint64> processStartTime(qint32 pid) {
    if (pid <= 0) return std::nullopt;
    return startTimeOf(pid);
}

std::optional<ProcessRow> ProcProcesses::read(qint32 pid) {
    char dir[32];
    std::snprintf(dir, sizeof dir, "/proc/%d", int(pid));
    const int dirFd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return std::nullopt;
    const std::optional<ProcessRow> row = readIn(dirFd, pid);
    ::close(dirFd);
    return row;
}

// The files are read relative to the process's folder, held open: a process table of a
// few hundred rows costs a handful of system calls per row, and a process that ends
// meanwhile leaves a folder whose files can no longer be read.
std::optional<ProcessRow> ProcProcesses::readIn(int dirFd, qint32 pid) {
    struct stat st {};
    if (::fstat(dirFd, &st) != 0) return std::nullopt;
    auto s = parseStat(readProcFileAt(dirFd, "stat"));
    if (!s) return std::nullopt;
    ProcessRow row;
    row.pid = pid;
    row.ppid = s->ppid;
    static const qint64 pageKB = std::max<long>(1, ::sysconf(_SC_PAGESIZE) / 1024);
    row.rssKB = s->rssPages * pageKB;
    row.startTime = s->startTime;
    row.uid = st.st_uid;
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(dirFd, "exe", target, sizeof target);
    if (n > 0 && size_t(n) < sizeof target) {
        QString exe = QFile::decodeName(QByteArray(target, n));
        if (exe.endsWith(QStringLiteral(" (deleted)"))) exe.chop(10);
        row.executable = exe;
    }
    QByteArray cmdline = readProcFileAt(dirFd, "cmdline");
    if (cmdline.endsWith('\0')) cmdline.chop(1);
    if (!cmdline.isEmpty())
        for (const QByteArray& a : cmdline.split('\0')) row.arguments << QString::fromUtf8(a);
    row.command = row.arguments.join(' ');
    return row;
}

std::optional<QList<ProcessRow>> ProcProcesses::table() const {
    DIR* proc = ::opendir("/proc");
    if (!proc) return std::nullopt;
    std::vector<qint32> pids;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end == '\0' && pid > 0 && pid <= std::numeric_limits<qint32>::max()) pids.push_back(qint32(pid));
    }
    std::sort(pids.begin(), pids.end());
    QList<ProcessRow> rows;
    rows.reserve(qsizetype(pids.size()));
    for (qint32 pid : pids) {
        char name[16];
        std::snprintf(name, sizeof name, "%d", int(pid));
        const int dirFd = ::openat(::dirfd(proc), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0) continue;  // a process that ended meanwhile is skipped
        if (auto row = readIn(dirFd, pid)) rows << *row;
        ::close(dirFd);
    }
    ::closedir(proc);
    return rows;
}

bool ProcProcesses::kill(const ProcessRow& row) {
    if (row.pid <= 1) return false;
    const int fd = openPidfd(row.pid);
    if (fd < 0 && errno != ENOSYS) return false;
    // With the descriptor held, the id cannot move to another process: check it still
    // names the process of the row.
    bool sent = false;
    if (startTimeOf(row.pid) == row.startTime)
        sent = fd >= 0 ? pidfdKill(fd) : ::kill(row.pid, SIGKILL) == 0;
    if (fd >= 0) ::close(fd);
    return sent;
}

std::optional<QString> ProcProcesses::environmentValue(const ProcessRow& row, const QString& name) const {
    const QByteArray env = readProcFile(QStringLiteral("/proc/%1/environ").arg(row.pid));
    if (startTimeOf(row.pid) != row.startTime) return std::nullopt;
    const QByteArray prefix = name.toUtf8() + '=';
    for (const QByteArray& entry : env.split('\0'))
        if (entry.startsWith(prefix)) return QString::fromUtf8(entry.mid(prefix.size()));
    return std::nullopt;
}

namespace {

// The sockets listening on the port, as /proc/<pid>/fd links name them ("socket:[inode]").
QSet<QByteArray> listeningSockets(quint16 port) {
    QSet<QByteArray> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        const QList<QByteArray> lines = readProcFile(QString::fromLatin1(table)).split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> f = lines[i].simplified().split(' ');
            // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
            if (f.size() < 10 || f[3] != "0A") continue;  // 0A: listening
            const qsizetype colon = f[1].lastIndexOf(':');
            bool ok = false;
            if (colon < 0 || f[1].mid(colon + 1).toUInt(&ok, 16) != port || !ok) continue;
            inodes.insert("socket:[" + f[9] + "]");
        }
    }
    return inodes;
}

// The sockets among a process's open descriptors; empty when they cannot be read (another
// user's process).
QSet<QByteArray> socketsOf(qint32 pid) {
    QSet<QByteArray> out;
    QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64];
        const QByteArray link = QFile::encodeName(fds.filePath(fd));
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n > 8 && std::memcmp(target, "socket:[", 8) == 0) out.insert(QByteArray(target, n));
    }
    return out;
}

// The process and those it started, and theirs, as the kernel lists each thread's children.
QList<qint32> withDescendants(qint32 pid) {
    QList<qint32> out{pid};
    for (qsizetype i = 0; i < out.size() && out.size() < 256; ++i) {
        QDir tasks(QStringLiteral("/proc/%1/task").arg(out[i]));
        for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QByteArray& child : readProcFile(tasks.filePath(tid) + QStringLiteral("/children")).split(' ')) {
                bool ok = false;
                const qint32 c = child.trimmed().toInt(&ok);
                if (ok && c > 0 && !out.contains(c)) out << c;
            }
    }
    return out;
}

}  // namespace

bool ProcProcesses::listensAlone(qint32 pid, quint16 port) const {
    if (pid <= 0) return false;
    const QSet<QByteArray> listening = listeningSockets(port);
    if (listening.isEmpty()) return false;
    // A server may hand its socket to a process of its own (a launcher that starts the
    // interpreter): what it started is still ours.
    QSet<QByteArray> held;
    for (qint32 p : withDescendants(pid)) held += socketsOf(p);
    for (const QByteArray& socket : listening)
        if (!held.contains(socket)) return false;
    return true;
}

std::optional<quint32> ProcProcesses::loginSession(const ProcessRow& row) const {
    const QByteArray text = readProcFile(QStringLiteral("/proc/%1/sessionid").arg(row.pid)).trimmed();
    if (startTimeOf(row.pid) != row.startTime) return std::nullopt;
    bool ok = false;
    const quint32 id = text.toUInt(&ok);
    // All ones: the process was never part of a login session.
    if (!ok || id == 0xFFFFFFFFu) return std::nullopt;
    return id;
}

bool ProcProcesses::awaitEnd(const ProcessRow& row, double seconds) {
    if (row.pid <= 1) return true;
    const int fd = openPidfd(row.pid);
    if (fd < 0) return errno == ESRCH || startTimeOf(row.pid) != row.startTime;
    // With the descriptor held, the id names the row's process or none: a reused id is gone.
    if (startTimeOf(row.pid) != row.startTime) {
        ::close(fd);
        return true;
    }
    // The descriptor turns readable as the process ends, whoever reaps it.
    pollfd p{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, int(seconds * 1000));
    } while (ready < 0 && errno == EINTR);
    ::close(fd);
    return ready > 0;
}

bool ProcProcesses::canListen(quint16 port) const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // As a server binds: a connection of an earlier server still closing does not count.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return free;
}

qint32 ProcProcesses::selfPid() const { return qint32(::getpid()); }
quint32 ProcProcesses::selfUid() const { return quint32(::geteuid()); }

namespace {
thread_local SharedProcessTable* t_sharedTable = nullptr;

Processes& installedOrReal() {
    if (auto* p = installedService<Processes>()) return *p;
    static ProcProcesses real;
    return real;
}
}  // namespace

Processes& Processes::shared() {
    if (t_sharedTable) return *t_sharedTable;
    return installedOrReal();
}

SharedProcessTable::SharedProcessTable() : inner_(Processes::shared()), previous_(t_sharedTable) {
    t_sharedTable = this;
}

SharedProcessTable::~SharedProcessTable() { t_sharedTable = previous_; }

std::optional<QList<ProcessRow>> SharedProcessTable::table() const {
    // An unreadable table is asked again: the next reader may have better luck.
    if (!reading_) reading_ = inner_.table();
    return reading_;
}

bool SharedProcessTable::kill(const ProcessRow& row) {
    if (!inner_.kill(row)) return false;
    // Until its parent reaps it, /proc would still show it: the reading forgets it at once.
    if (reading_) reading_->removeIf([&](const ProcessRow& r) { return r.pid == row.pid && r.startTime == row.startTime; });
    return true;
}

void Processes::install(Processes* processes) { installService<Processes>(processes); }

}  // namespace murmelo

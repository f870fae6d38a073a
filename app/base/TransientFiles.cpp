#include "base/TransientFiles.h"

#include "base/Log.h"
#include "platform/Folders.h"
#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murmelo::TransientFiles {
namespace {

const QString COPY_PREFIX = QStringLiteral("copy-");

quint64 selfStartTime() {
    static const quint64 start = processStartTime(qint32(::getpid())).value_or(0);
    return start;
}

// Made 0700 from the start; a link, a pipe or someone else's folder at its name is set aside,
// never followed or written through.
bool claimFolder(const QString& dir) {
    QString aside;
    const bool ok = Folders::claimPrivateFolder(dir, &aside);
    if (!aside.isEmpty())
        logLine(QStringLiteral("файлы: на месте папки ") + dir +
                QStringLiteral(" было не наше (ссылка, канал или чужая папка) — отложено как ") + aside);
    return ok;
}

QString makeFolder(const QString& dir) { return claimFolder(dir) ? dir : QString(); }

// A record of ours is a plain file this user wrote: opened without following a link or
// waiting on a pipe. -1 for anything else.
int openRecord(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QStringList entries(const QString& folder, QDir::Filters filters) {
    return QDir(folder).entryList(filters | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

QString root() {
    const QString runtime = Folders::runtime();
    const QString dir = Folders::join(runtime, QStringLiteral("murmelo"));
    // Should it not be had, the runtime folder itself is the user's own and closed to others.
    return claimFolder(dir) ? dir : runtime;
}

QString own() {
    const QString name = COPY_PREFIX + QString::number(::getpid()) + u'-' + QString::number(selfStartTime());
    const QString base = root();
    const QString dir = makeFolder(Folders::join(base, name));
    // Without a folder of its own the copy still works, in the user's root.
    return dir.isEmpty() ? base : dir;
}

QString ownFolder(const QString& name) { return makeFolder(Folders::join(own(), name)); }

std::optional<Copy> copyOf(const QString& folder) {
    const QString name = QDir(folder).dirName();
    if (!name.startsWith(COPY_PREFIX)) return std::nullopt;
    const QStringList parts = name.mid(COPY_PREFIX.size()).split(u'-');
    if (parts.size() != 2) return std::nullopt;
    bool pidOK = false, startOK = false;
    Copy c{folder, parts[0].toInt(&pidOK), parts[1].toULongLong(&startOK)};
    if (!pidOK || !startOK || c.pid <= 0) return std::nullopt;
    return c;
}

bool isRunning(const Copy& copy) { return processStartTime(copy.pid) == copy.startTime; }

QList<Copy> leftBehind() {
    const QString base = root();
    QList<Copy> out;
    for (const QString& name : entries(base, QDir::Dirs | QDir::NoSymLinks)) {
        const auto copy = copyOf(Folders::join(base, name));
        if (copy && !isRunning(*copy)) out << *copy;
    }
    return out;
}

void removeIfEmpty(const QString& folder) { ::rmdir(QFile::encodeName(folder).constData()); }

int sweepLeftFolders() {
    int removed = 0;
    for (const Copy& copy : leftBehind()) {
        for (const QString& name : entries(copy.folder, QDir::Dirs | QDir::NoSymLinks))
            if (QDir(Folders::join(copy.folder, name)).removeRecursively()) ++removed;
        removeIfEmpty(copy.folder);
    }
    return removed;
}

namespace {

// This boot of the machine, as the kernel names it; empty when unreadable.
QString bootId() {
    static const QString id = [] {
        QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        if (!f.open(QIODevice::ReadOnly)) return QString();
        const QString text = QString::fromLatin1(f.read(64)).trimmed();
        const bool shaped = text.size() >= 16 && std::all_of(text.begin(), text.end(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || c == u'-';
        });
        return shaped ? text : QString();
    }();
    return id;
}

QString recordsBase() { return Folders::join(Folders::userLogs(), QStringLiteral("murmelo/children")); }

QString ownName() { return COPY_PREFIX + QString::number(::getpid()) + u'-' + QString::number(selfStartTime()); }

bool removeRecord(const QString& path) { return QFile::remove(path); }

}  // namespace

QString childRecords() {
    if (bootId().isEmpty()) return {};
    const QString dir = Folders::join(recordsBase(), bootId());
    const bool ours = claimFolder(QFileInfo(recordsBase()).absolutePath()) && claimFolder(recordsBase()) && claimFolder(dir);
    return ours ? dir : QString();
}

void recordChild(qint32 pid, const QString& program, quint16 port) {
    const auto start = processStartTime(pid);
    const QString records = childRecords();
    if (!start || records.isEmpty()) return;
    const QString dir = makeFolder(Folders::join(records, ownName()));
    if (dir.isEmpty()) return;
    const QByteArray path = QFile::encodeName(Folders::join(dir, QString::number(pid) + u'-' + QString::number(*start)));
    // The name is new for every child: whatever has it already (a link, a pipe) is not ours.
    ::unlink(path.constData());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return;
    QByteArray bytes = QFile::encodeName(program);
    if (port != 0) bytes += '\n' + QByteArray::number(port);
    [[maybe_unused]] const ssize_t n = ::write(fd, bytes.constData(), size_t(bytes.size()));
    ::close(fd);
}

void forgetChild(qint32 pid) {
    const QString records = childRecords();
    if (records.isEmpty()) return;
    const QString dir = Folders::join(records, ownName());
    const QString prefix = QString::number(pid) + u'-';
    for (const QString& name : entries(dir, QDir::Files))
        if (name.startsWith(prefix)) removeRecord(Folders::join(dir, name));
    // Nothing is left behind by a copy whose children all ended.
    removeIfEmpty(dir);
}

std::optional<Child> parseChildRecord(const QString& name, const QByteArray& text) {
    const QStringList parts = name.split(u'-');
    bool pidOK = false, startOK = false;
    Child c{parts.value(0).toInt(&pidOK), parts.value(1).toULongLong(&startOK), {}, 0};
    if (parts.size() != 2 || !pidOK || !startOK || c.pid <= 1) return std::nullopt;
    const QList<QByteArray> lines = text.left(4096).split('\n');
    c.program = QFile::decodeName(lines.value(0));
    bool portOK = false;
    const uint port = lines.value(1).toUInt(&portOK);
    if (portOK && port <= 65535) c.port = quint16(port);
    return c;
}

QList<Child> childrenOf(const QString& copyFolder) {
    const QString records = childRecords();
    if (records.isEmpty()) return {};
    const QString dir = Folders::join(records, QDir(copyFolder).dirName());
    if (!Folders::isPrivateFolder(dir)) return {};
    QList<Child> out;
    for (const QString& name : entries(dir, QDir::Files)) {
        if (!parseChildRecord(name, {})) continue;
        const int fd = openRecord(Folders::join(dir, name));
        if (fd < 0) continue;
        char text[4096];
        const ssize_t n = ::read(fd, text, sizeof text);
        ::close(fd);
        if (const auto c = parseChildRecord(name, QByteArray(text, n > 0 ? int(n) : 0))) out << *c;
    }
    return out;
}

QList<Child> ownChildren() { return childrenOf(ownName()); }

QList<Child> leftChildren() {
    const QString records = childRecords();
    if (records.isEmpty()) return {};
    QList<Child> out;
    for (const QString& name : entries(records, QDir::Dirs | QDir::NoSymLinks)) {
        const auto copy = copyOf(Folders::join(records, name));
        if (copy && !isRunning(*copy)) out += childrenOf(name);
    }
    return out;
}

int sweepEndedRecords(const QList<ProcessRow>& running) {
    const QString records = childRecords();
    if (records.isEmpty()) return 0;
    int removed = 0;
    // No process of an earlier boot runs any more.
    for (const QString& boot : entries(recordsBase(), QDir::Dirs | QDir::NoSymLinks)) {
        const QString dir = Folders::join(recordsBase(), boot);
        if (dir == records) continue;
        for (const QString& copy : entries(dir, QDir::Dirs | QDir::NoSymLinks))
            removed += int(entries(Folders::join(dir, copy), QDir::Files).size());
        QDir(dir).removeRecursively();
    }
    for (const QString& name : entries(records, QDir::Dirs | QDir::NoSymLinks)) {
        const QString dir = Folders::join(records, name);
        const auto copy = copyOf(dir);
        if (!copy || isRunning(*copy)) continue;
        // What is not a record of ours (a link, a pipe) is not believed, and goes with the copy.
        for (const QString& entry : entries(dir, QDir::AllEntries)) {
            const int fd = openRecord(Folders::join(dir, entry));
            if (fd >= 0) ::close(fd);
            else if (parseChildRecord(entry, {}) && ::unlink(QFile::encodeName(Folders::join(dir, entry)).constData()) == 0)
                ++removed;
        }
        for (const Child& c : childrenOf(name)) {
            const bool runs = std::any_of(running.begin(), running.end(), [&](const ProcessRow& r) {
                return r.pid == c.pid && r.startTime == c.startTime;
            });
            if (!runs && removeRecord(Folders::join(dir, QString::number(c.pid) + u'-' + QString::number(c.startTime))))
                ++removed;
        }
        removeIfEmpty(dir);
    }
    return removed;
}

}  // namespace murmelo::TransientFiles

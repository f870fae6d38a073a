#include "base/TransientFiles.h"

#include "platform/Folders.h"
#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murmelo::TransientFiles {
namespace {

const QString COPY_PREFIX = QStringLiteral("copy-");
const QString CHILDREN = QStringLiteral("children");

quint64 selfStartTime() {
    static const quint64 start = processStartTime(qint32(::getpid())).value_or(0);
    return start;
}

QString makeFolder(const QString& dir) {
    // Made 0700 from the start; a name that is a link or someone else's is not used.
    ::mkdir(QFile::encodeName(dir).constData(), 0700);
    return Folders::isPrivateFolder(dir) ? dir : QString();
}

QStringList entries(const QString& folder, QDir::Filters filters) {
    return QDir(folder).entryList(filters | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

QString root() {
    const QString dir = Folders::join(Folders::runtime(), QStringLiteral("murmelo"));
    Folders::makePrivateFolder(dir);
    return dir;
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

void recordChild(qint32 pid, const QString& program) {
    const auto start = processStartTime(pid);
    const QString dir = ownFolder(CHILDREN);
    if (!start || dir.isEmpty()) return;
    const QByteArray path = QFile::encodeName(Folders::join(dir, QString::number(pid) + u'-' + QString::number(*start)));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const QByteArray bytes = QFile::encodeName(program);
    [[maybe_unused]] const ssize_t n = ::write(fd, bytes.constData(), size_t(bytes.size()));
    ::close(fd);
}

void forgetChild(qint32 pid) {
    const QString dir = Folders::join(own(), CHILDREN);
    const QString prefix = QString::number(pid) + u'-';
    for (const QString& name : entries(dir, QDir::Files))
        if (name.startsWith(prefix)) QFile::remove(Folders::join(dir, name));
    // Nothing is left behind by a copy whose children all ended.
    removeIfEmpty(dir);
    removeIfEmpty(QFileInfo(dir).absolutePath());
}

QList<Child> childrenOf(const QString& copyFolder) {
    const QString dir = Folders::join(copyFolder, CHILDREN);
    QList<Child> out;
    for (const QString& name : entries(dir, QDir::Files)) {
        const QStringList parts = name.split(u'-');
        bool pidOK = false, startOK = false;
        Child c{parts.value(0).toInt(&pidOK), parts.value(1).toULongLong(&startOK), {}};
        if (parts.size() != 2 || !pidOK || !startOK || c.pid <= 1) continue;
        QFile f(Folders::join(dir, name));
        if (f.open(QIODevice::ReadOnly)) c.program = QFile::decodeName(f.read(4096));
        out << c;
    }
    return out;
}

}  // namespace murmelo::TransientFiles

#include "linux/LinuxInstanceRegistry.h"

#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

namespace murmelo::linuxdesktop {
namespace {

qint64 readPid(int fd) {
    char buf[32] = {};
    ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return 0;
    bool ok = false;
    qint64 pid = QByteArray(buf, int(n)).trimmed().toLongLong(&ok);
    return ok ? pid : 0;
}

bool isAlive(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

}  // namespace

QString LinuxInstanceRegistry::lockPath(const QString& bundleIdentifier) {
    return Folders::join(Folders::runtime(), bundleIdentifier + QStringLiteral(".lock"));
}

InstanceRegistry::Claim LinuxInstanceRegistry::claim(const QString& bundleIdentifier) {
    if (fd_ >= 0) return {};
    const QString path = lockPath(bundleIdentifier);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    Claim claimed;
    // Close-on-exec: a child server that outlived us must not keep the lock alive. Never
    // through a link, never a pipe's open that waits: whatever is at the lock's name and is
    // not a plain file of ours alone (a link, a pipe, a folder, another's file, a second name
    // of some other file) is set aside, so the lock still keeps a second copy out.
    int fd = -1;
    for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        struct stat st {};
        const bool there = ::lstat(native.constData(), &st) == 0;
        if (there && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1)) {
            const QString aside = Folders::setAside(path);
            if (aside.isEmpty()) break;
            claimed.setAsideAs = aside;
        }
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) continue;  // planted again in between: set aside once more
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) return claimed;  // no lock possible: better a second copy than no copy at all

    // The holder writes its process id right after it locks; a loser that reads the file
    // in between sees nothing yet (or a dead holder's id) and looks again. A holder that
    // dies in that moment releases the lock, and the next attempt wins it.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
            if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
            fd_ = fd;
            return claimed;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        const qint64 other = readPid(fd);
        if (other != qint64(::getpid()) && isAlive(other)) {
            ::close(fd);
            return {false, other, claimed.setAsideAs};
        }
        ::usleep(5000);
    }
    ::close(fd);
    return {false, 0, claimed.setAsideAs};
}

}  // namespace murmelo::linuxdesktop

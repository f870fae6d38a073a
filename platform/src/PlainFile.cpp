#include "platform/PlainFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murmelo::PlainFile {
namespace {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

Found kindOf(const QByteArray& path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) return errno == ENOENT ? Found::absent : Found::failed;
    if (S_ISLNK(st.st_mode)) return Found::link;
    return S_ISREG(st.st_mode) ? Found::file : Found::notPlain;
}

// What stands behind an opened descriptor: only a plain file is kept, and it is made blocking
// again so that a child handed it, or a reader of it, sees an ordinary file.
Opened checked(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        return {-1, Found::failed, code};
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return {-1, Found::notPlain, 0};
    }
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return {fd, Found::file, 0};
}

Opened refused(const QByteArray& path, int code) {
    switch (code) {
    case ENOENT: return {-1, Found::absent, code};
    case ELOOP: return {-1, Found::link, code};
    // A pipe with nobody at the other end, a device, or a folder.
    case ENXIO:
    case ENODEV:
    case EISDIR:
    case EWOULDBLOCK: return {-1, Found::notPlain, code};
    default: break;
    }
    const Found kind = kindOf(path);
    return {-1, kind == Found::file ? Found::failed : kind, code};
}

}  // namespace

Opened openAppend(const QString& path, bool create) {
    const QByteArray file = native(path);
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(file.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && create) {
            fd = ::open(file.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST) continue;  // another writer was first: open theirs
        }
        if (fd < 0) return refused(file, errno);
        return checked(fd);
    }
    return {-1, Found::failed, EEXIST};
}

Opened openRead(const QString& path, bool followLinks) {
    const QByteArray file = native(path);
    const int fd = ::open(file.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) return refused(file, errno);
    return checked(fd);
}

bool openForReading(QFile& file, const QString& path, bool followLinks) {
    const Opened opened = openRead(path, followLinks);
    if (opened.fd < 0) return false;
    if (file.open(opened.fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
    ::close(opened.fd);
    return false;
}

int createTemporaryBeside(const QString& path, QByteArray* name, int mode) {
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate = native(path) + '.';
        for (int i = 0; i < 6; ++i) candidate += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            *name = candidate;
            // The umask may have narrowed a wider mode asked for on purpose.
            if (fd >= 0 && mode != 0600) ::fchmod(fd, mode_t(mode));
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

// The rename reaches the disk with the folder's entry; a failure here loses nothing.
void syncFolder(const QString& dir) {
    const int fd = ::open(native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

int replace(const QString& path, const QByteArray& bytes, int mode) {
    QByteArray temporary;
    const int fd = createTemporaryBeside(path, &temporary, mode);
    if (fd < 0) return errno;
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        ::unlink(temporary.constData());
        return code;
    }
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return code;
    }
    // rename replaces a link itself, never its target.
    if (::rename(temporary.constData(), native(path).constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return code;
    }
    syncFolder(QFileInfo(path).absolutePath());
    return 0;
}

}  // namespace murmelo::PlainFile

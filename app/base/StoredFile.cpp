#include "base/StoredFile.h"
#include "base/WriteTrouble.h"

#include "base/Log.h"
#include "platform/Folders.h"
#include "platform/MainQueue.h"
#include "platform/PlainFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murmelo::StoredFile {
namespace {

QString reason(const QString& path, int code) {
    return QFileInfo(path).fileName() + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code));
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

void setAsideLink(const QString& path) {
    const QString aside = setAside(path, QStringLiteral("link"));
    const QString name = QFileInfo(path).fileName();
    if (aside.isEmpty())
        logLine(QStringLiteral("файлы: на месте ") + name + QStringLiteral(" символическая ссылка, и отложить её не вышло — по ней не пишу"));
    else
        logLine(QStringLiteral("файлы: на месте ") + name + QStringLiteral(" лежала символическая ссылка — отложил её как ") +
                QFileInfo(aside).fileName() + QStringLiteral(", по ссылке не пишу"));
}

Contents setAsideUnread(const QString& path, const QString& why, bool writing = false) {
    const QString refusal = writing ? QStringLiteral("не пишу") : QStringLiteral("не читаю");
    Contents c;
    c.status = Contents::Status::SetAside;
    c.error = QFileInfo(path).fileName() + QStringLiteral(": ") + why;
    c.asidePath = setAside(path, QStringLiteral("bad"));
    if (c.asidePath.isEmpty())
        logLine(QStringLiteral("файлы: ") + c.error + QStringLiteral(" — ") + refusal + QStringLiteral(", и отложить не вышло"));
    else
        logLine(QStringLiteral("файлы: ") + c.error + QStringLiteral(" — ") + refusal + QStringLiteral(", отложил как ") +
                QFileInfo(c.asidePath).fileName());
    return c;
}

}  // namespace

QString write(const QString& path, const QByteArray& bytes) {
    const QString dir = QFileInfo(path).absolutePath();
    if (!Folders::makePrivateFolder(dir)) {
        // Asked once more for its own reason (a read-only disk, no permission).
        const int code = ::mkdir(native(dir).constData(), 0700) == 0 ? 0 : errno;
        WriteTrouble::failed(dir, code);
        return reason(path, WriteTrouble::isSpaceOrPermission(code) ? code : ENOENT);
    }
    struct stat st {};
    if (::lstat(native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode)) setAsideLink(path);

    // The rename replaces a link itself, never its target, should one appear since the check.
    if (const int code = PlainFile::replace(path, bytes)) {
        WriteTrouble::failed(dir, code);
        return reason(path, code);
    }
    WriteTrouble::succeeded(dir);
    return {};
}

int openAppend(const QString& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const PlainFile::Opened opened = PlainFile::openAppend(path, true);
        switch (opened.found) {
        case PlainFile::Found::file: return opened.fd;
        case PlainFile::Found::link: setAsideLink(path); continue;
        case PlainFile::Found::notPlain:
            setAsideUnread(path, QStringLiteral("не обычный файл"), true);
            continue;
        case PlainFile::Found::absent:
        case PlainFile::Found::failed:
            logLine(QStringLiteral("файлы: ") + reason(path, opened.error ? opened.error : ENOENT) +
                    QStringLiteral(" — не дописать"));
            return -1;
        }
    }
    return -1;
}

namespace {

Contents failed(const QString& path, const QString& why) {
    Contents c;
    c.status = Contents::Status::Failed;
    c.error = QFileInfo(path).fileName() + QStringLiteral(": ") + why;
    return c;
}

// What read() and readInPlace() share; `moveBad` says whether what may not be read is set
// aside or left where it is.
Contents readBounded(const QString& path, qint64 limit, bool moveBad) {
    const auto refuse = [&](const QString& why) { return moveBad ? setAsideUnread(path, why) : failed(path, why); };
    Contents c;
    // A pipe put where a store lives must not hold the start.
    const PlainFile::Opened opened = PlainFile::openRead(path);
    switch (opened.found) {
    case PlainFile::Found::file: break;
    case PlainFile::Found::absent: return c;
    case PlainFile::Found::link: return refuse(QStringLiteral("символическая ссылка на месте файла"));
    case PlainFile::Found::notPlain: return refuse(QStringLiteral("не обычный файл"));
    case PlainFile::Found::failed:
        c.status = Contents::Status::Failed;
        c.error = reason(path, opened.error);
        return c;
    }
    const int fd = opened.fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        c.status = Contents::Status::Failed;
        c.error = reason(path, code);
        return c;
    }
    const auto tooLarge = [&](qint64 size) {
        return refuse(QStringLiteral("%1 байт при пределе %2").arg(size).arg(limit));
    };
    if (st.st_size > limit) {
        ::close(fd);
        return tooLarge(st.st_size);
    }
    // The file may grow while it is read: one byte past the limit is enough to know.
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            if (got > limit) break;
            bytes.resize(std::min<qint64>(limit + 1, bytes.size() * 2 + 4096));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            c.status = Contents::Status::Failed;
            c.error = reason(path, code);
            return c;
        }
        if (n == 0) break;
        got += n;
    }
    ::close(fd);
    if (got > limit) return tooLarge(got);
    bytes.truncate(got);
    c.status = Contents::Status::Read;
    c.bytes = std::move(bytes);
    return c;
}

}  // namespace

Contents read(const QString& path, qint64 limit) { return readBounded(path, limit, true); }

Contents readInPlace(const QString& path, qint64 limit) { return readBounded(path, limit, false); }

QString setAside(const QString& path, const QString& tag) {
    const QString stamp = Clock::shared().now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + '.' + tag + '-' + stamp;
    for (int n = 1; n < 100; ++n) {
        const QString aside = n == 1 ? base : base + '-' + QString::number(n);
        struct stat st {};
        if (::lstat(native(aside).constData(), &st) == 0) continue;
        if (::rename(native(path).constData(), native(aside).constData()) != 0) return {};
        // fchmod through a descriptor opened without following, so a link is never changed.
        const int fd = ::open(native(aside).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            struct stat info {};
            if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) ::fchmod(fd, 0600);
            ::close(fd);
        }
        return aside;
    }
    return {};
}

}  // namespace murmelo::StoredFile

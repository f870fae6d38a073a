#include "base/Log.h"

#include "base/Defaults.h"
#include "base/DefaultsCache.h"
#include "base/Graphemes.h"
#include "base/StoredFile.h"
#include "platform/Folders.h"
#include "platform/MainQueue.h"
#include "platform/RunningApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murmelo {
namespace {

struct Paths {
    QString appDir, appPath, dir, path, rotated, legacy;
    bool isApp = false;
};

std::mutex g_pathsMutex;
std::unique_ptr<Paths> g_paths;
std::mutex g_lock;  // Log.lock: every write to a log file of ours
bool g_prepared = false;
QByteArray g_linkNote;  // said once with the next line: a link found at a log's path was set aside

const Paths& paths() {
    std::lock_guard lock(g_pathsMutex);
    if (!g_paths) {
        auto p = std::make_unique<Paths>();
        p->appDir = Folders::join(Folders::userLogs(), "Murmelo");
        p->appPath = Folders::join(p->appDir, "murmelo.log");
        p->isApp = RunningApplication::shared().bundleIdentifier() == QStringLiteral("com.local.murmelo");
        p->dir = p->isApp ? p->appDir : Folders::temporary();
        p->path = p->isApp ? p->appPath : Folders::join(Folders::temporary(), "murmelo-tests.log");
        p->rotated = p->path + ".1";
        p->legacy = Folders::join(Folders::temporary(), "murmelo.log");
        g_paths = std::move(p);
    }
    return *g_paths;
}

QByteArray native(const QString& p) { return QFile::encodeName(p); }

QString timeOfDay();

// Opens a log file of ours for appending, never through a link nor into anything but a plain
// file: a link found at its path is set aside (its target untouched) and a fresh file made,
// readable by the user alone; so is a missing file when `create`. -1 when neither worked.
// Called with g_lock held: what it has to say waits in g_linkNote for the next line.
int openForAppend(const QString& path, bool create) {
    const QByteArray file = native(path);
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(file.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ELOOP) {
            const QString aside = StoredFile::setAside(path, QStringLiteral("link"));
            if (aside.isEmpty()) return -1;
            g_linkNote += (timeOfDay() + QStringLiteral(" лог: на месте ") + QFileInfo(path).fileName() +
                           QStringLiteral(" лежала символическая ссылка — отложил её как ") + QFileInfo(aside).fileName() +
                           QStringLiteral(", по ссылке не пишу\n"))
                              .toUtf8();
            continue;
        }
        if (fd < 0 && errno == ENOENT && create) {
            fd = ::open(file.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
            if (fd < 0 && (errno == EEXIST || errno == ELOOP)) continue;  // another writer was first
        }
        if (fd < 0) return -1;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    return -1;
}

// Called with g_lock held.
void prepare() {
    if (g_prepared) return;
    g_prepared = true;
    const Paths& p = paths();
    QDir().mkpath(p.dir);
    // Narrow only the application's own log folder, and only when it is a folder of ours:
    // never a file or link standing in its place, nor the shared temporary folder.
    struct stat st {};
    if (p.isApp && ::lstat(native(p.dir).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
        ::chmod(native(p.dir).constData(), 0700);
    // The mode is narrowed through the descriptor: a link's target never changes.
    if (const int fd = openForAppend(p.path, true); fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* d = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, d, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        d += n;
        left -= n;
    }
    return true;
}

QString timeOfDay() { return Clock::shared().now().toString(QStringLiteral("HH:mm:ss")); }

}  // namespace

namespace Log {

QString appDir() { return paths().appDir; }
QString appPath() { return paths().appPath; }
bool isApp() { return paths().isApp; }
QString dir() { return paths().dir; }
QString path() { return paths().path; }
QString rotatedPath() { return paths().rotated; }
QString legacyPath() { return paths().legacy; }

bool userTextEnabled() {
    // Asked for every word typed (the layout decision's trace line): kept until the settings change.
    thread_local DefaultsCache<bool> on;
    return on.get([](const Defaults& d) { return d.realBool(QString::fromLatin1(userTextKey)).value_or(false); });
}

void write(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::lock_guard lock(g_lock);
    prepare();
    const Paths& p = paths();
    const QByteArray file = native(p.path);
    const QByteArray rotated = native(p.rotated);
    // O_APPEND keeps lines of several processes writing one log from overwriting each
    // other; the advisory lock keeps their rotations from racing. A file removed while we
    // run is made again, and the line becomes its whole content.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = openForAppend(p.path, true);
        if (fd < 0) return;
        ::flock(fd, LOCK_EX);
        struct stat byFd {}, byPath {};
        if (::fstat(fd, &byFd) != 0) {
            ::close(fd);
            return;
        }
        if (::lstat(file.constData(), &byPath) != 0 || byPath.st_ino != byFd.st_ino || byPath.st_dev != byFd.st_dev) {
            // Another process rotated between our open and our lock (or something took the
            // file's place): write to what is there now.
            ::close(fd);
            continue;
        }
        bool ok = true;
        if (!g_linkNote.isEmpty()) {
            ok = writeAll(fd, g_linkNote);
            g_linkNote.clear();
        }
        ok = ok && writeAll(fd, bytes);
        struct stat after {};
        if (ok && ::fstat(fd, &after) == 0 && quint64(after.st_size) > rotateAt) {
            ::unlink(rotated.constData());
            ::rename(file.constData(), rotated.constData());
            if (const int fresh = openForAppend(p.path, true); fresh >= 0) ::close(fresh);
        }
        ::close(fd);  // releases the lock
        return;
    }
}

QString sidecarPath(const QString& name) { return Folders::join(dir(), name); }

void prepareSidecar(const QString& sidecar) {
    std::lock_guard lock(g_lock);
    prepare();
    const QByteArray file = native(sidecar);
    struct stat st {};
    if (::lstat(file.constData(), &st) == 0 && S_ISREG(st.st_mode) && quint64(st.st_size) > rotateAt)
        ::unlink(file.constData());
    if (const int fd = openForAppend(sidecar, true); fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
}

void markSidecar(const QString& sidecar, const QString& note) {
    const QString stamp = Clock::shared().now().toString(QStringLiteral("dd.MM HH:mm:ss"));
    const QByteArray header = (QStringLiteral("\n=== ") + stamp + ' ' + note + QStringLiteral(" ===\n")).toUtf8();
    std::lock_guard lock(g_lock);
    const int fd = openForAppend(sidecar, false);
    if (fd < 0) return;
    writeAll(fd, header);
    ::close(fd);
}

void leaveTrailAtLegacyPath() {
    const QString legacy = legacyPath();
    const QString note = QStringLiteral("лог переехал: ") + path();
    // The old log is only added to, never made, and in the shared temporary folder a link
    // there is nobody's business of ours: it is neither followed nor moved.
    const int fd = ::open(native(legacy).constData(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    // The note is found in the file's last bytes once it has been left.
    QByteArray tail(qsizetype(std::min<off_t>(st.st_size, 1600)), Qt::Uninitialized);
    const ssize_t got = ::pread(fd, tail.data(), size_t(tail.size()), st.st_size - tail.size());
    if (got > 0 && QString::fromUtf8(tail.left(got)).contains(note)) {
        ::close(fd);
        return;
    }
    writeAll(fd, (timeOfDay() + ' ' + note + '\n').toUtf8());
    ::close(fd);
}

void resetForTesting() {
    std::lock_guard lock(g_lock);
    std::lock_guard plock(g_pathsMutex);
    g_paths.reset();
    g_prepared = false;
}

}  // namespace Log

void logLine(const QString& message) { Log::write(timeOfDay() + ' ' + message + '\n'); }

void logTrace(const std::function<QString()>& build) {
    if (!Log::userTextEnabled()) return;
    logLine(build());
}

QString priv(const QString& text) {
    if (Log::userTextEnabled()) return '[' + text + ']';
    // Characters and words are counted over user-perceived characters: a CR LF pair is one
    // character and, not being a bare line feed, no word separator.
    qsizetype chars = 0;
    qsizetype words = 0;
    bool inWord = false;
    for (const QString& g : graphemes(text)) {
        ++chars;
        const bool sep = g == u" " || g == u"\n" || g == u"\t";
        if (!sep && !inWord) ++words;
        inWord = !sep;
    }
    if (words < 2) return QStringLiteral("[%1 симв.]").arg(chars);
    return QStringLiteral("[%1 симв., %2 сл.]").arg(chars).arg(words);
}

QString runningBuildLine() {
    const RunningApplication& app = RunningApplication::shared();
    QStringList parts{app.bundlePath()};
    if (auto built = app.executableModificationTime())
        parts << QStringLiteral("собрана ") + built->toString(QStringLiteral("dd.MM HH:mm"));
    const CodeSignature sig = app.codeSignature();
    QString signature;
    switch (sig.kind) {
    case CodeSignature::Kind::AdHoc: signature = QStringLiteral("ad-hoc (привязана к этому бинарю)"); break;
    case CodeSignature::Kind::Certificate: signature = QStringLiteral("«") + sig.commonName + QStringLiteral("»"); break;
    case CodeSignature::Kind::UnnamedCertificate: signature = QStringLiteral("сертификат без имени"); break;
    case CodeSignature::Kind::None: signature = QStringLiteral("отсутствует"); break;
    case CodeSignature::Kind::Unreadable: signature = QStringLiteral("не прочиталась"); break;
    }
    parts << QStringLiteral("подпись ") + signature;
    return parts.join(QStringLiteral(" · "));
}

}  // namespace murmelo

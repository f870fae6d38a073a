#include "base/Log.h"

#include "base/Defaults.h"
#include "base/ChildProcess.h"
#include "base/DefaultsCache.h"
#include "base/StoredFile.h"
#include "base/WriteTrouble.h"
#include "platform/PlainFile.h"
#include "platform/Folders.h"
#include "platform/MainQueue.h"
#include "platform/RunningApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murmelo {
namespace {

struct Paths {
    QString appDir, appPath, dir, path, rotated, legacy;
    QByteArray nativePath, nativeRotated;  // looked at on every line
    bool isApp = false;
};

QByteArray native(const QString& p) { return QFile::encodeName(p); }

std::mutex g_pathsMutex;
std::unique_ptr<Paths> g_paths;
std::mutex g_lock;  // Log.lock: every write to a log file of ours
bool g_prepared = false;
QByteArray g_linkNote;  // said once with the next line: a link found at a log's path was set aside

// The program's log stays open between lines; which file it is (device and inode) is what
// each line compares with the file at the log's path. Under g_lock.
struct OpenLog {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
};
OpenLog g_log;

// The last second stamped and its "HH:mm:ss". Under g_lock.
struct Stamp {
    qint64 second = std::numeric_limits<qint64>::min();
    char text[8] = {};
};
Stamp g_stamp;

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
        p->nativePath = native(p->path);
        p->nativeRotated = native(p->rotated);
        g_paths = std::move(p);
    }
    return *g_paths;
}

// The clock's local time of day as "HH:mm:ss". Local time is worked out once a second, not
// per line: it reads the time-zone rules, which cost more than the rest of a line. A change
// of zone or of daylight saving shows from the next second on. Called with g_lock held.
QLatin1String stampLocked() {
    const qint64 ms = Clock::shared().nowUtc().toMSecsSinceEpoch();
    const qint64 second = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    if (second != g_stamp.second) {
        const QTime t = QDateTime::fromSecsSinceEpoch(second, Qt::LocalTime).time();
        const int parts[3] = {t.hour(), t.minute(), t.second()};
        for (int i = 0; i < 3; ++i) {
            g_stamp.text[i * 3] = char('0' + parts[i] / 10);
            g_stamp.text[i * 3 + 1] = char('0' + parts[i] % 10);
            if (i < 2) g_stamp.text[i * 3 + 2] = ':';
        }
        g_stamp.second = second;
    }
    return QLatin1String(g_stamp.text, 8);
}

// Opens a log file of ours for appending, never through a link nor into anything but a plain
// file, and never waiting on a pipe: a link or anything else found at its path is set aside
// (a link's target untouched) and a fresh file made, readable by the user alone; so is a
// missing file when `create`. -1 when neither worked.
// Called with g_lock held: what it has to say waits in g_linkNote for the next line. `opened`
// receives what the descriptor is.
int openForAppend(const QString& path, bool create, struct stat* opened = nullptr) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const PlainFile::Opened got = PlainFile::openAppend(path, create);
        if (got.found == PlainFile::Found::link || got.found == PlainFile::Found::notPlain) {
            const bool link = got.found == PlainFile::Found::link;
            const QString aside = StoredFile::setAside(path, link ? QStringLiteral("link") : QStringLiteral("bad"));
            if (aside.isEmpty()) return -1;
            g_linkNote += (stampLocked() + QStringLiteral(" лог: на месте ") + QFileInfo(path).fileName() +
                           (link ? QStringLiteral(" лежала символическая ссылка — отложил её как ")
                                 : QStringLiteral(" лежал не обычный файл — отложил его как ")) +
                           QFileInfo(aside).fileName() + (link ? QStringLiteral(", по ссылке не пишу\n") : QStringLiteral("\n")))
                              .toUtf8();
            continue;
        }
        if (got.fd < 0) return -1;
        if (opened) ::fstat(got.fd, opened);
        return got.fd;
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

bool writeAll(int fd, const QByteArray& bytes) { return PlainFile::writeAll(fd, bytes); }

// Called with g_lock held, as are the two below.
void closeLogLocked() {
    if (g_log.fd >= 0) ::close(g_log.fd);
    g_log = {};
}

bool openLogLocked() {
    closeLogLocked();
    struct stat st {};
    const int fd = openForAppend(paths().path, true, &st);
    if (fd < 0) return false;
    g_log = {fd, st.st_dev, st.st_ino};
    return true;
}

// Moves a log grown past rotateAt to the ".1" name and starts a fresh one. Several processes
// may find the same file too big: an advisory lock, taken on a descriptor of this rotation's
// own (a descriptor shared with a forked child would not keep the two apart), lets only one
// of them move it, and only while it is still the file at the path and still past the limit.
void rotateLocked() {
    const Paths& p = paths();
    const int lockFd = openForAppend(p.path, false);
    if (lockFd < 0) {
        closeLogLocked();
        return;
    }
    ::flock(lockFd, LOCK_EX);
    struct stat byLock {}, byPath {};
    if (::fstat(lockFd, &byLock) == 0 && byLock.st_dev == g_log.dev && byLock.st_ino == g_log.ino &&
        ::lstat(p.nativePath.constData(), &byPath) == 0 && byPath.st_dev == g_log.dev && byPath.st_ino == g_log.ino &&
        quint64(byLock.st_size) > Log::rotateAt) {
        ::unlink(p.nativeRotated.constData());
        ::rename(p.nativePath.constData(), p.nativeRotated.constData());
    }
    ::close(lockFd);  // releases the lock
    openLogLocked();  // the fresh file, or the one another process made
}

// Appends a whole line. The log is kept open; before each line its path is looked at once,
// so a log removed, rotated by another process or replaced (by a link too) is seen, and the
// line goes into the file that is there now (made again when missing: the line becomes its
// whole content). One write with O_APPEND per line: lines of threads and processes never
// interleave, and a line is in the file before the call returns (nothing waits for a crash).
// Lines that could not be written since the last one that was, and why. Under g_lock.
struct Lost {
    qint64 lines = 0;
    int error = 0;
};
Lost g_lost;

void lineLostLocked(int error) {
    if (g_lost.lines++ == 0) {
        g_lost.error = error;
        // Told once for the whole stretch; the telling only posts, it never logs from here.
        WriteTrouble::failed(paths().dir, error);
    }
}

// What the log says first once it can write again.
QByteArray lostNoteLocked() {
    if (g_lost.lines == 0) return {};
    return (QLatin1String(stampLocked()) + QStringLiteral(" ⚠ лог: ") + QString::number(g_lost.lines) +
            QStringLiteral(" строк(и) не записано (") + QString::fromLocal8Bit(strerror(g_lost.error)) +
            QStringLiteral(") - до этой строки лог неполон\n"))
        .toUtf8();
}

// A write cut short leaves a line's head in the file; it is taken back, unless another
// process has written behind it meanwhile. The file keeps every whole line it had.
void takeBackTornLocked(qint64 sizeBefore, qsizetype attempted) {
    struct stat now {};
    if (::fstat(g_log.fd, &now) != 0) return;
    if (now.st_size > sizeBefore && now.st_size < sizeBefore + attempted) (void)::ftruncate(g_log.fd, off_t(sizeBefore));
}

void appendLocked(const QByteArray& line) {
    prepare();
    const Paths& p = paths();
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (g_log.fd < 0 && !openLogLocked()) return lineLostLocked(errno);
        struct stat byPath {};
        if (::lstat(p.nativePath.constData(), &byPath) != 0 || byPath.st_dev != g_log.dev || byPath.st_ino != g_log.ino) {
            closeLogLocked();
            continue;
        }
        // One write: what was lost, a link set aside, the line; whole or not at all.
        const QByteArray bytes = lostNoteLocked() + g_linkNote + line;
        if (!writeAll(g_log.fd, bytes)) {
            const int error = errno;
            takeBackTornLocked(byPath.st_size, bytes.size());
            closeLogLocked();
            return lineLostLocked(error);
        }
        g_linkNote.clear();
        if (g_lost.lines > 0) {
            g_lost = {};
            WriteTrouble::succeeded(p.dir);
        }
        // The size seen before the line, plus the line: lines of other processes in between
        // only bring the rotation one line later.
        if (quint64(byPath.st_size) + quint64(bytes.size()) > Log::rotateAt) rotateLocked();
        return;
    }
}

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
    appendLocked(bytes);
}

QString sidecarPath(const QString& name) { return Folders::join(dir(), name); }

int openSidecar(const QString& sidecar) {
    std::lock_guard lock(g_lock);
    prepare();
    const QByteArray file = native(sidecar);
    struct stat st {};
    if (::lstat(file.constData(), &st) == 0 && S_ISREG(st.st_mode) && quint64(st.st_size) > rotateAt)
        ::unlink(file.constData());
    const int fd = openForAppend(sidecar, true);
    if (fd >= 0) ::fchmod(fd, 0600);
    return fd;
}

bool sendOutputToSidecar(QProcess& process, const QString& sidecar) {
    const int fd = openSidecar(sidecar);
    if (fd < 0) return false;
    sendOutputTo(process, fd);
    return true;
}

void prepareSidecar(const QString& sidecar) {
    if (const int fd = openSidecar(sidecar); fd >= 0) ::close(fd);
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
    QString stamp;
    {
        std::lock_guard lock(g_lock);
        stamp = stampLocked();
    }
    writeAll(fd, (stamp + ' ' + note + '\n').toUtf8());
    ::close(fd);
}

void resetForTesting() {
    std::lock_guard lock(g_lock);
    std::lock_guard plock(g_pathsMutex);
    closeLogLocked();
    g_paths.reset();
    g_prepared = false;
    g_stamp = {};
    g_lost = {};
}

}  // namespace Log

void logLine(const QString& message) {
    // The stamp is put in under the lock, so that stamps run in the order of the lines.
    const QByteArray text = message.toUtf8();
    QByteArray line(9 + text.size() + 1, Qt::Uninitialized);
    std::memcpy(line.data() + 9, text.constData(), size_t(text.size()));
    line[8] = ' ';
    line[line.size() - 1] = '\n';
    std::lock_guard lock(g_lock);
    std::memcpy(line.data(), stampLocked().data(), 8);
    appendLocked(line);
}

void logTrace(const std::function<QString()>& build) {
    if (!Log::userTextEnabled()) return;
    logLine(build());
}

QString priv(const QString& text) {
    if (Log::userTextEnabled()) return '[' + text + ']';
    // Characters and words are counted over user-perceived characters: a CR LF pair is one
    // character and, not being a bare line feed, no word separator.
    // Asked for every corrected word: the characters are walked in place, none is copied out.
    qsizetype chars = 0;
    qsizetype words = 0;
    bool inWord = false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; start = end, end = finder.toNextBoundary()) {
        if (end <= start) continue;
        ++chars;
        const QChar c = text.at(start);
        const bool sep = end - start == 1 && (c == u' ' || c == u'\n' || c == u'\t');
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

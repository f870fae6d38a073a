#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <mutex>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace murmelo::Folders {
namespace {

std::mutex g_mutex;
QString g_root;  // empty: no override

QString envOr(const char* name, const QString& fallback) {
    QByteArray v = qgetenv(name);
    if (!v.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(v))) return QString::fromLocal8Bit(v);
    return fallback;
}

QString overridden(const char* sub) {
    std::lock_guard lock(g_mutex);
    if (g_root.isEmpty()) return {};
    QString p = join(g_root, QString::fromLatin1(sub));
    QDir().mkpath(p);
    return p;
}

QString realHome() { return QDir::homePath(); }

// The user's private folder in the temporary folder. The name is fixed, so that a later
// run finds what an earlier one left; one that someone else made (or left open, or a link)
// is passed over for a fresh folder of mkdtemp's.
QString privateTemporary() {
    static std::mutex mutex;
    static QString madeFor, made;
    const QString tmp = temporary();
    const QString named = join(tmp, QStringLiteral("murmelo-") + QString::number(::geteuid()));
    ::mkdir(QFile::encodeName(named).constData(), 0700);
    if (isPrivateFolder(named)) return named;
    std::lock_guard lock(mutex);
    if (madeFor == tmp && isPrivateFolder(made)) return made;
    QByteArray pattern = QFile::encodeName(named + QStringLiteral("-XXXXXX"));
    if (!::mkdtemp(pattern.data())) return named;  // unusable: callers find the folder not private
    madeFor = tmp;
    made = QFile::decodeName(pattern);
    return made;
}

}  // namespace

QString join(const QString& dir, const QString& component) {
    if (dir.isEmpty()) return component;
    QString d = dir;
    while (d.size() > 1 && d.endsWith('/')) d.chop(1);
    QString c = component;
    while (c.startsWith('/')) c.remove(0, 1);
    if (c.isEmpty()) return d;
    return d == "/" ? "/" + c : d + "/" + c;
}

bool makePrivateFolder(const QString& dir) {
    if (dir.isEmpty()) return false;
    if (QFileInfo(dir).isDir()) return true;
    const QString parent = QFileInfo(dir).absolutePath();
    if (parent != dir) makePrivateFolder(parent);
    // The mode is given at creation, so no other process ever sees the folder wider.
    ::mkdir(QFile::encodeName(dir).constData(), 0700);
    return QFileInfo(dir).isDir();
}

QString setAside(const QString& path) {
    const QByteArray from = QFile::encodeName(path);
    // rename() moves the link or the pipe itself, never what it points at.
    for (int n = 1; n <= 100; ++n) {
        const QString aside = path + QStringLiteral(".set-aside-") + QString::number(n);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(aside).constData(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno != EEXIST) return {};
    }
    return {};
}

bool claimPrivateFolder(const QString& dir, QString* setAsideAs) {
    if (dir.isEmpty()) return false;
    if (isPrivateFolder(dir)) return true;
    const QString parent = QFileInfo(dir).absolutePath();
    if (parent != dir) makePrivateFolder(parent);
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) == 0 || isPrivateFolder(dir)) return isPrivateFolder(dir);
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) return false;
    const QString aside = setAside(dir);
    if (aside.isEmpty()) return false;
    if (setAsideAs) *setAsideAs = aside;
    ::mkdir(path.constData(), 0700);
    return isPrivateFolder(dir);
}

QString home() {
    if (auto o = overridden("home"); !o.isEmpty()) return o;
    return realHome();
}

QString userLogs() {
    if (auto o = overridden("state"); !o.isEmpty()) return o;
    return envOr("XDG_STATE_HOME", join(realHome(), ".local/state"));
}

QString applicationSupport() {
    if (auto o = overridden("data"); !o.isEmpty()) return o;
    return envOr("XDG_DATA_HOME", join(realHome(), ".local/share"));
}

QString caches() {
    if (auto o = overridden("cache"); !o.isEmpty()) return o;
    return envOr("XDG_CACHE_HOME", join(realHome(), ".cache"));
}

QString config() {
    if (auto o = overridden("config"); !o.isEmpty()) return o;
    return envOr("XDG_CONFIG_HOME", join(realHome(), ".config"));
}

QString temporary() {
    if (auto o = overridden("tmp"); !o.isEmpty()) return o;
    return envOr("TMPDIR", "/tmp");
}

QString autostart() { return join(config(), "autostart"); }

QString runtime() {
    if (auto o = overridden("run"); !o.isEmpty()) return o;
    const QString session = envOr("XDG_RUNTIME_DIR", QString());
    if (!session.isEmpty() && isPrivateFolder(session)) return session;
    return privateTemporary();
}

bool isPrivateFolder(const QString& dir) {
    struct stat st {};
    if (dir.isEmpty() || ::lstat(QFile::encodeName(dir).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

void overrideRoot(const QString& root) {
    std::lock_guard lock(g_mutex);
    g_root = root;
}

void clearOverride() {
    std::lock_guard lock(g_mutex);
    g_root.clear();
}

bool isOverridden() {
    std::lock_guard lock(g_mutex);
    return !g_root.isEmpty();
}

}  // namespace murmelo::Folders

#pragma once
// Files a test lays out in its temporary home and reads back, their digests, and archives
// packed from them with the system's tar.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace murmelo::test {

// Writes the bytes as the whole file, making its folders first.
inline void writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A shell script that stands in for a program: the lines after "#!/bin/sh", executable.
inline void writeScript(const QString& path, const QByteArray& lines) {
    writeFile(path, "#!/bin/sh\n" + lines);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// An archive tool that writes its process id to pidFile and then never ends, as a tar
// stuck on its input would.
inline void writeStuckTool(const QString& path, const QString& pidFile) {
    writeScript(path, "echo $$ > '" + QFile::encodeName(pidFile) + "'\nexec sleep 300\n");
}

// The process that pidFile names is gone (ended and reaped); also when it was stopped
// before it wrote the file, as a busy machine may do.
inline bool processGone(const QString& pidFile) {
    QFile f(pidFile);
    if (!f.open(QIODevice::ReadOnly)) return true;
    const QByteArray pid = f.readAll().trimmed();
    return pid.isEmpty() || !QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid));
}

// The file's bytes, or "<missing>" where it cannot be read.
inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The permission bits of the file itself (not of a link's target), 0 where it is missing.
inline mode_t modeOf(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// The SHA-256 of the bytes, in lower-case hex as the model lists give it.
inline QString sha(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Runs tar with these arguments (packing a staged folder, say) and waits for it to succeed.
inline void tar(const QStringList& args) {
    QProcess p;
    p.start("/usr/bin/tar", args);
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

}  // namespace murmelo::test

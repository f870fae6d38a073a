#pragma once
// The recognition and corrector server programs that the orphan and health tests tell the
// sweep are ours, and the records of children a copy that no longer runs left behind.
#include "base/TransientFiles.h"
#include "platform/Folders.h"
#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <unistd.h>

namespace murmelo::test {

inline const QString WHISPER = QStringLiteral("/opt/murmelo/bin/whisper-server");
inline const QString CORRECTOR = QStringLiteral("/opt/murmelo/bin/corrector-server");

// The folder of a copy of this user that no longer runs: this process's id with another
// start time, as after a crash and a reused id.
inline QString leftCopyFolder() {
    const quint64 start = processStartTime(qint32(::getpid())).value_or(0) + 1;
    const QString dir = Folders::join(TransientFiles::root(), QStringLiteral("copy-%1-%2").arg(::getpid()).arg(start));
    QDir().mkpath(dir);
    return dir;
}

// Records a child of the copy whose folder this is, as that copy would have; port: where the
// child was started to listen.
inline void recordChildIn(const QString& copyFolder, qint32 pid, quint64 startTime, quint16 port = 0) {
    const QString dir = Folders::join(TransientFiles::childRecords(), QDir(copyFolder).dirName());
    Folders::claimPrivateFolder(dir);
    QFile f(Folders::join(dir, QStringLiteral("%1-%2").arg(pid).arg(startTime)));
    f.open(QIODevice::WriteOnly);
    f.write(port ? QStringLiteral("/opt/murmelo/bin/server\n%1").arg(port).toUtf8() : QByteArray("/opt/murmelo/bin/server"));
}

}  // namespace murmelo::test

#pragma once
#include "base/TransientFiles.h"
#include "platform/Processes.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace murmelo::Orphans {

using ProcRow = ProcessRow;

enum class ServerKind { none, recognition, corrector };

// The programs this application starts as its servers. A binary is recognised by the
// resolved path of the running executable; a script ("….py") by being the first argument
// of a Python interpreter. Defaults: "whisper-server" and "corrector-server" in the install's
// private folder (lib/murmelo above the executable's bin/) and beside the executable.
void setServerPrograms(const QStringList& recognition, const QStringList& corrector);
// Sets the recognition server's programs and keeps the corrector's as they are.
void setRecognitionPrograms(const QStringList& recognition);
// Sets the corrector server's programs and keeps the recognition server's as they are.
void setCorrectorPrograms(const QStringList& corrector);
void resetServerPrograms();

// Only our own servers count: same user, one of the programs above.
ServerKind serverKind(const ProcRow& row);
bool isSidecar(const ProcRow& row);
// The children recorded by this user's copies that no longer run (base/TransientFiles.h).
QList<TransientFiles::Child> leftChildren();
// The row is one of those children: the same user, process id and start time. A program's
// path and a parent of 1 prove nothing: another session's server looks just the same.
bool isOrphan(const ProcRow& row, const QList<TransientFiles::Child>& left);

std::optional<QList<ProcRow>> processTable();
// The children of copies that no longer run, still running, in row order; never this
// process, nor process 0 or 1.
QList<ProcRow> orphans(const QList<ProcRow>& rows, qint32 selfPid);
QList<qint32> orphanPids(const QList<ProcRow>& rows, qint32 selfPid);
QList<qint32> pidsOf(const QList<ProcRow>& rows);

// The launch-time sweep: kills the orphans and logs them, then removes the records and the
// working folders the copies that no longer run left.
void sweep();

// The processes that may be killed to free a port: the servers this copy, or a copy that no
// longer runs, recorded as started there, still running. Another program is never a target.
QList<ProcRow> portKillTargets(quint16 port, const QList<ProcRow>& rows, qint32 selfPid);
// Frees a TCP port for a server about to start; blocks while the table is read and a killed
// server ends. Whether the port is free is found by trying it (never by reading other
// processes): true when a server can listen there now; false when another's program holds it.
bool freePort(quint16 port, std::optional<qint32> selfPid = std::nullopt);
// A port of 127.0.0.1 that nothing listens on now, as the system hands one out; 0 when none
// could be had. Whoever starts a server there checks afterwards that its server got it.
quint16 unusedPort();

}  // namespace murmelo::Orphans

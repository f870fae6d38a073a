#pragma once
#include "platform/Processes.h"

#include <QList>
#include <QString>
#include <optional>

namespace murmelo::TransientFiles {

// Where this user's transient files live: "murmelo" in the session's runtime folder (or the
// private folder that stands in for it, platform/Folders.h), closed to everyone else. Other
// users and other sessions never share it.
QString root();

// Every running copy keeps its transient files (recordings being made, the agent's working
// folders, a tool's output) in a folder of its own below the root, named after the copy's
// process id and start time: "copy-<pid>-<start>". The name is the record of who made them:
// a later copy removes only what a copy that is no longer running left, never what a running
// one still owns. Made on demand, 0700.
QString own();
// A folder of its own below own() ("ondrix-codex-bridge", "diarize"), made on demand, 0700.
// Empty when it cannot be made.
QString ownFolder(const QString& name);

struct Copy {
    QString folder;
    qint32 pid = 0;
    quint64 startTime = 0;
};
// The copy whose folder this is; none for a name of another kind.
std::optional<Copy> copyOf(const QString& folder);
// Whether the copy still runs: its process id names a process started at its start time.
bool isRunning(const Copy& copy);
// The folders of this user's copies that no longer run, in name order.
QList<Copy> leftBehind();
// Removes the folder when nothing is left in it.
void removeIfEmpty(const QString& folder);
// The sub-folders of copies that no longer run (the agent's working folders, a tool's
// output, the children's records): what a copy that died in the middle of its work left.
// Their files at the top (recordings) are the recorder's to judge. Returns how many went.
int sweepLeftFolders();

// The children a copy started, each recorded by process id and start time as it starts, so
// that only a process proven to be one of ours is ever ended. The records outlive the
// session's runtime folder (a session killed with its folder removed still leaves them): they
// live in the user's state folder, closed to everyone else, one folder for each boot of the
// machine (a start time names a process only within its boot) and below it one for each copy
// ("copy-<pid>-<start>"), named as its runtime folder is.
struct Child {
    qint32 pid = 0;
    quint64 startTime = 0;
    QString program;
    quint16 port = 0;  // the TCP port a server child was started on; 0: none
};
// The folder of this boot's records; empty when it is not the user's own and closed to others
// (then nothing is recorded, and nothing found there is believed).
QString childRecords();
// Records a child of this copy (its start time read now, while it is ours and unreaped);
// port: where a server child is to listen.
void recordChild(qint32 pid, const QString& program, quint16 port = 0);
// Drops the record once the child was reaped.
void forgetChild(qint32 pid);
// A child's record read back: its name ("<pid>-<start time>") and what it holds (the program,
// and on a second line the port). None for a name of another kind.
std::optional<Child> parseChildRecord(const QString& name, const QByteArray& text);
// The children recorded by the copy whose record folder (or runtime folder: the same name) this is.
QList<Child> childrenOf(const QString& copyFolder);
// The children this copy recorded.
QList<Child> ownChildren();
// The children recorded by this user's copies of this boot that no longer run.
QList<Child> leftChildren();
// Drops what no longer names a running process: the records of earlier boots, and those of
// copies that no longer run whose children are not among the running processes. Returns how many records went.
int sweepEndedRecords(const QList<ProcessRow>& running);

}  // namespace murmelo::TransientFiles

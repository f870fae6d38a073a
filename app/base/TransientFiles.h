#pragma once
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
// that only a process proven to be one of ours is ever ended.
struct Child {
    qint32 pid = 0;
    quint64 startTime = 0;
    QString program;
};
// Records a child of this copy (its start time read now, while it is ours and unreaped).
void recordChild(qint32 pid, const QString& program);
// Drops the record once the child was reaped.
void forgetChild(qint32 pid);
QList<Child> childrenOf(const QString& copyFolder);

}  // namespace murmelo::TransientFiles

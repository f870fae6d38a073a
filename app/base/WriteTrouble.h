#pragma once
#include "base/NoticeTeller.h"

#include <QString>

namespace murmelo {

// Writes that fail for want of space or of permission (a full disk, a read-only one, a folder
// taken away): the person is told on screen, once per folder until a write there works again,
// with the folder named; the log keeps a line of it as well when it can be written.
namespace WriteTrouble {

// A full disk, a quota, a read-only file system, no permission: what the person can mend.
bool isSpaceOrPermission(int error);

// A write into `folder` failed with the error (errno). Other errors are not the person's to
// mend and are left to the writer's own log line. Any thread; the telling is on the main queue.
void failed(const QString& folder, int error);
// A write into `folder` went through: its next failure is told again. Any thread.
void succeeded(const QString& folder);

// What the person reads.
QString title(int error);
QString body(const QString& folder, int error);

// Forgets which folders were told (tests).
void resetForTesting();

}  // namespace WriteTrouble

}  // namespace murmelo

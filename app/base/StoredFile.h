#pragma once
#include <QByteArray>
#include <QString>

namespace murmelo::StoredFile {

// The one way a store replaces its file: the bytes go to a new file beside it (created 0600,
// never through a link) in a folder made 0700, are synced, and the new file is renamed over
// the old one. A symbolic link where the file lives is set aside ("<file>.link-<time>") and
// logged, never followed. Empty when the file now holds the bytes; otherwise why not
// ("<file>: <reason>", for the caller's log line), and the old file is left whole.
[[nodiscard]] QString write(const QString& path, const QByteArray& bytes);

// Opens a file of ours for appending (made 0600 when missing): never through a link, never
// into a pipe or device, and never waiting. What stands there instead is set aside and logged
// and a fresh file made. The descriptor (close-on-exec), or -1 when none could be had (logged).
[[nodiscard]] int openAppend(const QString& path);

struct Contents {
    enum class Status {
        Read,      // bytes hold the whole file
        Absent,    // nothing there
        SetAside,  // a link, something not a file, or a file over the limit: moved aside and logged
        Failed,    // there but unreadable (error says why); left where it is
    };
    Status status = Status::Absent;
    QByteArray bytes;
    QString error;      // SetAside, Failed: why, for the log
    QString asidePath;  // SetAside: where it went (empty when even that failed)
    bool ok() const { return status == Status::Read; }
};

// Reads a store's file of at most `limit` bytes (a bound fitting its purpose). Never follows a
// link and never waits on a pipe: what is not a plain file of ours, or is larger than the
// limit, is set aside and logged, so the store starts afresh and the user keeps the original.
Contents read(const QString& path, qint64 limit);

// As read(), for a file the user may keep as it is (a meeting's text, a tool's output): what
// is a link, not a plain file or over the limit is reported Failed (error says why) and
// left where it is.
Contents readInPlace(const QString& path, qint64 limit);

// Renames whatever lives at path (a file, or a link itself, never its target) to
// "<path>.<tag>-<yyyyMMdd-HHmmss>[-n]" beside it; a plain file is left readable by the user
// alone. The new path, or empty when nothing could be moved.
QString setAside(const QString& path, const QString& tag = QStringLiteral("bad"));

}  // namespace murmelo::StoredFile

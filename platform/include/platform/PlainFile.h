#pragma once
#include <QByteArray>
#include <QString>

class QFile;

// Opening files where someone else may have put a link or a pipe. Every descriptor is opened
// without following a link at the path itself and without waiting (a pipe with no reader or
// writer would block the opening thread for good), and only a plain file is ever handed out.
namespace murmelo::PlainFile {

enum class Found {
    file,      // a plain file: fd is open
    absent,    // nothing there (and not asked to create, or the folder is missing)
    link,      // a symbolic link stands there: neither followed nor touched
    notPlain,  // a pipe, socket, device or folder stands there
    failed,    // something else (error holds errno)
};

struct Opened {
    int fd = -1;
    Found found = Found::absent;
    int error = 0;
};

// For appending (O_APPEND); with create, a missing file is made 0600. The descriptor is
// close-on-exec; its status flags are those of a blocking descriptor.
Opened openAppend(const QString& path, bool create);
// For reading. With followLinks, a link whose target is a plain file is read (for files the
// user may keep elsewhere on purpose, such as a downloaded model); the target is still never
// a pipe or device.
Opened openRead(const QString& path, bool followLinks = false);

// openRead() into a QFile for reading; false (file left closed) when path is no plain file.
bool openForReading(QFile& file, const QString& path, bool followLinks = false);

// The bytes into a new file beside path (0600 unless mode says otherwise), synced and renamed
// over path: a link there is replaced, never followed. 0, or the errno of the step that
// failed; the old file is then left whole.
int replace(const QString& path, const QByteArray& bytes, int mode = 0600);

// The pieces replace() is made of, for writers that add their own steps.
// A new empty file beside path ("<path>.XXXXXX", 0600 or mode), never through a link.
int createTemporaryBeside(const QString& path, QByteArray* name, int mode = 0600);
bool writeAll(int fd, const QByteArray& bytes);
void syncFolder(const QString& dir);

}  // namespace murmelo::PlainFile

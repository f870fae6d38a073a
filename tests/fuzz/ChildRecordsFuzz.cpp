// The records of the children a copy started: a record's name and text parsed as the orphan
// sweep reads them, and the same bytes as a record file of a copy that no longer runs, read
// back and swept the way a start does.
#include "FuzzSupport.h"
#include "base/TransientFiles.h"
#include "platform/Folders.h"

#include <cstdlib>

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::root();
    const QByteArray input = fuzz::bytes(data, size);
    // The first line is the record's name, the rest what it holds.
    const qsizetype nl = input.indexOf('\n');
    const QString name = QString::fromUtf8(nl < 0 ? input : input.left(nl));
    const QByteArray text = nl < 0 ? QByteArray() : input.mid(nl + 1);
    if (const auto child = TransientFiles::parseChildRecord(name, text)) {
        if (child->pid <= 1) std::abort();
    }

    const QString records = TransientFiles::childRecords();
    if (records.isEmpty()) return 0;
    // A copy no process is: process ids stop below 2^22.
    const QString copy = Folders::join(records, QStringLiteral("copy-4194303-1"));
    Folders::claimPrivateFolder(copy);
    // A name the file system takes is written; another is only parsed above.
    if (!name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") && name != QLatin1String("..")) {
        QFile record(Folders::join(copy, name));
        if (record.open(QIODevice::WriteOnly)) record.write(text);
    }
    for (const TransientFiles::Child& c : TransientFiles::leftChildren())
        if (c.pid <= 1 || c.program.size() > 4096) std::abort();
    (void)TransientFiles::sweepEndedRecords({});
    QDir(copy).removeRecursively();
    return 0;
}

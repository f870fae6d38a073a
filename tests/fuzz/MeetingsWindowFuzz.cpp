// A meeting folder as the meetings window reads it: the input, cut at NUL bytes, becomes the
// folder's meta.json, transcript.md, notes.md and summary.md; then the window's reads follow:
// the record, the texts within their bound, the search over them, the Markdown of each text
// with its inline marks, and the names of the notes the transcript does not support.
#include "FuzzSupport.h"
#include "meetings/MeetingGrounding.h"
#include "meetings/MeetingMarkdown.h"
#include "meetings/MeetingStore.h"

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const MeetingStore::Folder folder = [] {
        const QString path = fuzz::root() + "/meetings/2026-01-15 10-00";
        QDir().mkpath(path);
        return MeetingStore::Folder(path);
    }();
    const QList<QByteArray> parts = fuzz::bytes(data, size).split('\0');
    const QString names[] = {MeetingStore::META, MeetingStore::TRANSCRIPT, MeetingStore::NOTES, MeetingStore::SUMMARY};
    for (int i = 0; i < 4; ++i) {
        if (i < parts.size()) fuzz::writeFile(folder.file(names[i]), parts[i]);
        else QFile::remove(folder.file(names[i]));
    }
    if (const auto meta = MeetingStore::read(folder)) (void)meta->toJson();
    const QString transcript = MeetingStore::readText(folder.transcript());
    const QString notes = MeetingStore::readText(folder.notes());
    const QString summary = MeetingStore::readText(folder.summary());
    (void)(transcript + notes + summary).toLower().contains(QStringLiteral("встреча"));
    const QStringList missing = MeetingGrounding::ungrounded(MeetingMarkdown::withoutFileHeader(notes), transcript, summary);
    const QSet<QString> highlight(missing.begin(), missing.end());
    for (const QString& text : {transcript, notes, summary}) {
        for (const MeetingMarkdown::Block& block : MeetingMarkdown::parse(MeetingMarkdown::withoutFileHeader(text))) {
            const MeetingMarkdown::Styled styled =
                MeetingMarkdown::styled(block.text, QFont(), QColor(Qt::black), highlight, QColor(Qt::blue));
            for (int at = 0; at < styled.text.size() && at < 64; ++at) (void)styled.formatAt(at);
        }
    }
    return 0;
}

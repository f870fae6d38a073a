// The cloud model's reply to a meeting-notes request: its text, its error, and the title line
// and corrections the notes are written with.
#include "FuzzSupport.h"
#include "meetings/MeetingNotes.h"

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::root();
    const QByteArray body = fuzz::bytes(data, size);
    (void)MeetingNotes::hasOutput(body);
    (void)MeetingNotes::apiError(body);
    // The notes as the reply carries them, and as its raw bytes would read as text.
    for (const std::optional<QString>& reply : {MeetingNotes::text(body), std::optional(QString::fromUtf8(body))}) {
        if (!reply) continue;
        const auto [title, content] = MeetingNotes::splitTitle(*reply);
        if (title && (title->isEmpty() || title->contains(QLatin1Char('\n')))) std::abort();
        (void)MeetingNotes::corrections(content);
    }
    return 0;
}

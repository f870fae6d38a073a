// A meeting's raw WAV file as the transcription reads it back: its length, its samples and the
// windows cut from it, whatever the file holds and whatever the window's bounds.
#include "FuzzSupport.h"
#include "meetings/MeetingChannelTranscription.h"

#include <cstdlib>
#include <cstring>

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::root() + QStringLiteral("/system.wav");
    // Two window bounds first, then the file.
    double bounds[2] = {0, 0};
    if (size >= sizeof bounds) {
        std::memcpy(bounds, data, sizeof bounds);
        data += sizeof bounds;
        size -= sizeof bounds;
    }
    fuzz::writeFile(path, fuzz::bytes(data, size));
    const double seconds = MeetingTranscriber::duration(path);
    if (seconds < 0) std::abort();
    (void)MeetingTranscriber::samples(path);
    for (const auto& [from, to] : {std::pair{bounds[0], bounds[1]}, std::pair{0.0, seconds}, std::pair{seconds - 1, seconds + 1}})
        if (const auto wav = MeetingTranscriber::slice(path, from, to))
            if (wav->size() > qsizetype(size) + 44) std::abort();
    return 0;
}

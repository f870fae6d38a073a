// The speaker attribution's reading of the diarisation tool's output: the file as the tool left
// it, then every step the attribution takes with what was read (the clean-up, the names, the
// voice prints, the speaking times and the labels of words spread over the segments).
#include "FuzzSupport.h"
#include "meetings/MeetingDiarize.h"

#include <cmath>

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Read where the tool wrote it, in place and within its bound.
    static const QString output = fuzz::root() + "/diarize-output.json";
    fuzz::writeFile(output, fuzz::bytes(data, size));
    const auto segments = MeetingDiarize::parse(output);
    if (!segments) return 0;
    const QString base = QStringLiteral("Собеседник");
    // Words as the transcript gives them: in time order, at the segments' edges and middles.
    std::vector<MeetingWord> words;
    for (const MeetingDiarize::Segment& s : *segments) {
        if (words.size() >= 256) break;
        for (const double at : {s.start, (s.start + s.end) / 2, s.end})
            if (std::isfinite(at)) words.push_back({QStringLiteral("слово"), at, at + 0.2, -1, std::nullopt});
    }
    std::stable_sort(words.begin(), words.end(), [](const MeetingWord& a, const MeetingWord& b) { return a.start < b.start; });
    (void)MeetingDiarize::clean(*segments, MeetingDiarize::MIN_SPEAKER_SECONDS);
    (void)MeetingDiarize::names(*segments, base);
    (void)MeetingDiarize::prints(*segments, base);
    (void)MeetingDiarize::speakingSeconds(*segments, base);
    if (const auto labels = MeetingDiarize::labels(words, *segments, base); labels && labels->size() != qsizetype(words.size()))
        std::abort();  // one label per word, whatever the segments
    return 0;
}

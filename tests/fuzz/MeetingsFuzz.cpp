// A meeting's stored files: the first byte picks the reader, the rest is the file. The record
// (meta.json) as the meetings window reads it, and the voice prints as a meeting's speaker
// attribution loads them.
#include "FuzzSupport.h"
#include "meetings/MeetingStore.h"
#include "meetings/MeetingVoiceID.h"

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString folder = [] {
        const QString f = fuzz::root() + "/meetings";
        qputenv(MeetingVoiceID::FOLDER_ENVIRONMENT_KEY, QFile::encodeName(f));
        return f;
    }();
    if (size == 0) return 0;
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        if (const auto meta = MeetingStore::Meta::fromJson(input)) (void)meta->toJson();
        break;
    case 1: {
        fuzz::writeFile(MeetingVoiceID::storeURL(), input);
        const std::vector<MeetingVoiceID::Print> prints = MeetingVoiceID::load();
        if (!prints.empty()) (void)MeetingVoiceID::match(prints.front().embedding, prints, 0.5);
        QFile::remove(MeetingVoiceID::storeURL());
        break;
    }
    case 2:
        (void)MeetingVoiceID::parseLegacyNames(QString::fromUtf8(input), folder);
        break;
    }
    return 0;
}

#pragma once
#include "meetings/MeetingCapture.h"
#include "meetings/MeetingChannelTranscription.h"
#include "meetings/MeetingMerge.h"
#include "meetings/MeetingStore.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace murmelo {

class CorrectorManager;
class SerialQueue;

// A finished recording turned into its Markdown transcript: both channels recognised, the
// far side split into voices and matched against the voiceprints, merged into speaker lines
// and punctuated, with a header of notes. A run blocks its thread for minutes: it belongs on
// the one transcription worker, never on the main thread.
namespace MeetingTranscriber {

struct Result {
    std::vector<Line> lines;
    QString markdown;
    double seconds = 0;
    // Recognition windows of both channels, and those that came back with nothing.
    int windows = 0;
    int failedWindows = 0;
    int unreliableSeams = 0;
    double echoShare = 0;
    // Set when a channel that has audio got no window recognised: the run is a failure,
    // composes nothing and must not be saved. The reason, for the user.
    std::optional<QString> failure;
};

// What a save came to: the transcript's path, or why nothing was written.
struct Saved {
    std::optional<QString> transcript;
    QString failure;
    int windows = 0;
    int failedWindows = 0;
    explicit operator bool() const { return transcript.has_value(); }
};

// What a run talks to. The program's own unless a test points them at stand-ins.
struct Services {
    RecognitionServer recognition;
    CorrectorManager* corrector = nullptr;
    // The diarisation tool's bound; none: by the audio's length.
    std::optional<double> diarizeWait;
    // Whether a meeting is being recorded now (recovery gives way to it); any thread.
    std::function<bool()> isRecording;
};
Services standardServices();
void setStandardServicesForTesting(std::optional<Services> services);

// The one worker every meeting transcription runs on, one after another, so that no run
// stops the corrector or rewrites the voiceprints under another.
SerialQueue& worker();

// What the transcript's header says about the recording, besides the meta.
struct TranscriptFacts {
    QDateTime started;  // the session's start, used when there is no meta
    double seconds = 0; // the session's length; 0: the meta's, else the microphone file's
    QString micPath;
    bool micOnly = false;
    int micWords = 0;
    int keptMicWords = 0;
    // The far side's echo was taken out of the microphone before recognition.
    bool echoCancelled = false;
    // One label per far-side word when diarisation split the far side.
    std::optional<QStringList> themLabels;
    // Diarisation's base label: words outside every voice carry it.
    QString baseLabel;
    int unreliableSeams = 0;
    int windows = 0;
    int failedWindows = 0;
};

// "01:05" below an hour, "1:02:05" from it on (whole seconds, truncated).
QString stamp(double seconds);
double echoShare(int micWords, int keptMicWords);
QString markdown(const std::optional<MeetingStore::Meta>& meta, const TranscriptFacts& facts, const std::vector<Line>& lines);

Result run(const MeetingCapture::Session& session, const Services& services = standardServices());
// The transcript's path, or why none was written: a failed run or a failed write leaves an
// earlier transcript and the meta as they were.
Saved runAndSave(const MeetingCapture::Session& session, const Services& services = standardServices());

// The long date and short time in the interface language.
QString dateText(const QDateTime& date);
// Seconds under half a minute, else whole minutes, from an hour on hours and minutes.
QString durationText(double seconds);

}  // namespace MeetingTranscriber
}  // namespace murmelo

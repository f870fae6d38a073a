#pragma once
#include "meetings/MeetingCapture.h"
#include "meetings/MeetingStore.h"
#include "meetings/MeetingTranscriber.h"

#include <QList>
#include <functional>

namespace murmelo {

// Recordings left with audio but no transcript are transcribed again: at launch those up
// to ten minutes, the rest on the explicit command. Also rebuilds the session of a folder.
namespace MeetingRecovery {

inline constexpr double AUTO_LIMIT = 600.0;
inline constexpr double MIN_AUDIO_SECONDS = 1.0;

QList<MeetingStore::Folder> pending();
MeetingCapture::Session session(const MeetingStore::Folder& folder);
// Transcribes the pending folders no longer than limit (0 or less: all); how many transcripts
// were written. Stops before the next one when a recording starts.
int run(double limit = AUTO_LIMIT, const MeetingTranscriber::Services& services = MeetingTranscriber::standardServices());

// The same on the transcription worker; done is called there.
void runLater(double limit, std::function<void(int recovered)> done);
// Why a folder is not to be transcribed: not a folder, no audio in it, or being recorded
// (here or by another process); none when it may be.
std::optional<QString> refusal(const MeetingStore::Folder& folder);
// Rebuilds a folder's session and saves its transcript on the worker; done gets what the
// save came to, there.
void retranscribeLater(const QString& folder, std::function<void(const MeetingTranscriber::Saved&)> done);

}  // namespace MeetingRecovery
}  // namespace murmelo

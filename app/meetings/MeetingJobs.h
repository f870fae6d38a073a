#pragma once
#include "meetings/MeetingNotes.h"
#include "meetings/MeetingStore.h"
#include "meetings/MeetingTranscriber.h"

#include <QString>
#include <functional>
#include <optional>

namespace murmelo {

// What the notes offer and the choice panel do off the main thread, and the desktop calls
// they make around it. The program's own unless a test scripts them.
struct MeetingJobs {
    // Runs a job on the transcription worker, so that notes wait for a transcription
    // running there instead of racing it.
    std::function<void(std::function<void()>)> background;
    // Rebuilds the recording's session and writes transcript.md: its path, or why nothing
    // was written. Blocks for minutes.
    std::function<MeetingTranscriber::Saved(const MeetingStore::Folder&)> transcribe;
    // The cloud request: the written file's path, or none with the failure. Blocks.
    std::function<std::optional<QString>(const MeetingStore::Folder&, MeetingNotes::Kind, MeetingNotes::Failure*)> send;
    // Shows a file selected in the file manager.
    std::function<void(const QString& path)> reveal;

    static MeetingJobs& shared();
    // Back to the program's own.
    static void resetForTesting();
};

}  // namespace murmelo

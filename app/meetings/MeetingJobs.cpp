#include "meetings/MeetingJobs.h"

#include "base/Log.h"
#include "base/SerialQueue.h"
#include "meetings/MeetingRecovery.h"
#include "meetings/MeetingTranscriber.h"
#include "platform/Workspace.h"

#include <QFileInfo>

namespace murmelo {
namespace {

MeetingJobs standard() {
    MeetingJobs jobs;
    jobs.background = [](std::function<void()> job) { MeetingTranscriber::worker().async(std::move(job)); };
    jobs.transcribe = [](const MeetingStore::Folder& folder) {
        return MeetingTranscriber::runAndSave(MeetingRecovery::session(folder));
    };
    jobs.send = [](const MeetingStore::Folder& folder, MeetingNotes::Kind kind, MeetingNotes::Failure* failure) {
        return MeetingNotes::send(folder, kind, failure);
    };
    jobs.reveal = [](const QString& path) {
        if (!Workspace::shared().revealFile(path, QFileInfo(path).absolutePath()))
            logLine(QStringLiteral("⚠ встреча: файловый менеджер не показал ") + path);
    };
    return jobs;
}

}  // namespace

MeetingJobs& MeetingJobs::shared() {
    static MeetingJobs* jobs = new MeetingJobs(standard());  // lives as long as the process
    return *jobs;
}

void MeetingJobs::resetForTesting() { shared() = standard(); }

}  // namespace murmelo

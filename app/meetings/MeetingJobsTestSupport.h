#pragma once
// The work after a recording, run by hand: jobs for the transcription worker wait in a list
// until the test runs them, and the transcription is scripted. The cloud request is the real
// one, against the Responses stand-in the test starts.
#include "meetings/MeetingJobs.h"

#include "ScopedEnv.h"
#include "StandIns.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "ai/AIProvider.h"
#include "ai/OpenAIKeychain.h"
#include "platform/Service.h"
#include "sim/SimKeyStore.h"
#include "ui/AlertsTestSupport.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

namespace murmelo::test {

class ScriptedMeetingJobs {
public:
    explicit ScriptedMeetingJobs(TestEnvironment& env) : env_(env) {
        MeetingStore::setRootsForTesting(env.root() + "/meetings");
        BundledKey::resetForTesting(env.root() + "/no-bundled-key.txt");
        keys_.write("com.local.murmelo.openai", "api-key", "label", "sk-test-0123456789abcdef");
        OpenAIKeychain::shared().reloadForTesting();
        MeetingJobs& jobs = MeetingJobs::shared();
        jobs.background = [this](std::function<void()> job) { pending_ << std::move(job); };
        jobs.transcribe = [this](const MeetingStore::Folder& folder) {
            transcribed << folder.name();
            MeetingTranscriber::Saved saved;
            if (!transcriptWritten) {
                saved.failure = "сервер распознавания не ответил";
                return saved;
            }
            writeFile(folder.transcript(), "**Вы** (00:05): Привет.\n");
            saved.transcript = folder.transcript();
            return saved;
        };
        jobs.reveal = [this](const QString& path) { revealed << path; };
    }
    ~ScriptedMeetingJobs() {
        MeetingJobs::resetForTesting();
        MeetingStore::setRootsForTesting(std::nullopt);
        OpenAIKeychain::shared().invalidateCache();
        BundledKey::resetForTesting();
    }

    // A meeting of that length and call application, with a transcript or without.
    MeetingStore::Folder meeting(double seconds, std::optional<QString> app, bool transcript) {
        const MeetingStore::Folder f = *MeetingStore::create(env_.clock().now(), app);
        MeetingStore::update(f, [&](MeetingStore::Meta& m) { m.seconds = seconds; });
        if (transcript) writeFile(f.transcript(), "**Вы** (00:05): Привет.\n");
        return f;
    }
    void cloud(bool allowed) { env_.defaults().set("meetingNotesCloud", allowed); }
    // The stand-in answers the cloud requests from this script (a JSON array of answers).
    void serve(const QByteArray& answers) {
        // The earlier stand-in's address goes first, so that the variable is restored in order.
        host_.reset();
        service_.reset();
        QFile::remove(env_.root() + "/record.jsonl");
        writeFile(env_.root() + "/script.json", "{\"responses\": " + answers + "}");
        service_ = std::make_unique<ResponsesStandIn>(startResponsesStandIn(env_.root() + "/record.jsonl", env_.root() + "/script.json"));
        ASSERT_TRUE(service_->running());
        host_ = std::make_unique<ScopedEnv>(AIProvider::HOST_ENVIRONMENT, service_->base().toUtf8());
    }
    int requests() const { return service_ ? int(service_->requests().size()) : 0; }
    // Runs the jobs handed to the worker, then what they posted back, until neither has more.
    void runWorker() {
        do {
            while (!pending_.isEmpty()) pending_.takeFirst()();
            env_.runPending();
        } while (!pending_.isEmpty());
    }
    int queued() const { return int(pending_.size()); }

    bool transcriptWritten = true;
    QStringList transcribed;
    QStringList revealed;
    // The questions before anything leaves, answered with the first button unless told.
    AnsweringAlerts alerts;

private:
    TestEnvironment& env_;
    sim::SimKeyStore keys_;
    ScopedService<KeyStore> keysScope_{keys_};
    ScopedService<AlertPresenter> alertsScope_{alerts};
    QList<std::function<void()>> pending_;
    std::unique_ptr<ResponsesStandIn> service_;
    std::unique_ptr<ScopedEnv> host_;
};

}  // namespace murmelo::test

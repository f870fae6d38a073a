#pragma once
#include "dictation/Downloader.h"
#include "dictation/ModelCatalog.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace murmelo {

class Defaults;
class ServerManager;

enum class VoiceModelPreparationPhase { idle, downloading, verifying, ready, failed };

// What the first voice model works with; empty members mean the program's own.
struct FirstRunVoiceModelEnvironment {
    std::function<QList<ModelChoice>()> catalog;  // empty: MODELS()
    ServerManager* server = nullptr;              // null: ServerManager::shared()
    qint64 minimumBytes = MIN_MODEL_BYTES;
    // Makes the download object (empty: a Downloader with the minimum size).
    std::function<std::unique_ptr<Downloader>(qint64 minimumBytes)> makeDownloader;
};

// Gets the first recognition model ("q5") onto the disk while the user walks through
// onboarding, then selects it, starts the recognition server with it and refreshes the
// model's menu line. One download at a time; the requested flag in the defaults outlives the
// process, so an interrupted download begins again at the next launch. Main thread.
class FirstRunVoiceModel : public QObject {
    Q_OBJECT
public:
    using Environment = FirstRunVoiceModelEnvironment;

    explicit FirstRunVoiceModel(Defaults& defaults, Environment environment = {}, QObject* parent = nullptr);
    ~FirstRunVoiceModel() override;

    // The installed one (tests), else the program's, made on first use.
    static FirstRunVoiceModel& shared();

    VoiceModelPreparationPhase phase() const { return phase_; }
    double progress() const { return progress_; }
    qint64 receivedBytes() const { return receivedBytes_; }
    qint64 expectedBytes() const { return expectedBytes_; }
    const QString& errorText() const { return errorText_; }
    bool usesExistingModel() const { return usesExistingModel_; }
    bool downloading() const { return downloader_ != nullptr; }
    // Downloads begun in this process, the current one included.
    int attempt() const { return attempt_; }
    bool isReady() const { return phase_ == VoiceModelPreparationPhase::ready; }
    bool isManagingModelSetup() const;

    // Called when a download fails after the flow was completed.
    std::function<void()> onUnattendedFailure;

    // Adopts the stored selection when it is on the disk; false when it did not.
    bool useExistingSelectionIfReady();
    void requestPreparation(bool preservingExistingSelection);
    void beginIfRequested();
    void retry();

signals:
    // After every assignment of a shown value.
    void changed();

private:
    std::optional<ModelChoice> catalogEntry(const QString& id) const;
    std::optional<ModelChoice> model() const;
    ServerManager& server() const;
    bool requested() const;
    // The stored selection, when it is a model other than `entry` that can be used now: the
    // user chose it (in the settings) after this preparation was asked for.
    bool anotherUsableSelection(const ModelChoice& entry) const;
    void adoptSelection();
    void begin();
    void finishReady(const ModelChoice& entry);
    void dropDownloader();
    void publish();

    Defaults& defaults_;
    Environment environment_;
    VoiceModelPreparationPhase phase_ = VoiceModelPreparationPhase::idle;
    double progress_ = 0;
    qint64 receivedBytes_ = 0;
    qint64 expectedBytes_ = 0;
    QString errorText_;
    bool usesExistingModel_ = false;
    int attempt_ = 0;
    int failures_ = 0;
    std::unique_ptr<Downloader> downloader_;
};

}  // namespace murmelo

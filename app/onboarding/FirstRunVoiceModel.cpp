#include "onboarding/FirstRunVoiceModel.h"

#include "base/Defaults.h"
#include "base/Localization.h"
#include "base/Log.h"
#include "dictation/DictationSeam.h"
#include "dictation/ModelSetupReport.h"
#include "dictation/ServerManager.h"
#include "onboarding/OnboardingContract.h"
#include "platform/Service.h"

#include <QDir>
#include <QPointer>
#include <QUrl>

namespace murmelo {

namespace {
const QString FIRST_MODEL = QStringLiteral("q5");
}

FirstRunVoiceModel::FirstRunVoiceModel(Defaults& defaults, Environment environment, QObject* parent)
    : QObject(parent), defaults_(defaults), environment_(std::move(environment)) {}

FirstRunVoiceModel::~FirstRunVoiceModel() = default;

FirstRunVoiceModel& FirstRunVoiceModel::shared() {
    if (auto* installed = installedService<FirstRunVoiceModel>()) return *installed;
    // Kept for the life of the process: a download may still deliver at exit.
    static FirstRunVoiceModel* model = new FirstRunVoiceModel(Defaults::shared());
    return *model;
}

ServerManager& FirstRunVoiceModel::server() const {
    return environment_.server ? *environment_.server : ServerManager::shared();
}

std::optional<ModelChoice> FirstRunVoiceModel::catalogEntry(const QString& id) const {
    const QList<ModelChoice> catalog = environment_.catalog ? environment_.catalog() : MODELS();
    for (const ModelChoice& m : catalog)
        if (m.id == id) return m;
    return std::nullopt;
}

std::optional<ModelChoice> FirstRunVoiceModel::model() const { return catalogEntry(FIRST_MODEL); }

bool FirstRunVoiceModel::requested() const { return defaults_.boolValue(OnboardingContract::modelRequestedKey); }

bool FirstRunVoiceModel::isManagingModelSetup() const {
    if (!requested()) return false;
    const auto entry = model();
    if (!entry || server().isDownloaded(*entry)) return false;
    return phase_ == VoiceModelPreparationPhase::idle || phase_ == VoiceModelPreparationPhase::downloading ||
           phase_ == VoiceModelPreparationPhase::verifying;
}

bool FirstRunVoiceModel::anotherUsableSelection(const ModelChoice& entry) const {
    const auto selected = catalogEntry(currentSelectedID());
    return selected && selected->id != entry.id && server().isUsable(*selected);
}

bool FirstRunVoiceModel::useExistingSelectionIfReady() {
    if (downloader_) return false;
    const auto selected = catalogEntry(currentSelectedID());
    if (!selected || !server().isDownloaded(*selected)) return false;
    adoptSelection();
    return true;
}

void FirstRunVoiceModel::adoptSelection() {
    usesExistingModel_ = true;
    phase_ = VoiceModelPreparationPhase::ready;
    progress_ = 1.0;
    receivedBytes_ = 0;
    expectedBytes_ = 0;
    publish();
}

void FirstRunVoiceModel::requestPreparation(bool preservingExistingSelection) {
    if (preservingExistingSelection && useExistingSelectionIfReady()) return;
    usesExistingModel_ = false;
    defaults_.set(OnboardingContract::modelRequestedKey, true);
    setSelectedID(FIRST_MODEL);
    beginIfRequested();
}

void FirstRunVoiceModel::beginIfRequested() {
    const auto entry = model();
    if (requested()) {
        // A model chosen in the settings since the request stands: the resumed download
        // must not take its place.
        if (entry && !downloader_ && anotherUsableSelection(*entry)) {
            defaults_.set(OnboardingContract::modelRequestedKey, false);
            adoptSelection();
            return;
        }
        begin();
        return;
    }
    if (entry && server().isDownloaded(*entry)) {
        phase_ = VoiceModelPreparationPhase::ready;
        progress_ = 1.0;
        publish();
    }
}

void FirstRunVoiceModel::retry() {
    defaults_.set(OnboardingContract::modelRequestedKey, true);
    logLine(QStringLiteral("модель: повторная попытка скачать (до неё не удалось: %1)").arg(failures_));
    begin();
}

void FirstRunVoiceModel::begin() {
    if (downloader_) return;
    const auto found = model();
    if (!found) return;
    const ModelChoice entry = *found;
    if (server().isDownloaded(entry)) {
        finishReady(entry);
        return;
    }
    phase_ = VoiceModelPreparationPhase::downloading;
    progress_ = 0;
    receivedBytes_ = 0;
    expectedBytes_ = 0;
    errorText_.clear();
    ++attempt_;
    logLine(QStringLiteral("модель: скачиваю ") + entry.id + QStringLiteral(", попытка %1").arg(attempt_));
    publish();
    QDir().mkpath(server().modelsDir());

    downloader_ = environment_.makeDownloader ? environment_.makeDownloader(environment_.minimumBytes)
                                              : std::make_unique<Downloader>(environment_.minimumBytes);
    QPointer<FirstRunVoiceModel> weak(this);
    downloader_->onProgress = [weak](double fraction, qint64 written, qint64 expected) {
        if (!weak) return;
        weak->phase_ = VoiceModelPreparationPhase::downloading;
        weak->progress_ = fraction;
        weak->receivedBytes_ = written;
        weak->expectedBytes_ = expected;
        weak->publish();
    };
    downloader_->onVerifying = [weak] {
        if (!weak) return;
        weak->phase_ = VoiceModelPreparationPhase::verifying;
        weak->publish();
    };
    downloader_->onDone = [weak, entry](bool ok, std::optional<QString> message) {
        if (!weak) return;
        weak->dropDownloader();
        if (ok) {
            weak->finishReady(entry);
            return;
        }
        weak->phase_ = VoiceModelPreparationPhase::failed;
        weak->errorText_ = message && !message->isEmpty()
                               ? *message
                               : L(QStringLiteral("onboard.model.failed.body"),
                                   QStringLiteral("Проверьте подключение и попробуйте ещё раз."));
        ++weak->failures_;
        logLine(QStringLiteral("модель: не удалось скачать ") + entry.id + QStringLiteral(" (попытка %1): ").arg(weak->attempt_) +
                weak->errorText_);
        weak->publish();
        DictationSeam::shared().refreshModelMenu();
        if (weak->defaults_.boolValue(OnboardingContract::completedKey) && weak->onUnattendedFailure)
            weak->onUnattendedFailure();
    };
    downloader_->start(QUrl(entry.url), server().modelURL(entry), entry.sha256);
}

void FirstRunVoiceModel::publish() {
    // The panel and the menu read how the download stands from one place.
    ModelSetupReport& report = ModelSetupReport::shared();
    switch (phase_) {
    case VoiceModelPreparationPhase::downloading:
    case VoiceModelPreparationPhase::verifying: report.downloading(progress_); break;
    case VoiceModelPreparationPhase::failed: report.failed(errorText_); break;
    case VoiceModelPreparationPhase::ready: report.clear(); break;
    case VoiceModelPreparationPhase::idle: break;
    }
    emit changed();
}

void FirstRunVoiceModel::dropDownloader() {
    // The download calls its completion from inside itself: it goes once that returns.
    if (downloader_) downloader_.release()->deleteLater();
}

void FirstRunVoiceModel::finishReady(const ModelChoice& entry) {
    defaults_.set(OnboardingContract::modelRequestedKey, false);
    // The user picked another model that works while this one was on its way: that choice
    // stands, and the server it runs is left alone.
    const bool keepChoice = anotherUsableSelection(entry);
    if (!keepChoice) setSelectedID(entry.id);
    phase_ = VoiceModelPreparationPhase::ready;
    progress_ = 1.0;
    receivedBytes_ = fileSize(server().modelURL(entry));
    expectedBytes_ = receivedBytes_;
    publish();
    if (!keepChoice) server().start(entry);
    DictationSeam::shared().refreshModelMenu();
}

}  // namespace murmelo

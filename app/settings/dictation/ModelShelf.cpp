#include "settings/dictation/ModelShelf.h"

#include "dictation/DictationSeam.h"
#include "dictation/Downloader.h"
#include "dictation/ServerManager.h"
#include "dictation/SherpaEngine.h"
#include "platform/Service.h"

namespace murmelo {

std::optional<ModelChoice> ModelShelf::model(const QString& id) {
    for (const ModelChoice& m : catalog())
        if (m.id == id) return m;
    return std::nullopt;
}

ModelShelf& ModelShelf::shared() {
    if (auto* installed = installedService<ModelShelf>()) return *installed;
    static LiveModelShelf* live = new LiveModelShelf;
    return *live;
}

LiveModelShelf::LiveModelShelf() : LiveModelShelf(ServerManager::shared(), MODELS(), MIN_MODEL_BYTES) {}
LiveModelShelf::LiveModelShelf(ServerManager& manager, QList<ModelChoice> catalog, qint64 minimumBytes)
    : manager_(manager), catalog_(std::move(catalog)), minimumBytes_(minimumBytes) {}

QList<ModelChoice> LiveModelShelf::catalog() { return catalog_; }
QString LiveModelShelf::modelsDir() { return manager_.modelsDir(); }
QString LiveModelShelf::selectedID() { return currentSelectedID(); }
void LiveModelShelf::setSelectedID(const QString& id) { DictationSeam::shared().setSelectedModelID(id); }
bool LiveModelShelf::isDownloaded(const ModelChoice& model) { return manager_.isDownloaded(model); }
bool LiveModelShelf::isUsable(const ModelChoice& model) { return manager_.isUsable(model); }
void LiveModelShelf::start(const ModelChoice& model) { manager_.start(model); }
void LiveModelShelf::recognitionReady(std::function<void(bool)> callback) {
    manager_.recognitionReady(std::move(callback));
}
void LiveModelShelf::refreshModelMenu() { DictationSeam::shared().refreshModelMenu(); }
bool LiveModelShelf::transducerAvailable() { return SherpaEngine::shared().isAvailable(); }
qint64 LiveModelShelf::minimumDownloadBytes() { return minimumBytes_; }

}  // namespace murmelo

#include "settings/ModelShelf.h"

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

QList<ModelChoice> LiveModelShelf::catalog() { return MODELS(); }
QString LiveModelShelf::modelsDir() { return ServerManager::shared().modelsDir(); }
QString LiveModelShelf::selectedID() { return currentSelectedID(); }
void LiveModelShelf::setSelectedID(const QString& id) { DictationSeam::shared().setSelectedModelID(id); }
bool LiveModelShelf::isDownloaded(const ModelChoice& model) { return ServerManager::shared().isDownloaded(model); }
bool LiveModelShelf::isUsable(const ModelChoice& model) { return ServerManager::shared().isUsable(model); }
void LiveModelShelf::start(const ModelChoice& model) { ServerManager::shared().start(model); }
void LiveModelShelf::recognitionReady(std::function<void(bool)> callback) {
    ServerManager::shared().recognitionReady(std::move(callback));
}
void LiveModelShelf::refreshModelMenu() { DictationSeam::shared().refreshModelMenu(); }
bool LiveModelShelf::transducerAvailable() { return SherpaEngine::shared().isAvailable(); }
qint64 LiveModelShelf::minimumDownloadBytes() { return MIN_MODEL_BYTES; }

}  // namespace murmelo

#include "dictation/ModelSetupReport.h"

#include "base/Localization.h"
#include "dictation/ModelCatalog.h"
#include "dictation/ServerManager.h"

#include <algorithm>
#include <cmath>

namespace murmelo {

ModelSetupReport& ModelSetupReport::shared() {
    static ModelSetupReport* report = new ModelSetupReport;
    return *report;
}

void ModelSetupReport::set(State state, double progress, const QString& reason) {
    if (state_ == state && progress_ == progress && reason_ == reason) return;
    state_ = state;
    progress_ = progress;
    reason_ = reason;
    emit changed();
}

void ModelSetupReport::downloading(double fraction) { set(State::downloading, fraction, QString()); }
void ModelSetupReport::failed(const QString& reason) { set(State::failed, 0, reason); }
void ModelSetupReport::clear() { set(State::none, 0, QString()); }

QString modelNoticeText(const ModelSetupReport& report, bool modelOnDisk, bool serverGaveUp) {
    switch (report.state()) {
    case ModelSetupReport::State::downloading: {
        const double fraction = std::clamp(report.progress(), 0.0, 1.0);
        return L(QStringLiteral("panel.model.downloading"), QStringLiteral("Голосовая модель скачивается: %1$@ %"),
                 {QString::number(int(std::floor(fraction * 100)))});
    }
    case ModelSetupReport::State::failed:
        if (report.reason().isEmpty())
            return L(QStringLiteral("panel.model.failedBare"), QStringLiteral("Модель не скачалась — Настройки → Диктовка"));
        return L(QStringLiteral("panel.model.failed"), QStringLiteral("Модель не скачалась (%1$@) — Настройки → Диктовка"),
                 {report.reason()});
    case ModelSetupReport::State::none: break;
    }
    if (!modelOnDisk)
        return L(QStringLiteral("panel.model.missing"), QStringLiteral("Нет голосовой модели — Настройки → Диктовка"));
    // Nothing is starting any more: the next dictation starts the server on demand.
    if (serverGaveUp)
        return L(QStringLiteral("panel.model.gaveUp"), QStringLiteral("Распознавание не запустилось — диктовка попробует снова"));
    return L(QStringLiteral("panel.model.starting"), QStringLiteral("Распознавание запускается…"));
}

bool recognitionServerGaveUp() { return ServerManager::shared().gaveUp(); }

bool selectedModelUsable() {
    const auto model = currentModel();
    return model && ServerManager::shared().isUsable(*model);
}

}  // namespace murmelo

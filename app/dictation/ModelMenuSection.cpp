#include "dictation/ModelMenuSection.h"

#include "base/Localization.h"
#include "dictation/ModelCatalog.h"
#include "dictation/ServerManager.h"
#include "ui/AppState.h"

#include <QAction>

namespace murmelo {

QList<MenuEntry> ModelMenuSection::entries() const {
    return {MenuEntry::disabled("modelItem", L("menu.model.placeholder", "Модель: —"))};
}

QString modelMenuLine(const std::optional<ModelChoice>& model, const std::function<bool(const ModelChoice&)>& usable) {
    if (!model) return L(QStringLiteral("menu.model.placeholder"), QStringLiteral("Модель: —"));
    // A selection the disk does not hold is no model to dictate with.
    if (!usable(*model))
        return L(QStringLiteral("menu.model.missing"), QStringLiteral("Модель: %1$@ — не скачана"), {model->shortTitle});
    return L(QStringLiteral("menu.model"), QStringLiteral("Модель: %1$@"), {model->shortTitle});
}

void refreshModelMenu() {
    QAction* item = AppState::shared().modelItem;
    if (!item) return;
    item->setText(modelMenuLine(currentModel(), [](const ModelChoice& m) { return ServerManager::shared().isUsable(m); }));
}

}  // namespace murmelo

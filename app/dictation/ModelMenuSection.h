#pragma once
#include "dictation/ModelCatalog.h"
#include "ui/StatusMenu.h"

#include <functional>
#include <optional>

namespace murmelo {

// The recognition model's line; the model start writes the model into it.
class ModelMenuSection : public StatusMenuSection {
public:
    QList<MenuEntry> entries() const override;
};

// The model line: the selected model, and whether it is missing from the disk.
QString modelMenuLine(const std::optional<ModelChoice>& model, const std::function<bool(const ModelChoice&)>& usable);

// Names the selected model in the status menu's model line ("—" for an identifier this
// build does not know); nothing while the menu has no such line.
void refreshModelMenu();

}  // namespace murmelo

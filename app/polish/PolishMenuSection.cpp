#include "polish/PolishMenuSection.h"

#include "base/Localization.h"
#include "input/HotkeyDef.h"
#include "input/TapConsumers.h"
#include "polish/PolishSettings.h"
#include "vocabulary/CorrectorManager.h"

#include <QAction>

namespace murmelo {

bool PolishMenuSection::SettingsHotkey::hasActivePolishHotkey() { return activePolishHotkey().has_value(); }
QString PolishMenuSection::SettingsHotkey::polishHotkeyName() { return hotkeyTitle(activePolishHotkey()); }
QString PolishMenuSection::SettingsHotkey::correctorMissingReason() { return CorrectorManager::shared().unavailableReason(); }

QList<MenuEntry> PolishMenuSection::entries() const {
    // Built enabled so that its press is wired; whether it rests is set each time the menu
    // opens (refresh), and a press while it cannot work switches nothing on.
    MenuEntry e = entry();
    e.enabled = true;
    return {e};
}

MenuEntry PolishMenuSection::entry() const {
    // Switched on while the corrector is missing, it can still be switched off.
    if (!hotkey_.correctorMissingReason().isEmpty() && !TapPolish::isPolishEnabled()) {
        MenuEntry e = MenuEntry::toggle("togglePolish",
                                        L("menu.polish.noCorrector", "Улучшить текст — нет локального корректора"),
                                        "wand.and.stars", false);
        e.enabled = false;
        return e;
    }
    return MenuEntry::toggle("togglePolish",
                             hotkey_.hasActivePolishHotkey()
                                 ? L("menu.polish", "Улучшить текст — %1$@", {hotkey_.polishHotkeyName()})
                                 : L("menu.polish.noKey", "Улучшить текст — клавиша не назначена"),
                             "wand.and.stars", TapPolish::isPolishEnabled());
}

void PolishMenuSection::trigger(const QString&, QAction* sender) {
    if (!TapPolish::isPolishEnabled() && !hotkey_.correctorMissingReason().isEmpty()) {
        sender->setChecked(false);
        return;
    }
    setPolishEnabled(!TapPolish::isPolishEnabled());
    sender->setChecked(TapPolish::isPolishEnabled());
}

void PolishMenuSection::refresh(StatusMenu& menu) {
    QAction* a = menu.action("togglePolish");
    if (!a) return;
    const MenuEntry e = entry();
    a->setText(e.title);
    a->setEnabled(e.enabled);
    a->setChecked(e.checked);
}

}  // namespace murmelo

#pragma once
#include "ui/StatusMenu.h"

namespace murmelo {

// The polish switch, titled with the key that triggers polish; without the local corrector
// it rests, off, and says so.
class PolishMenuSection : public StatusMenuSection {
public:
    // The key that triggers polish, as the section names it, and whether the corrector can run.
    class Hotkey {
    public:
        virtual ~Hotkey() = default;
        virtual bool hasActivePolishHotkey() = 0;
        virtual QString polishHotkeyName() = 0;
        // Empty when the local corrector can start.
        virtual QString correctorMissingReason() = 0;
    };
    // The program's: the polish key of the settings and its corrector.
    class SettingsHotkey final : public Hotkey {
    public:
        bool hasActivePolishHotkey() override;
        QString polishHotkeyName() override;
        QString correctorMissingReason() override;
    };

    explicit PolishMenuSection(Hotkey& hotkey) : hotkey_(hotkey) {}
    QList<MenuEntry> entries() const override;
    void trigger(const QString& name, QAction* sender) override;
    void refresh(StatusMenu& menu) override;

private:
    MenuEntry entry() const;

    Hotkey& hotkey_;
};

}  // namespace murmelo

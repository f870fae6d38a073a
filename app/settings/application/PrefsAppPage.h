#pragma once
#include "settings/model/PrefsActions.h"
#include "settings/model/PrefsState.h"
#include "ui/Water.h"

#include <QAbstractButton>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace murmelo {

class PrefsHint;
class PrefsPicker;
class PrefsPill;
class PrefsSettingsRow;
class PrefsSwitch;

// The keep-awake card: the main switch, its status, and the limits section that opens by its
// header (the time and charge pickers, the check pill and, for a lock left behind, the two
// repairs).
class PrefsStayAwakeCard : public QWidget {
public:
    static constexpr double switchRowMinHeight = 78.33;

    PrefsStayAwakeCard(PrefsState& st, PrefsAppActions& ctl, bool& showLimits, const Water& w, QWidget* parent = nullptr);
    // A time limit's title in the picker.
    static QString holdTitle(int hours);

    PrefsSwitch* mainSwitch() const { return switch_; }
    // The status under the switch; hidden unless the rule shows it.
    PrefsHint* statusHint() const { return status_; }
    bool statusShown() const;
    QAbstractButton* limitsHeader() const { return header_; }
    QString limitsChevron() const;
    bool limitsShown() const;
    // Null while the section is closed.
    PrefsPicker* holdPicker() const { return hold_; }
    PrefsPicker* floorPicker() const { return floor_; }
    // The pills in their order; the keep and release pills only for a lock left behind.
    QList<PrefsPill*> pills() const { return pills_; }

    void sync();

private:
    void rebuildLimits();

    PrefsState& st_;
    PrefsAppActions& ctl_;
    bool& showLimits_;
    Water w_;
    PrefsSwitch* switch_ = nullptr;
    PrefsHint* status_ = nullptr;
    QWidget* statusBox_ = nullptr;
    QAbstractButton* header_ = nullptr;
    QVBoxLayout* limitsSlot_ = nullptr;
    QWidget* limits_ = nullptr;
    PrefsPicker* hold_ = nullptr;
    PrefsPicker* floor_ = nullptr;
    QList<PrefsPill*> pills_;
};

// The application page: interface language, launch at login, the keep-awake card and
// diagnostics.
class PrefsAppPage : public QWidget {
public:
    PrefsAppPage(PrefsState& st, PrefsAppActions& ctl, bool& showStayAwakeLimits, const Water& w, QWidget* parent = nullptr);

    // The language options: the system choice, then every language; unshipped ones greyed
    // with "готовится".
    static QList<PrefsOption<QString>> languageOptions();

    PrefsPicker* languagePicker() const { return language_; }
    // Shown only while the stored language differs from the loaded one.
    PrefsHint* restartNote() const { return restart_; }
    bool restartNoteShown() const;
    PrefsSwitch* autostartSwitch() const { return autostart_; }
    PrefsSwitch* logSwitch() const { return log_; }
    PrefsPill* revealPill() const { return reveal_; }
    // Null unless a work build.
    PrefsSwitch* buildPanelSwitch() const { return buildPanel_; }
    PrefsStayAwakeCard* stayAwakeCard() const { return stayAwake_; }

    void sync();

private:
    void rebuildLanguagePicker();

    PrefsState& st_;
    PrefsAppActions& ctl_;
    Water w_;
    PrefsSettingsRow* languageRow_ = nullptr;
    PrefsPicker* language_ = nullptr;
    PrefsHint* restart_ = nullptr;
    QWidget* restartBox_ = nullptr;
    PrefsSwitch* autostart_ = nullptr;
    PrefsSwitch* log_ = nullptr;
    PrefsPill* reveal_ = nullptr;
    PrefsSwitch* buildPanel_ = nullptr;
    PrefsStayAwakeCard* stayAwake_ = nullptr;
};

}  // namespace murmelo

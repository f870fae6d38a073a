#pragma once
#include "settings/model/PrefsActions.h"
#include "settings/model/PrefsState.h"
#include "ui/Water.h"

#include <QWidget>

class QMenu;

namespace murmelo {

class PrefsKeycap;
class PrefsSwitch;

// The dictation page's keys card: the ordinary dictation key and the command key side by
// side, each a key cap with an "Изменить" menu of the keys. The command key equal to the
// dictation key is read back as off, and its column shows so.
class PrefsKeysCard : public QWidget {
public:
    PrefsKeysCard(PrefsState& st, PrefsDictationActions& ctl, const Water& w, QWidget* parent = nullptr);

    PrefsKeycap* keycap(bool command) const { return command ? commandCap_ : dictationCap_; }
    // The menu as it opens.
    QMenu* menu(bool command) const { return command ? commandMenu_ : dictationMenu_; }
    PrefsSwitch* cloudSwitch() const { return cloudSwitch_; }
    void sync();

    static constexpr double minColumnHeight = 266;

private:
    QWidget* column(bool command);

    PrefsState& st_;
    PrefsDictationActions& ctl_;
    Water w_;
    PrefsKeycap* dictationCap_ = nullptr;
    PrefsKeycap* commandCap_ = nullptr;
    QMenu* dictationMenu_ = nullptr;
    QMenu* commandMenu_ = nullptr;
    QWidget* dictationColumn_ = nullptr;
    QWidget* commandColumn_ = nullptr;
    PrefsSwitch* cloudSwitch_ = nullptr;
};

// Under the keys: whether a ready reply to a command goes straight into the field where the
// cursor is, or first to the card (the reply settings window's help sends the user here).
class PrefsReplyInsertGroup : public QWidget {
public:
    PrefsReplyInsertGroup(PrefsState& st, PrefsDictationActions& ctl, const Water& w, QWidget* parent = nullptr);
    PrefsSwitch* toggle() const { return switch_; }

private:
    PrefsSwitch* switch_ = nullptr;
};

}  // namespace murmelo

#pragma once
#include "input/ClipboardManager.h"
#include "settings/model/PrefsState.h"

#include <QString>
#include <optional>

namespace murmelo {

// What the settings pages ask of the window, page by page. The window implements every one;
// each choice writes through its owner and reads the owner back into the model. A page is
// handed its own interface when it is made and knows nothing else of the window.

// The look: the home page's appearance card and the appearance page.
class PrefsLookActions {
public:
    virtual ~PrefsLookActions() = default;
    virtual void pickAppearance(AppAppearance appearance) = 0;
    virtual void pickOrbStyle(AppOrbStyle style) = 0;
    virtual void pickPresence(PresenceStyle style) = 0;
};

// The voice keys: the home page's voice card and the dictation page's keys card. Each is
// stored through the hotkey owner, which the event tap reads at once; COMMAND_HOTKEY_OFF
// switches the command key off.
class PrefsKeyActions {
public:
    virtual ~PrefsKeyActions() = default;
    virtual void pickDictationKey(qint64 code) = 0;
    virtual void pickCommandKey(qint64 code) = 0;
};

// The home page: the look, the keys and the tools' switches.
class PrefsHomeActions : public virtual PrefsLookActions, public virtual PrefsKeyActions {
public:
    virtual void toggleClip() = 0;
    virtual void toggleHomePunctuation() = 0;
    virtual void toggleMeetingGesture() = 0;
    virtual void toggleHomeSelectionActions() = 0;
    virtual void toggleHomeLayout() = 0;
};

// The way from a home card to another page, which the root view answers over the model it
// shows.
class PrefsHomeNavigation {
public:
    virtual ~PrefsHomeNavigation() = default;
    // Leaves the statistics page for a tab.
    virtual void openHomeDestination(PrefsTab tab) = 0;
};

// The dictation page: the keys card with its cloud switch, the recognition cards, the words
// and reply-style cards.
class PrefsDictationActions : public virtual PrefsKeyActions {
public:
    virtual void toggleCloud() = 0;
    // Whether a ready reply goes straight into the field (the reply's own setting).
    virtual void toggleReplyAutoInsert() = 0;
    virtual void pickRecogLang(const QString& code) = 0;
    virtual void selectModel(const QString& id) = 0;
    virtual void pickSmartCleanupMode(SmartCleanupMode mode) = 0;
    // Asks, then removes the model files the selection does not use.
    virtual void cleanup() = 0;
    // The terms editor's scope and the three savers.
    virtual void pickVocabScope(const QString& id) = 0;
    virtual void saveVocab() = 0;
    virtual void saveReplacements() = 0;
    virtual void saveMyWords() = 0;
    // Every change of a reply profile control stores the whole profile.
    virtual void setGlobalSignature(const QString& text) = 0;
    virtual void pickReplyScope(const QString& id) = 0;
    virtual void setReplyMedium(int index) = 0;
    virtual void setReplyTone(int index) = 0;
    virtual void setReplyLength(int index) = 0;
    virtual void setReplySignature(const QString& text) = 0;
    virtual void setReplyExtra(const QString& text) = 0;
    virtual void replyProfileReset() = 0;
};

// The history page: the two histories' switches and clearing, the clipboard rows' actions.
class PrefsHistoryActions {
public:
    virtual ~PrefsHistoryActions() = default;
    virtual void toggleDictationHistory() = 0;
    virtual void clearDictationHistory() = 0;
    virtual void toggleClip() = 0;
    virtual void insertClipboardItem(const ClipItem& item) = 0;
    virtual void toggleClipboardPin(const QString& id) = 0;
    virtual void deleteClipboardItem(const QString& id) = 0;
    virtual void clearClipboardHistory() = 0;
};

// The meetings page. The gesture switch does nothing while the double press is unavailable
// for the dictation key.
class PrefsMeetingsActions {
public:
    virtual ~PrefsMeetingsActions() = default;
    virtual void toggleMeetingGesture() = 0;
    virtual void toggleMeetingPolish() = 0;
    virtual void pickMeetingAudioDays(int days) = 0;
    virtual void openMeetings() = 0;
};

// The application page, its keep-awake card included.
class PrefsAppActions {
public:
    virtual ~PrefsAppActions() = default;
    virtual void pickAppLanguage(const QString& code) = 0;
    virtual void toggleAutostart() = 0;
    virtual void toggleLogUserText() = 0;
    virtual void revealLog() = 0;
    virtual void toggleBuildPanel() = 0;
    // The build line shown beside the build panel switch; none unless a work build.
    virtual std::optional<QString> workBuildLine() = 0;
    virtual void toggleStayAwake() = 0;
    virtual void pickStayAwakeHold(int hours) = 0;
    virtual void pickStayAwakeFloor(int percent) = 0;
    virtual void stayAwakeRefreshTapped() = 0;
    virtual void stayAwakeKeep() = 0;
    virtual void stayAwakeFix() = 0;
};

// Every page's actions and the rail's own: what the root view hands each page it makes. An
// action two pages ask for is one method of the window answering both.
class PrefsActions : public PrefsHomeActions,
                     public PrefsDictationActions,
                     public PrefsHistoryActions,
                     public PrefsMeetingsActions,
                     public PrefsAppActions {
public:
    // The month's record made current before the statistics page shows it.
    virtual void activateStatistics() = 0;
};

}  // namespace murmelo

#pragma once
#include "cleanup/SmartCleanupMode.h"
#include "keepawake/StayAwake.h"
#include "input/ClipboardManager.h"
#include "presence/PresenceStyle.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace murmelo {

// The components that own the settings the window shows: what the window reads from each and
// the few writes it makes itself. The application's answers come from the real owners
// (LivePrefsOwners); tests answer with their own.
// Every call the window makes of the owners, written once, group by group: the interface below
// declares each, the real owners override each. M(return type, name, (parameters)).
#define MURMELO_PREFS_OWNER_CALLS(M)                                                              \
    /* Vocabulary and dictation words. */                                                         \
    M(QString, customVocab, ())                                                                   \
    M(void, setCustomVocab, (const QString& text))                                                \
    M(QString, replacementsRaw, ())                                                               \
    M(QString, personalWordsJoined, ())                                                           \
    M(QString, voiceCommandsText, ())                                                             \
    M(void, setVoiceCommandsText, (const QString& text))                                          \
    /* Keys: the code of each hotkey, none for one switched off. A key is stored through the  */ \
    /* hotkey owner, which makes it active at once; the command key takes COMMAND_HOTKEY_OFF. */ \
    M(qint64, dictationKey, ())                                                                   \
    M(std::optional<qint64>, commandKey, ())                                                      \
    M(std::optional<qint64>, polishKey, ())                                                       \
    M(void, setDictationKey, (qint64 code))                                                       \
    M(void, setCommandKey, (qint64 code))                                                         \
    /* The home page's switches; each owner stores, applies and logs as it does for the menu. */ \
    M(bool, typingToolsAvailable, ())                                                             \
    M(bool, layoutEnabled, ())                                                                    \
    M(SmartCleanupMode, smartCleanupMode, ())                                                     \
    M(bool, polishEnabled, ())                                                                    \
    M(bool, quickActionsEnabled, ())                                                              \
    M(void, setLayoutEnabled, (bool on))                                                          \
    M(void, setPolishEnabled, (bool on))                                                          \
    /* Why the switches that need the local corrector rest; empty when it can start. */           \
    M(QString, correctorMissingReason, ())                                                        \
    M(void, setQuickActionsEnabled, (bool on))                                                    \
    /* Launch, recognition, signature. */                                                         \
    M(bool, autostartEnabled, ())                                                                 \
    M(bool, quickActionsCloudEnabled, ())                                                         \
    M(QString, recognitionLanguage, ())                                                           \
    M(QString, defaultSignature, ())                                                              \
    M(void, setAutostartEnabled, (bool on))                                                       \
    M(void, setQuickActionsCloudEnabled, (bool on))                                               \
    /* Whether a ready screen reply goes straight into the field; stored and logged by the   */ \
    /* reply's own setting.                                                                  */ \
    M(bool, screenReplyAutoInsert, ())                                                            \
    M(void, setScreenReplyAutoInsert, (bool on))                                                  \
    /* History and clipboard. The change callback, empty: detached. Using an entry moves it   */ \
    /* to the top; clearing the dictation history empties its menu too (logs "история        */ \
    /* очищена").                                                                             */ \
    M(bool, clipboardEnabled, ())                                                                 \
    M(std::vector<ClipItem>, clipboardItems, ())                                                  \
    M(void, setClipboardOnChange, (std::function<void()> callback))                               \
    M(bool, dictationHistoryEnabled, ())                                                          \
    M(QStringList, dictationHistory, ())                                                          \
    M(void, setClipboardEnabled, (bool on))                                                       \
    M(void, toggleClipboardPin, (const QString& id))                                              \
    M(void, deleteClipboardItem, (const QString& id))                                             \
    M(void, markClipboardItemUsed, (const QString& id))                                           \
    M(void, clearUnpinnedClipboard, ())                                                           \
    M(void, setDictationHistoryEnabled, (bool on))                                                \
    M(void, clearDictationHistory, ())                                                            \
    /* Pasting an entry: whether an application to return to was remembered when a menu or   */ \
    /* the panel opened, the paste into it, and the plain copy that stands in when none was.  */ \
    M(bool, pasteTargetKnown, ())                                                                 \
    M(void, pasteReturningFocus, (const QString& text, const QString& source))                    \
    M(void, copyText, (const QString& text))                                                      \
    /* Presence: storing the place logs it and moves the indicator. */                            \
    M(PresenceStyle, presenceStyle, ())                                                           \
    M(void, setPresenceStyle, (PresenceStyle style))                                              \
    /* The application page. The language store refuses unknown and unshipped codes and says  */ \
    /* whether the effective choice changed; the log is shown in the file manager (or its     */ \
    /* folder opened); the build line is a work build's, none for a build of the main line.   */ \
    M(bool, logUserText, ())                                                                      \
    M(bool, buildPanelShown, ())                                                                  \
    M(QString, appLanguage, ())                                                                   \
    M(bool, selectAppLanguage, (const QString& code))                                             \
    M(void, revealLog, ())                                                                        \
    M(std::optional<QString>, workBuildLine, ())                                                  \
    M(void, refreshBuildPanel, ())                                                                \
    /* Models. */                                                                                 \
    M(QString, selectedModelID, ())                                                               \
    M(QList<Model>, models, ())                                                                   \
    M(bool, isDownloaded, (const QString& modelID))                                               \
    M(QString, humanBytes, (qint64 bytes))                                                        \
    /* Statistics: the month's record made current before the page shows it. */                   \
    M(void, activateStatistics, ())                                                               \
    /* Meetings; whether the dictation key allows the double press. */                            \
    M(int, meetingAudioDays, ())                                                                  \
    M(bool, meetingPolishEnabled, ())                                                             \
    M(bool, meetingGestureEnabled, ())                                                            \
    M(void, setMeetingGestureEnabled, (bool on))                                                  \
    M(bool, meetingGestureSupported, (qint64 dictationKey))                                       \
    M(void, openMeetings, ())                                                                     \
    /* Keep-awake. The check is what the check pill reports; a forced release removes a lock  */ \
    /* left behind and completes on the main queue, its error text unused.                    */ \
    M(StayAwakeState, stayAwake, ())                                                              \
    M(void, setStayAwakeEnabled, (bool on))                                                       \
    M(void, holdIdleAssertion, (bool on))                                                         \
    M(void, armStayAwake, (std::function<void(const StayAwake::ArmResult&)> completion))          \
    M(void, releaseStayAwake, ())                                                                 \
    M(bool, stayAwakeArmed, ())                                                                   \
    M(void, setStayAwakeHours, (int hours))                                                       \
    M(void, setStayAwakeFloor, (int percent))                                                     \
    M(StayAwakeCheck, stayAwakeCheck, ())                                                         \
    M(void, forceReleaseStayAwake, (std::function<void()> completion))

// The components that own the settings the window shows: what the window reads from each and
// the few writes it makes itself. The application's answers come from the real owners
// (LivePrefsOwners); tests answer with their own.
class PrefsOwners {
public:
    virtual ~PrefsOwners() = default;

    struct Model {
        QString id;
        QString shortTitle;
    };
    struct StayAwakeState {
        bool enabled = false;
        QString statusText;
        int hours = 8;
        int batteryFloor = 20;
        bool orphan = false;
    };
    // What the check pill reports: the system's sleep lock, the guard's beat, its token.
    struct StayAwakeCheck {
        bool sleepDisabled = false, guardAlive = false, token = false;
    };

#define MURMELO_PREFS_OWNER_DECLARE(R, name, params) virtual R name params = 0;
    MURMELO_PREFS_OWNER_CALLS(MURMELO_PREFS_OWNER_DECLARE)
#undef MURMELO_PREFS_OWNER_DECLARE
};

// The real owners of the running program.
class LivePrefsOwners final : public PrefsOwners {
public:
#define MURMELO_PREFS_OWNER_OVERRIDE(R, name, params) R name params override;
    MURMELO_PREFS_OWNER_CALLS(MURMELO_PREFS_OWNER_OVERRIDE)
#undef MURMELO_PREFS_OWNER_OVERRIDE
};

}  // namespace murmelo

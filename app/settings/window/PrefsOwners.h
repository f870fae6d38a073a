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

    // Vocabulary and dictation words.
    virtual QString customVocab() = 0;
    virtual void setCustomVocab(const QString& text) = 0;
    virtual QString replacementsRaw() = 0;
    virtual QString personalWordsJoined() = 0;
    virtual QString voiceCommandsText() = 0;
    virtual void setVoiceCommandsText(const QString& text) = 0;
    // Keys: the code of each hotkey, none for one switched off.
    virtual qint64 dictationKey() = 0;
    virtual std::optional<qint64> commandKey() = 0;
    virtual std::optional<qint64> polishKey() = 0;
    // Store a key through the hotkey owner, which makes it active at once; the command key
    // takes COMMAND_HOTKEY_OFF for off.
    virtual void setDictationKey(qint64 code) = 0;
    virtual void setCommandKey(qint64 code) = 0;
    // Switches of the home page.
    virtual bool typingToolsAvailable() = 0;
    virtual bool layoutEnabled() = 0;
    virtual SmartCleanupMode smartCleanupMode() = 0;
    virtual bool polishEnabled() = 0;
    virtual bool quickActionsEnabled() = 0;
    // The home page's switches; each owner stores, applies and logs as it does for the menu.
    virtual void setLayoutEnabled(bool on) = 0;
    virtual void setPolishEnabled(bool on) = 0;
    virtual void setQuickActionsEnabled(bool on) = 0;
    // Launch, recognition, signature.
    virtual bool autostartEnabled() = 0;
    virtual bool quickActionsCloudEnabled() = 0;
    virtual QString recognitionLanguage() = 0;
    virtual QString defaultSignature() = 0;
    // History and clipboard.
    virtual bool clipboardEnabled() = 0;
    virtual std::vector<ClipItem> clipboardItems() = 0;
    // The clipboard history's change callback (empty: detached).
    virtual void setClipboardOnChange(std::function<void()> callback) = 0;
    virtual bool dictationHistoryEnabled() = 0;
    virtual QStringList dictationHistory() = 0;
    virtual void setClipboardEnabled(bool on) = 0;
    virtual void toggleClipboardPin(const QString& id) = 0;
    virtual void deleteClipboardItem(const QString& id) = 0;
    // Moves the entry to the top of the history.
    virtual void markClipboardItemUsed(const QString& id) = 0;
    virtual void clearUnpinnedClipboard() = 0;
    virtual void setDictationHistoryEnabled(bool on) = 0;
    // Empties the dictation history and its menu (logs "история очищена").
    virtual void clearDictationHistory() = 0;
    // Pasting an entry: whether an application to return to was remembered when a menu or the
    // panel opened, the paste into it, and the plain copy that stands in when none was.
    virtual bool pasteTargetKnown() = 0;
    virtual void pasteReturningFocus(const QString& text, const QString& source) = 0;
    virtual void copyText(const QString& text) = 0;
    // Presence and application.
    virtual PresenceStyle presenceStyle() = 0;
    // Stores the place, logs it and moves the indicator.
    virtual void setPresenceStyle(PresenceStyle style) = 0;
    virtual bool logUserText() = 0;
    virtual bool buildPanelShown() = 0;
    virtual QString appLanguage() = 0;
    // The application page's writes. The language store refuses unknown and unshipped codes
    // and says whether the effective choice changed.
    virtual bool selectAppLanguage(const QString& code) = 0;
    virtual void setAutostartEnabled(bool on) = 0;
    virtual void setQuickActionsCloudEnabled(bool on) = 0;
    // Shows the log file in the file manager (or opens its folder).
    virtual void revealLog() = 0;
    // The build line of a work build; none for a build of the main line.
    virtual std::optional<QString> workBuildLine() = 0;
    virtual void refreshBuildPanel() = 0;
    // Models.
    virtual QString selectedModelID() = 0;
    virtual QList<Model> models() = 0;
    virtual bool isDownloaded(const QString& modelID) = 0;
    virtual QString humanBytes(qint64 bytes) = 0;
    // Statistics: the month's record made current before the page shows it.
    virtual void activateStatistics() = 0;
    // Meetings.
    virtual int meetingAudioDays() = 0;
    virtual bool meetingPolishEnabled() = 0;
    virtual bool meetingGestureEnabled() = 0;
    virtual void setMeetingGestureEnabled(bool on) = 0;
    // Whether the dictation key allows the double press.
    virtual bool meetingGestureSupported(qint64 dictationKey) = 0;
    virtual void openMeetings() = 0;
    // Keep-awake.
    virtual StayAwakeState stayAwake() = 0;
    virtual void setStayAwakeEnabled(bool on) = 0;
    virtual void holdIdleAssertion(bool on) = 0;
    virtual void armStayAwake(std::function<void(const StayAwake::ArmResult&)> completion) = 0;
    virtual void releaseStayAwake() = 0;
    virtual bool stayAwakeArmed() = 0;
    virtual void setStayAwakeHours(int hours) = 0;
    virtual void setStayAwakeFloor(int percent) = 0;
    // What the check pill reports: the system's sleep lock, the guard's beat, its token.
    struct StayAwakeCheck {
        bool sleepDisabled = false, guardAlive = false, token = false;
    };
    virtual StayAwakeCheck stayAwakeCheck() = 0;
    // Removes a lock left behind; completes on the main queue, its error text unused.
    virtual void forceReleaseStayAwake(std::function<void()> completion) = 0;
};

// The real owners of the running program.
class LivePrefsOwners final : public PrefsOwners {
public:
    QString customVocab() override;
    void setCustomVocab(const QString& text) override;
    QString replacementsRaw() override;
    QString personalWordsJoined() override;
    QString voiceCommandsText() override;
    void setVoiceCommandsText(const QString& text) override;
    qint64 dictationKey() override;
    std::optional<qint64> commandKey() override;
    std::optional<qint64> polishKey() override;
    void setDictationKey(qint64 code) override;
    void setCommandKey(qint64 code) override;
    bool typingToolsAvailable() override;
    bool layoutEnabled() override;
    SmartCleanupMode smartCleanupMode() override;
    bool polishEnabled() override;
    bool quickActionsEnabled() override;
    void setLayoutEnabled(bool on) override;
    void setPolishEnabled(bool on) override;
    void setQuickActionsEnabled(bool on) override;
    bool autostartEnabled() override;
    bool quickActionsCloudEnabled() override;
    QString recognitionLanguage() override;
    QString defaultSignature() override;
    bool clipboardEnabled() override;
    std::vector<ClipItem> clipboardItems() override;
    void setClipboardOnChange(std::function<void()> callback) override;
    bool dictationHistoryEnabled() override;
    QStringList dictationHistory() override;
    void setClipboardEnabled(bool on) override;
    void toggleClipboardPin(const QString& id) override;
    void deleteClipboardItem(const QString& id) override;
    void markClipboardItemUsed(const QString& id) override;
    void clearUnpinnedClipboard() override;
    void setDictationHistoryEnabled(bool on) override;
    void clearDictationHistory() override;
    bool pasteTargetKnown() override;
    void pasteReturningFocus(const QString& text, const QString& source) override;
    void copyText(const QString& text) override;
    PresenceStyle presenceStyle() override;
    void setPresenceStyle(PresenceStyle style) override;
    bool logUserText() override;
    bool buildPanelShown() override;
    QString appLanguage() override;
    bool selectAppLanguage(const QString& code) override;
    void setAutostartEnabled(bool on) override;
    void setQuickActionsCloudEnabled(bool on) override;
    void revealLog() override;
    std::optional<QString> workBuildLine() override;
    void refreshBuildPanel() override;
    QString selectedModelID() override;
    QList<Model> models() override;
    bool isDownloaded(const QString& modelID) override;
    QString humanBytes(qint64 bytes) override;
    void activateStatistics() override;
    int meetingAudioDays() override;
    bool meetingPolishEnabled() override;
    bool meetingGestureEnabled() override;
    void setMeetingGestureEnabled(bool on) override;
    bool meetingGestureSupported(qint64 dictationKey) override;
    void openMeetings() override;
    StayAwakeState stayAwake() override;
    void setStayAwakeEnabled(bool on) override;
    void holdIdleAssertion(bool on) override;
    void armStayAwake(std::function<void(const StayAwake::ArmResult&)> completion) override;
    void releaseStayAwake() override;
    bool stayAwakeArmed() override;
    void setStayAwakeHours(int hours) override;
    void setStayAwakeFloor(int percent) override;
    StayAwakeCheck stayAwakeCheck() override;
    void forceReleaseStayAwake(std::function<void()> completion) override;
};

}  // namespace murmelo

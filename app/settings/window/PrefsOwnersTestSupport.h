#pragma once
#include "base/AppLanguage.h"
#include "base/Defaults.h"
#include "base/Log.h"
#include "meetings/MeetingPolish.h"
#include "meetings/MeetingStore.h"
#include "settings/window/PrefsOwners.h"

#include <QSet>
#include <algorithm>
#include <utility>

namespace murmelo::test {

// Owners as plain values; writes are recorded. A test may put a real owner in place of one
// group by overriding its calls.
struct FakeOwners : PrefsOwners {
    QString vocab = QStringLiteral("seed terms");
    QString replacements, personalWords, commands, signature;
    qint64 dictation = 54;
    std::optional<qint64> command = 61, polish = 60;
    bool typingTools = true, layout = true, polishOn = true, quickActions = true, autostart = false;
    SmartCleanupMode mode = SmartCleanupMode::clean;
    // Empty: the corrector can start.
    QString correctorMissing;
    QString language = QStringLiteral("auto");
    bool clipboardOn = true, historyOn = true;
    std::vector<ClipItem> clips;
    std::function<void()> clipboardCallback;
    QStringList history;
    PresenceStyle presence = PresenceStyle::drop;
    QString selected = QStringLiteral("q5");
    QList<Model> catalog{{"q5", "Быстрая"}, {"large-v3", "Точная"}};
    QSet<QString> downloaded{"q5"};
    bool pasteTarget = true;
    bool gestureOn = false;
    QSet<qint64> gestureKeys{54, 61};
    StayAwakeState awake;
    QStringList writes;

    QString customVocab() override { return vocab; }
    void setCustomVocab(const QString& text) override { writes << "customVocab=" + text; vocab = text; }
    QString replacementsRaw() override { return replacements; }
    QString personalWordsJoined() override { return personalWords; }
    QString voiceCommandsText() override { return commands; }
    void setVoiceCommandsText(const QString& text) override { writes << "voiceCommands=" + text; commands = text; }
    qint64 dictationKey() override { return dictation; }
    std::optional<qint64> commandKey() override { return command; }
    std::optional<qint64> polishKey() override { return polish; }
    void setDictationKey(qint64 code) override {
        writes << QStringLiteral("dictationKey=%1").arg(code);
        dictation = code;
    }
    void setCommandKey(qint64 code) override {
        writes << QStringLiteral("commandKey=%1").arg(code);
        command = code == COMMAND_HOTKEY_OFF ? std::nullopt : std::optional(code);
    }
    bool typingToolsAvailable() override { return typingTools; }
    bool layoutEnabled() override { return layout; }
    SmartCleanupMode smartCleanupMode() override { return mode; }
    bool polishEnabled() override { return polishOn; }
    bool quickActionsEnabled() override { return quickActions; }
    void setLayoutEnabled(bool on) override {
        writes << QStringLiteral("layout=%1").arg(on);
        layout = on;
    }
    void setPolishEnabled(bool on) override {
        writes << QStringLiteral("polish=%1").arg(on);
        polishOn = on;
    }
    void setQuickActionsEnabled(bool on) override {
        writes << QStringLiteral("quickActions=%1").arg(on);
        quickActions = on;
    }
    bool autostartEnabled() override { return autostart; }
    bool cloud = false;
    bool quickActionsCloudEnabled() override { return cloud; }
    void setQuickActionsCloudEnabled(bool on) override {
        writes << QStringLiteral("cloud=%1").arg(on);
        cloud = on;
    }
    bool replyAutoInsert = true;
    bool screenReplyAutoInsert() override { return replyAutoInsert; }
    void setScreenReplyAutoInsert(bool on) override {
        writes << QStringLiteral("replyAutoInsert=%1").arg(on);
        replyAutoInsert = on;
    }
    QString recognitionLanguage() override { return language; }
    QString defaultSignature() override { return signature; }
    bool clipboardEnabled() override { return clipboardOn; }
    std::vector<ClipItem> clipboardItems() override { return clips; }
    void setClipboardOnChange(std::function<void()> callback) override { clipboardCallback = std::move(callback); }
    bool dictationHistoryEnabled() override { return historyOn; }
    QStringList dictationHistory() override { return history; }
    void setClipboardEnabled(bool on) override {
        writes << QStringLiteral("clipboard=%1").arg(on);
        clipboardOn = on;
    }
    // The clipboard operations act on `clips` as the manager does and call its observer.
    void toggleClipboardPin(const QString& id) override {
        for (ClipItem& c : clips)
            if (c.id == id) c.pinned = !c.pinned;
        clipsChanged();
    }
    void deleteClipboardItem(const QString& id) override {
        std::erase_if(clips, [&](const ClipItem& c) { return c.id == id; });
        clipsChanged();
    }
    void markClipboardItemUsed(const QString& id) override {
        auto it = std::find_if(clips.begin(), clips.end(), [&](const ClipItem& c) { return c.id == id; });
        if (it != clips.end()) std::rotate(clips.begin(), it, it + 1);
        clipsChanged();
    }
    void clearUnpinnedClipboard() override {
        std::erase_if(clips, [](const ClipItem& c) { return !c.pinned; });
        clipsChanged();
    }
    void clipsChanged() {
        if (clipboardCallback) clipboardCallback();
    }
    void setDictationHistoryEnabled(bool on) override { historyOn = on; }
    void clearDictationHistory() override {
        history.clear();
        writes << "history cleared";
    }
    bool pasteTargetKnown() override { return pasteTarget; }
    void pasteReturningFocus(const QString& text, const QString&) override { writes << "paste " + text; }
    void copyText(const QString& text) override { writes << "copy " + text; }
    PresenceStyle presenceStyle() override { return presence; }
    void setPresenceStyle(PresenceStyle style) override {
        writes << "presence=" + PresenceStyles::rawValue(style);
        presence = storeHolds.value_or(style);
    }
    // A store that keeps another place than the one written.
    std::optional<PresenceStyle> storeHolds;
    // The two diagnostic switches the page writes straight into the defaults are read back
    // from there, as their owners do.
    bool logUserText() override { return Log::userTextEnabled(); }
    bool buildPanelShown() override {
        return workBuild && Defaults::shared().object(QStringLiteral("buildPanelShown"))
                   ? Defaults::shared().boolValue(QStringLiteral("buildPanelShown"))
                   : bool(workBuild);
    }
    // The language lives in the real store (over the test's defaults).
    QString appLanguage() override { return AppLanguage::current(); }
    bool selectAppLanguage(const QString& code) override { return AppLanguage::select(code); }
    // A login item the system may refuse to change.
    bool autostartRefused = false;
    void setAutostartEnabled(bool on) override {
        writes << QStringLiteral("autostart=%1").arg(on);
        if (!autostartRefused) autostart = on;
    }
    void revealLog() override { writes << "revealLog"; }
    std::optional<QString> workBuild;
    std::optional<QString> workBuildLine() override { return workBuild; }
    void refreshBuildPanel() override { writes << "buildPanel refreshed"; }
    QString selectedModelID() override { return selected; }
    QList<Model> models() override { return catalog; }
    bool isDownloaded(const QString& id) override { return downloaded.contains(id); }
    QString humanBytes(qint64 bytes) override { return QString::number(bytes) + " Б"; }
    void activateStatistics() override { writes << "statistics activated"; }
    // The two meeting settings the page writes straight into the defaults are read back from there.
    int meetingAudioDays() override { return MeetingStore::audioDays(); }
    bool meetingPolishEnabled() override { return MeetingPolish::isEnabled(); }
    QString correctorMissingReason() override { return correctorMissing; }
    bool meetingGestureEnabled() override { return gestureOn; }
    void setMeetingGestureEnabled(bool on) override {
        writes << QStringLiteral("gesture=%1").arg(on);
        gestureOn = on;
    }
    bool meetingGestureSupported(qint64 key) override { return gestureKeys.contains(key); }
    void openMeetings() override { writes << "openMeetings"; }
    StayAwakeState stayAwake() override { return awake; }
    void setStayAwakeEnabled(bool on) override { writes << QStringLiteral("stayAwake=%1").arg(on); awake.enabled = on; }
    void holdIdleAssertion(bool on) override { writes << QStringLiteral("idleAssertion=%1").arg(on); }
    // Arming is held until the test answers it through `pendingArm`.
    std::function<void(const StayAwake::ArmResult&)> pendingArm;
    bool armed = false;
    void armStayAwake(std::function<void(const StayAwake::ArmResult&)> completion) override {
        writes << "arm";
        pendingArm = std::move(completion);
    }
    // Answers the pending arm as the service would, the lock taken or not.
    void answerArm(const StayAwake::ArmResult& result) {
        armed = result.kind == StayAwake::ArmResult::Kind::armed;
        auto completion = std::exchange(pendingArm, nullptr);
        completion(result);
    }
    void releaseStayAwake() override {
        writes << "release";
        armed = false;
    }
    bool stayAwakeArmed() override { return armed; }
    void setStayAwakeHours(int hours) override { awake.hours = hours; }
    void setStayAwakeFloor(int percent) override { awake.batteryFloor = percent; }
    StayAwakeCheck check;
    StayAwakeCheck stayAwakeCheck() override { return check; }
    std::function<void()> pendingForceRelease;
    void forceReleaseStayAwake(std::function<void()> completion) override {
        writes << "forceRelease";
        pendingForceRelease = std::move(completion);
    }
};

}  // namespace murmelo::test

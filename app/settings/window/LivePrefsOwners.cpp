#include "ai/QuickActionsController.h"
#include "ai/QuickActionsMenuSection.h"
#include "base/AppLanguage.h"
#include "base/Autostart.h"
#include "base/BuildStamp.h"
#include "base/Log.h"
#include "dictation/DictationHistory.h"
#include "dictation/ModelCatalog.h"
#include "settings/dictation/ModelShelf.h"
#include "dictation/RecognitionLanguage.h"
#include "dictation/ServerManager.h"
#include "dictation/VoiceCommands.h"
#include "input/HistoryMenus.h"
#include "input/HotkeyDef.h"
#include "keepawake/StayAwake.h"
#include "layout/LayoutSwitcher.h"
#include "layout/TypingFixLanguages.h"
#include "meetings/MeetingHotkey.h"
#include "meetings/MeetingPolish.h"
#include "meetings/MeetingStore.h"
#include "meetings/MeetingsWindow.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"
#include "polish/PolishSettings.h"
#include "reply/ReplyProfile.h"
#include "reply/ScreenReplyDeliveryDecision.h"
#include "settings/window/PrefsOwners.h"
#include "stats/MonthlyStats.h"
#include "ui/AppState.h"
#include "ui/BuildPanelController.h"
#include "vocabulary/AppVocab.h"
#include "vocabulary/CorrectorManager.h"
#include "vocabulary/PersonalDictionary.h"
#include "vocabulary/TextReplacements.h"

namespace murmelo {

QString LivePrefsOwners::customVocab() { return murmelo::customVocab(); }
void LivePrefsOwners::setCustomVocab(const QString& text) { murmelo::setCustomVocab(text); }
QString LivePrefsOwners::replacementsRaw() { return TextReplacements::raw(); }
QString LivePrefsOwners::personalWordsJoined() { return PersonalDictionary::joined(); }
QString LivePrefsOwners::voiceCommandsText() { return VoiceCommands::text(); }
void LivePrefsOwners::setVoiceCommandsText(const QString& text) { VoiceCommands::setText(text); }

qint64 LivePrefsOwners::dictationKey() { return currentHotkey().code; }
std::optional<qint64> LivePrefsOwners::commandKey() {
    const auto key = currentCommandHotkey();
    return key ? std::optional(key->code) : std::nullopt;
}
std::optional<qint64> LivePrefsOwners::polishKey() {
    const auto key = currentPolishHotkey();
    return key ? std::optional(key->code) : std::nullopt;
}

void LivePrefsOwners::setDictationKey(qint64 code) { setHotkey(code); }
void LivePrefsOwners::setCommandKey(qint64 code) {
    if (code == COMMAND_HOTKEY_OFF) disableCommandHotkey();
    else setCommandHotkey(code);
}

bool LivePrefsOwners::typingToolsAvailable() { return TypingFixLanguages::isAvailable(); }
bool LivePrefsOwners::layoutEnabled() { return LayoutSwitcher::shared().isEnabled(); }
SmartCleanupMode LivePrefsOwners::smartCleanupMode() { return currentSmartCleanupMode(); }
bool LivePrefsOwners::polishEnabled() { return isPolishEnabled(); }
bool LivePrefsOwners::quickActionsEnabled() { return QuickActionsMenuSection::isQuickActionsEnabled(); }
void LivePrefsOwners::setLayoutEnabled(bool on) { LayoutSwitcher::shared().setEnabled(on); }
void LivePrefsOwners::setPolishEnabled(bool on) { murmelo::setPolishEnabled(on); }
void LivePrefsOwners::setQuickActionsEnabled(bool on) { murmelo::setQuickActionsEnabled(on); }

bool LivePrefsOwners::autostartEnabled() { return Autostart::isEnabled(); }
bool LivePrefsOwners::quickActionsCloudEnabled() { return isQuickActionsCloudEnabled(); }
bool LivePrefsOwners::screenReplyAutoInsert() { return ScreenReplyAutoInsertPolicy::isEnabled(); }
QString LivePrefsOwners::recognitionLanguage() { return RecognitionLanguage::current(); }
QString LivePrefsOwners::defaultSignature() { return ReplyProfile::defaultSignature(); }

bool LivePrefsOwners::clipboardEnabled() { return ClipboardManager::shared().isEnabled(); }
std::vector<ClipItem> LivePrefsOwners::clipboardItems() { return ClipboardManager::shared().items(); }
void LivePrefsOwners::setClipboardOnChange(std::function<void()> callback) {
    // One observer for the settings window at a time: a new one replaces the last, none removes it.
    static std::optional<ClipboardManager::ObserverID> observer;
    if (observer) ClipboardManager::shared().removeChangeObserver(*observer);
    observer.reset();
    if (callback) observer = ClipboardManager::shared().addChangeObserver(std::move(callback));
}
bool LivePrefsOwners::dictationHistoryEnabled() { return isDictationHistoryEnabled(); }
QStringList LivePrefsOwners::dictationHistory() { return murmelo::dictationHistory(); }
void LivePrefsOwners::setClipboardEnabled(bool on) { ClipboardManager::shared().setEnabled(on); }
void LivePrefsOwners::toggleClipboardPin(const QString& id) { ClipboardManager::shared().togglePin(id); }
void LivePrefsOwners::deleteClipboardItem(const QString& id) { ClipboardManager::shared().deleteItem(id); }
void LivePrefsOwners::markClipboardItemUsed(const QString& id) { ClipboardManager::shared().markUsed(id); }
void LivePrefsOwners::clearUnpinnedClipboard() { ClipboardManager::shared().clearUnpinned(); }
void LivePrefsOwners::setDictationHistoryEnabled(bool on) { murmelo::setDictationHistoryEnabled(on); }
void LivePrefsOwners::clearDictationHistory() { HistoryMenus::clearHistory(); }
bool LivePrefsOwners::pasteTargetKnown() { return AppState::shared().frontAppBeforeMenu.has_value(); }
void LivePrefsOwners::pasteReturningFocus(const QString& text, const QString& source) {
    HistoryMenus::pasteReturningFocus(text, source);
}
void LivePrefsOwners::copyText(const QString& text) {
    Pasteboard& board = Pasteboard::general();
    // The entry is in the history already: this copy must not come back as a new capture.
    ClipboardManager::shared().writeInternally([&] {
        board.clearContents();
        PasteboardItem item;
        item.setData(Pasteboard::plainTextType, text.toUtf8());
        board.writeItems({item});
    });
}

PresenceStyle LivePrefsOwners::presenceStyle() { return PresenceStyles::chosen(); }
void LivePrefsOwners::setPresenceStyle(PresenceStyle style) { PresenceStyles::set(style); }
bool LivePrefsOwners::logUserText() { return Log::userTextEnabled(); }
bool LivePrefsOwners::buildPanelShown() { return BuildStamp::showsPanel(); }
QString LivePrefsOwners::appLanguage() { return AppLanguage::current(); }
bool LivePrefsOwners::selectAppLanguage(const QString& code) { return AppLanguage::select(code); }
void LivePrefsOwners::setAutostartEnabled(bool on) { Autostart::setEnabled(on); }
void LivePrefsOwners::setQuickActionsCloudEnabled(bool on) { murmelo::setQuickActionsCloudEnabled(on); }
void LivePrefsOwners::setScreenReplyAutoInsert(bool on) { ScreenReplyAutoInsertPolicy::setEnabled(on); }
void LivePrefsOwners::revealLog() {
    // A missing file or folder makes the request do nothing; the page shows no message.
    Workspace::shared().revealFile(Log::path(), Log::dir());
}
std::optional<QString> LivePrefsOwners::workBuildLine() {
    if (!BuildStamp::isWork()) return std::nullopt;
    return BuildStamp::line();
}
void LivePrefsOwners::refreshBuildPanel() { BuildPanelController::shared().refresh(); }

// The models the window lists and the selection are the model shelf's, which tests replace.
QString LivePrefsOwners::selectedModelID() { return ModelShelf::shared().selectedID(); }
QList<PrefsOwners::Model> LivePrefsOwners::models() {
    QList<Model> out;
    for (const ModelChoice& m : ModelShelf::shared().catalog()) out.append({m.id, m.shortTitle});
    return out;
}
bool LivePrefsOwners::isDownloaded(const QString& modelID) {
    const auto model = ModelShelf::shared().model(modelID);
    return model && ModelShelf::shared().isDownloaded(*model);
}
QString LivePrefsOwners::humanBytes(qint64 bytes) { return murmelo::humanBytes(bytes); }

void LivePrefsOwners::activateStatistics() { MonthlyStats::activate(); }

int LivePrefsOwners::meetingAudioDays() { return MeetingStore::audioDays(); }
// Shown on only when it can work: without a corrector installed there is nothing to polish with.
QString LivePrefsOwners::correctorMissingReason() { return CorrectorManager::shared().unavailableReason(); }
bool LivePrefsOwners::meetingPolishEnabled() { return MeetingPolish::isEnabled() && CorrectorManager::shared().canStart(); }
bool LivePrefsOwners::meetingGestureEnabled() { return MeetingHotkey::isEnabled(); }
void LivePrefsOwners::setMeetingGestureEnabled(bool on) { MeetingHotkey::setEnabled(on); }
bool LivePrefsOwners::meetingGestureSupported(qint64 dictationKey) { return MeetingHotkey::supportsDoublePress(dictationKey); }
void LivePrefsOwners::openMeetings() { MeetingsWindow::shared().showWindow(); }

PrefsOwners::StayAwakeState LivePrefsOwners::stayAwake() {
    return {StayAwake::isEnabled(), StayAwake::statusText(), StayAwake::hours(), StayAwake::batteryFloor(),
            StayAwake::status() == StayAwake::Status::orphan};
}
void LivePrefsOwners::setStayAwakeEnabled(bool on) { StayAwake::setEnabled(on); }
void LivePrefsOwners::holdIdleAssertion(bool on) { StayAwake::holdIdleAssertion(on); }
void LivePrefsOwners::armStayAwake(std::function<void(const StayAwake::ArmResult&)> completion) {
    StayAwake::arm(std::move(completion));
}
void LivePrefsOwners::releaseStayAwake() { StayAwake::release(); }
bool LivePrefsOwners::stayAwakeArmed() { return StayAwake::isArmed(); }
void LivePrefsOwners::setStayAwakeHours(int hours) { StayAwake::setHours(hours); }
void LivePrefsOwners::setStayAwakeFloor(int percent) { StayAwake::setBatteryFloor(percent); }
PrefsOwners::StayAwakeCheck LivePrefsOwners::stayAwakeCheck() {
    return {StayAwake::systemSleepDisabled(), StayAwake::guardIsAlive(), StayAwake::tokenExists()};
}
void LivePrefsOwners::forceReleaseStayAwake(std::function<void()> completion) {
    StayAwake::forceRelease([completion = std::move(completion)](const std::optional<QString>&) { completion(); });
}

}  // namespace murmelo

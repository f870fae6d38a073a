#include "shell/OnboardingLink.h"

#include "ai/QuickActionsController.h"
#include "base/Defaults.h"
#include "base/Unbuilt.h"
#include "dictation/DictationNeighbours.h"
#include "dictation/ModelCatalog.h"
#include "dictation/ServerManager.h"
#include "input/ClipboardManager.h"
#include "input/HotkeyDef.h"
#include "layout/LayoutSwitcher.h"
#include "meetings/MeetingHotkey.h"
#include "onboarding/MagicWindow.h"
#include "onboarding/OnboardingSeam.h"
#include "polish/PolishSettings.h"
#include "presence/PresenceSeam.h"
#include "settings/SettingsSeam.h"
#include "shell/SubsystemLinks.h"
#include "ui/AppState.h"
#include "vocabulary/CorrectorManager.h"

namespace murmelo {

namespace {
std::optional<qint64> codeOf(const std::optional<HotkeyDef>& key) {
    return key ? std::optional<qint64>(key->code) : std::nullopt;
}
}  // namespace

qint64 OnboardingLink::dictationKey() { return currentHotkey().code; }
std::optional<qint64> OnboardingLink::commandKey() { return codeOf(currentCommandHotkey()); }
std::optional<qint64> OnboardingLink::polishKey() { return codeOf(currentPolishHotkey()); }
void OnboardingLink::setHotkey(qint64 code) { murmelo::setHotkey(code); }
void OnboardingLink::setCommandHotkey(qint64 code) { murmelo::setCommandHotkey(code); }
void OnboardingLink::setPolishHotkey(qint64 code) { murmelo::setPolishHotkey(code); }
void OnboardingLink::disablePolishHotkey() { murmelo::disablePolishHotkey(); }
bool OnboardingLink::layoutEnabled() { return LayoutSwitcher::shared().isEnabled(); }
void OnboardingLink::setLayoutEnabled(bool on) { LayoutSwitcher::shared().setEnabled(on); }
bool OnboardingLink::typingFixLanguagesAvailable() { return LayoutSwitcher::typingFixLanguagesAvailable(); }
bool OnboardingLink::polishEnabled() { return isPolishEnabled(); }
void OnboardingLink::setPolishEnabled(bool on) { murmelo::setPolishEnabled(on); }
void OnboardingLink::setQuickActionsEnabled(bool on) { murmelo::setQuickActionsEnabled(on); }
bool OnboardingLink::meetingsEnabled() { return MeetingHotkey::isEnabled(); }
void OnboardingLink::setMeetingsEnabled(bool on) { MeetingHotkey::setEnabled(on); }
bool OnboardingLink::clipboardEnabled() { return ClipboardManager::shared().isEnabled(); }
void OnboardingLink::setClipboardEnabled(bool on) { ClipboardManager::shared().setEnabled(on); }
void OnboardingLink::setSelectedModelID(const QString& id) { setSelectedID(id); }

bool OnboardingLink::anyModelDownloaded() {
    for (const ModelChoice& model : MODELS())
        if (ServerManager::shared().isDownloaded(model)) return true;
    return false;
}

void OnboardingLink::buildWindow(const OnboardingActions& actions) {
    built_ = true;
    actions_ = actions;
}
void OnboardingLink::showWindow() {
    static const auto entry = unbuilt("onboardingWindowShow");
    entry();
    visible_ = true;
}
void OnboardingLink::closeWindow() {
    visible_ = false;
    applicationOnboarding().windowWillClose();
}

namespace {
MagicOnboarding& magicWelcome() {
    static GlMagicStages stages;
    static MagicOnboarding* presenter = new MagicOnboarding(stages);
    return *presenter;
}
}  // namespace

bool OnboardingLink::magicIsShowing() { return magicWelcome().isShowing(); }

bool OnboardingLink::showMagic(std::function<void()> onArrival, std::function<void(MagicCompletionReason)> onResult,
                               std::function<void()> completion) {
    const std::vector<ScreenInfo> screens = Screens::shared().screens();
    if (screens.empty()) return false;
    return magicWelcome().show(screens.front(), std::nullopt, std::move(onArrival), true, std::move(onResult),
                               std::move(completion));
}

void OnboardingLink::applyPresenceStyle() { PresenceSeam::shared().presenceStyleApply(); }
void OnboardingLink::hideDrop() { AppState::shared().drop().hide(); }
void OnboardingLink::beginMagicWelcome() { applicationQuickPanel().beginMagicWelcome(); }
void OnboardingLink::endMagicWelcome() { applicationQuickPanel().endMagicWelcome(); }
void OnboardingLink::showQuickPanel() { applicationQuickPanel().show(); }
void OnboardingLink::showDictationSettings() { SettingsSeam::shared().prefsWindowShow(QStringLiteral("dictation")); }

PermissionsOnboarding& applicationOnboarding() {
    static OnboardingLink link;
    static PermissionsOnboarding* onboarding = new PermissionsOnboarding(link, Defaults::shared());
    return *onboarding;
}

void linkOnboarding() {
    OnboardingSeam& seam = OnboardingSeam::shared();
    seam.onboardingShowPreview = [] { applicationOnboarding().showPreview(); };
    seam.onboardingShowAtLaunchIfNeeded = [] { applicationOnboarding().showAtLaunchIfNeeded(); };
    seam.onboardingIsManagingModelSetup = [] { return applicationOnboarding().isManagingModelSetup(); };
}

}  // namespace murmelo

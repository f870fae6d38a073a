#include "shell/OnboardingLink.h"

#include "ai/QuickActionsController.h"
#include "base/Defaults.h"
#include "dictation/DictationNeighbours.h"
#include "dictation/ModelCatalog.h"
#include "dictation/ModelSetupReport.h"
#include "dictation/ServerManager.h"
#include "input/ClipboardManager.h"
#include "input/HotkeyDef.h"
#include "layout/LayoutSwitcher.h"
#include "meetings/MeetingHotkey.h"
#include "onboarding/MagicRasterWindow.h"
#include "onboarding/OnboardingAccents.h"
#include "onboarding/MagicWindow.h"
#include "onboarding/OnboardingCorePages.h"
#include "onboarding/OnboardingModelStatus.h"
#include "onboarding/OnboardingSeam.h"
#include "onboarding/OnboardingWindow.h"
#include "polish/PolishSettings.h"
#include "presence/DropDrawing.h"
#include "presence/PresenceSeam.h"
#include "settings/model/SettingsSeam.h"
#include "shell/SubsystemLinks.h"
#include "ui/AppState.h"
#include "ui/FontEngines.h"
#include "platform/AudioInput.h"
#include "platform/Permissions.h"
#include "vocabulary/CorrectorManager.h"

#include <QCoreApplication>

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
void OnboardingLink::setLayoutEnabled(bool on) {
    LayoutSwitcher& switcher = LayoutSwitcher::shared();
    if (switcher.isStarted()) {
        switcher.setEnabled(on);
        return;
    }
    // The first launch's settings come before the event tap: the engine's own start, after the
    // tap, loads its models as on any start with the switcher on, so they do not hold the tap up.
    Defaults::shared().set(LayoutSwitcher::ENABLED_KEY, on);
}
bool OnboardingLink::typingFixLanguagesAvailable() { return LayoutSwitcher::typingFixLanguagesAvailable(); }
bool OnboardingLink::polishEnabled() { return isPolishEnabled(); }
QString OnboardingLink::correctorMissingReason() { return CorrectorManager::shared().unavailableReason(); }
void OnboardingLink::setPolishEnabled(bool on) { murmelo::setPolishEnabled(on); }
void OnboardingLink::setQuickActionsEnabled(bool on) { murmelo::setQuickActionsEnabled(on); }
bool OnboardingLink::meetingsEnabled() { return MeetingHotkey::isEnabled(); }
void OnboardingLink::setMeetingsEnabled(bool on) { MeetingHotkey::setEnabled(on); }
bool OnboardingLink::clipboardEnabled() { return ClipboardManager::shared().isEnabled(); }
void OnboardingLink::setClipboardEnabled(bool on) { ClipboardManager::shared().setEnabled(on); }
void OnboardingLink::setSelectedModelID(const QString& id) { setSelectedID(id); }

bool OnboardingLink::soundServerMissing() { return AudioInput::shared().soundServerMissing(); }

bool OnboardingLink::anyModelDownloaded() {
    for (const ModelChoice& model : MODELS())
        if (ServerManager::shared().isDownloaded(model)) return true;
    return false;
}

OnboardingLink::~OnboardingLink() {
    // The application's link outlives the application object at the end of the process: its
    // window then goes with the process.
    if (window_ && QCoreApplication::instance()) delete window_;
}

void OnboardingLink::buildWindow(const OnboardingActions& actions) {
    if (!controller_ || window_) return;
    OnboardingReadings readings{[this] { return microphoneGranted(); },
                                [this] { return accessibilityGranted(); },
                                [this] { return modelFailed(); },
                                [] { return FirstRunVoiceModel::shared().phase(); },
                                [this] { return permissions_.micDenied(); },
                                [this] { return typingFixLanguagesAvailable(); },
                                [] {
                                    const FirstRunVoiceModel& m = FirstRunVoiceModel::shared();
                                    return OnboardingReady::ModelLineInput{m.phase(), m.progress(), m.errorText(),
                                                                           m.attempt()};
                                }};
    OnboardingState& st = controller_->state();
    QPointer<PermissionsOnboarding> controller = controller_;
    window_ = new OnboardingWindow(st, std::move(readings), actions, [this, controller] {
        if (controller) controller->windowWillClose();
        // A closed introduction is built anew if it opens again: its pages, pictures and the
        // pixels of its window are given back now rather than kept for the process's life.
        if (window_) {
            // So are the blurred layers its pages drew with and the fonts it set its texts in,
            // which Qt would keep as long as the process lives.
            QObject::connect(window_, &QObject::destroyed, [] {
                releaseIntroductionPictures();
                FontEngines::release();
            });
            window_->deleteLater();
            window_ = nullptr;
        }
    });
    OnboardingView& view = window_->view();
    view.setModelStatus(new OnboardingModelStatus(FirstRunVoiceModel::shared(), st, actions));
    // The frame follows the permissions and the model as they change.
    QObject::connect(&permissions_, &PermissionsStatus::changed, &view, &OnboardingView::refresh);
    QObject::connect(&FirstRunVoiceModel::shared(), &FirstRunVoiceModel::changed, &view, &OnboardingView::modelChanged);
}
bool OnboardingLink::selectedModelUsable() { return murmelo::selectedModelUsable(); }

void OnboardingLink::showWindow() {
    if (window_) window_->present();
}
bool OnboardingLink::windowVisible() { return window_ && window_->isVisible(); }
bool OnboardingLink::windowIsKey() { return window_ && window_->isVisible() && window_->isActiveWindow(); }
// The window reports its closing to the controller itself, whoever closes it.
void OnboardingLink::closeWindow() {
    if (window_) window_->close();
}
void OnboardingLink::orderOutWindow() {
    if (window_) window_->hide();
}

namespace {
MagicOnboarding& magicWelcome() {
    // The scene is drawn the way the drop is: where OpenGL would be the processor's own
    // renderer, by the raster painter, and the GL stack never enters the program.
    static GlMagicStages gl;
    static RasterMagicStages raster;
    static MagicOnboarding* presenter =
        new MagicOnboarding(DropDrawing::chosen() == DropDrawing::Kind::raster ? static_cast<MagicStages&>(raster) : gl);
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
void OnboardingLink::showQuickPanel() { applicationQuickPanel().showUntilVisited(); }
void OnboardingLink::showDictationSettings() { SettingsSeam::shared().prefsWindowShow(QStringLiteral("dictation")); }

PermissionsOnboarding& applicationOnboarding() {
    static OnboardingLink link;
    static PermissionsOnboarding* onboarding = [] {
        auto* controller = new PermissionsOnboarding(link, Defaults::shared());
        link.serve(*controller);
        return controller;
    }();
    return *onboarding;
}

void linkOnboarding() {
    OnboardingSeam& seam = OnboardingSeam::shared();
    seam.onboardingPrepareLaunchCheck = [] { Permissions::shared().readMicrophoneAhead(); };
    seam.onboardingShowPreview = [] { applicationOnboarding().showPreview(); };
    seam.onboardingShowAtLaunchIfNeeded = [] {
        applicationOnboarding().showAtLaunchIfNeeded(PermissionsOnboarding::LaunchWindow::held);
    };
    seam.onboardingShowLaunchWindow = [] { applicationOnboarding().showLaunchWindow(); };
    seam.onboardingIsManagingModelSetup = [] { return applicationOnboarding().isManagingModelSetup(); };
}

}  // namespace murmelo

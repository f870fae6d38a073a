#include "onboarding/PermissionsOnboarding.h"

#include "base/Defaults.h"
#include "base/Log.h"

#include <QPointer>

namespace murmelo {

namespace {
QString flag(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

// A callback that does nothing once the controller is gone.
template <class... Args, class F>
std::function<void(Args...)> weakly(PermissionsOnboarding* owner, F body) {
    QPointer<PermissionsOnboarding> weak(owner);
    return [weak, body](Args... args) {
        if (weak) body(*weak, args...);
    };
}
}  // namespace

PermissionsOnboarding::PermissionsOnboarding(OnboardingNeighbours& neighbours, Defaults& defaults,
                                             OnboardingMagicExperiment* experiment, QObject* parent)
    : QObject(parent), n_(neighbours), defaults_(defaults), experiment_(experiment), state_(neighbours) {}

PermissionsOnboarding::~PermissionsOnboarding() { timer_.cancel(); }

OnboardingMagicExperiment& PermissionsOnboarding::experiment() {
    return experiment_ ? *experiment_ : OnboardingMagicExperiment::shared();
}

bool PermissionsOnboarding::isManagingModelSetup() { return n_.modelIsManagingSetup(); }

void PermissionsOnboarding::showAtLaunchIfNeeded(LaunchWindow window) {
    using namespace OnboardingContract;
    // A first launch stores some twenty settings: each on its own would be a synced write on
    // the main thread before the event tap.
    Defaults::OneWrite oneWrite(defaults_);
    n_.refreshPermissions();
    QPointer<PermissionsOnboarding> weak(this);
    n_.setModelUnattendedFailureHandler([weak] {
        if (!weak) return;
        // A visible window already shows the failure on its model status.
        if (weak->n_.windowExists() && weak->n_.windowVisible()) return;
        weak->n_.showDictationSettings();
    });

    bool legacyKeys = false;
    for (const QString& key : legacyPreferenceKeys()) {
        if (defaults_.contains(key)) {
            legacyKeys = true;
            break;
        }
    }
    const bool legacy = legacyKeys || n_.anyModelDownloaded();
    const bool mic = n_.microphoneGranted();
    const bool ax = n_.accessibilityGranted();
    // A microphone that cannot be read because no sound server runs was not refused: asking
    // for it at every start would open a window nobody can answer. The settings and the
    // microphone card say the server is missing.
    const bool micAllowed = mic || n_.soundServerMissing();
    const OnboardingLaunchDecision decision =
        launchDecision(defaults_.boolValue(completedKey), defaults_.boolValue(startedKey), legacy, micAllowed && ax,
                       defaults_.boolValue(shownKey));

    const bool fresh = !defaults_.boolValue(startedKey) && !defaults_.boolValue(completedKey) && !legacy;
    experiment().prepare(fresh, OnboardingMagicExperiment::isEnabled(), OnboardingMagicExperiment::isAllEnabled(),
                         decision == OnboardingLaunchDecision::full);

    logLine(QStringLiteral("онбординг: решение=") + toString(decision) + QStringLiteral(", микрофон=") + flag(mic) +
            QStringLiteral(", AX=") + flag(ax));

    switch (decision) {
    case OnboardingLaunchDecision::none:
        n_.modelBeginIfRequested();
        return;
    case OnboardingLaunchDecision::permissionsOnly:
        n_.modelBeginIfRequested();
        fullFirstRun_ = false;
        activeFlow_ = true;
        state_.setPermissionsOnly(true);
        state_.setStep(OnboardingStep::permissions);
        state_.refreshSettings();
        break;
    case OnboardingLaunchDecision::full:
        defaults_.set(completedKey, false);
        fullFirstRun_ = true;
        activeFlow_ = true;
        state_.setPermissionsOnly(false);
        if (needsInitialSettings(defaults_.boolValue(startedKey), legacy)) writeInitialSettings();
        applyPresenceDefaults(defaults_);
        defaults_.set(startedKey, true);
        state_.setStep(OnboardingStep::voice);
        state_.refreshSettings();
        n_.modelRequestPreparation(legacy);
        break;
    }
    launchWindowHeld_ = true;
    if (window == LaunchWindow::now) showLaunchWindow();
}

void PermissionsOnboarding::showLaunchWindow() {
    if (launchWindowHeld_) showWindow();
}

void PermissionsOnboarding::writeInitialSettings() {
    defaults_.set(OnboardingContract::startedKey, true);
    n_.setSelectedModelID(QStringLiteral("q5"));
    n_.setHotkey(54);
    n_.setCommandHotkey(61);
    n_.setPolishHotkey(60);
    n_.setLayoutEnabled(n_.typingFixLanguagesAvailable());
    n_.setPolishEnabled(false);
    n_.setQuickActionsEnabled(true);
    n_.setMeetingsEnabled(false);
    n_.setClipboardEnabled(false);
}

void PermissionsOnboarding::show() {
    if (n_.magicIsShowing()) return;
    n_.refreshPermissions();
    activeFlow_ = true;
    state_.setPermissionsOnly(false);
    state_.setStep(OnboardingStep::voice);
    state_.refreshSettings();
    showWindow();
}

void PermissionsOnboarding::showPreview() {
    previewing_ = true;
    fullFirstRun_ = false;
    n_.modelUseExistingSelectionIfReady();
    show();
}

void PermissionsOnboarding::resume() {
    if (n_.magicIsShowing()) return;
    if (!activeFlow_) {
        show();
        return;
    }
    n_.refreshPermissions();
    state_.refreshSettings();
    showWindow();
}

void PermissionsOnboarding::showWindow() {
    launchWindowHeld_ = false;
    if (!n_.windowExists()) n_.buildWindow(makeActions());
    n_.showWindow();
    const bool visible = n_.windowVisible();
    logLine(QStringLiteral("onboarding: window visible=") + flag(visible) + QStringLiteral(", key=") +
            flag(n_.windowIsKey()) + QStringLiteral(", preview=") + flag(previewing_));
    if (visible && !state_.permissionsOnly() && !previewing_) defaults_.set(OnboardingContract::shownKey, true);
    schedulePoll();
}

void PermissionsOnboarding::schedulePoll() {
    timer_.cancel();
    QPointer<PermissionsOnboarding> weak(this);
    timer_ = MainQueue::shared().after(POLL_SECONDS, [weak] {
        if (!weak) return;
        weak->n_.refreshPermissions();
        weak->schedulePoll();
    });
}

OnboardingActions PermissionsOnboarding::makeActions() {
    using P = PermissionsOnboarding;
    return OnboardingActions{
        weakly<>(this, [](P& p) { p.next(); }),
        weakly<>(this, [](P& p) { p.back(); }),
        weakly<qint64>(this, [](P& p, qint64 code) { p.state_.selectDictationKey(code); }),
        weakly<qint64>(this, [](P& p, qint64 code) { p.state_.selectCommandKey(code); }),
        weakly<std::optional<qint64>>(this, [](P& p, std::optional<qint64> code) { p.state_.selectPolishKey(code); }),
        weakly<>(this,
                 [](P& p) {
                     if (!p.n_.typingFixLanguagesAvailable()) return;
                     p.n_.setLayoutEnabled(!p.n_.layoutEnabled());
                     p.state_.refreshSettings();
                 }),
        weakly<>(this,
                 [](P& p) {
                     // Without the local corrector polish is not switched on.
                     if (!p.n_.polishEnabled() && !p.n_.correctorMissingReason().isEmpty()) return;
                     p.n_.setPolishEnabled(!p.n_.polishEnabled());
                     p.state_.refreshSettings();
                 }),
        weakly<>(this,
                 [](P& p) {
                     p.n_.setMeetingsEnabled(!p.n_.meetingsEnabled());
                     p.state_.refreshSettings();
                 }),
        weakly<>(this,
                 [](P& p) {
                     p.n_.setClipboardEnabled(!p.n_.clipboardEnabled());
                     p.state_.refreshSettings();
                 }),
        weakly<>(this, [](P& p) { p.n_.requestMicrophone(); }),
        weakly<>(this, [](P& p) { p.n_.requestAccessibility(); }),
        weakly<>(this, [](P& p) { p.n_.modelRetry(); }),
        weakly<>(this, [](P& p) { p.state_.setStep(OnboardingStep::layout); }),
        weakly<>(this, [](P& p) { p.state_.setStep(OnboardingStep::polish); }),
        weakly<>(this,
                 [](P& p) {
                     logLine(QStringLiteral("onboarding: close button"));
                     p.n_.closeWindow();
                 }),
        weakly<>(this, [](P& p) { p.finishWithoutModel(); }),
    };
}

void PermissionsOnboarding::next() {
    const OnboardingStep step = state_.step();
    const bool finale = step == OnboardingStep::ready || step == OnboardingStep::layout || step == OnboardingStep::polish;
    if (finale && n_.modelFailed()) {
        n_.modelRetry();
        return;
    }
    switch (step) {
    case OnboardingStep::voice: state_.setStep(OnboardingStep::command); return;
    case OnboardingStep::command:
        if (state_.commandKey()) state_.setStep(OnboardingStep::selection);
        return;
    case OnboardingStep::selection: state_.setStep(OnboardingStep::permissions); return;
    case OnboardingStep::permissions:
        n_.refreshPermissions();
        if (n_.microphoneGranted() && n_.accessibilityGranted()) {
            if (state_.permissionsOnly())
                finish();
            else
                state_.setStep(OnboardingStep::ready);
        } else if (!n_.microphoneGranted()) {
            n_.requestMicrophone();
        } else {
            n_.requestAccessibility();
        }
        return;
    case OnboardingStep::ready:
    case OnboardingStep::layout:
    case OnboardingStep::polish:
        if (!activeFlow_ || n_.magicIsShowing()) return;
        if (previewing_) {
            beginMagic();
            return;
        }
        if (experiment().consumeFinale(fullFirstRun_ && !state_.permissionsOnly(),
                                       OnboardingMagicExperiment::isEnabled(),
                                       OnboardingMagicExperiment::isAllEnabled()))
            beginMagic();
        else
            finish();
        return;
    }
}

void PermissionsOnboarding::finishWithoutModel() {
    if (!activeFlow_ || n_.magicIsShowing()) return;
    // The requested flag stays: the next launch tries again, and the dictation page offers
    // the model meanwhile.
    logLine(QStringLiteral("онбординг: завершён без голосовой модели — она остаётся на странице «Диктовка»"));
    finish();
}

void PermissionsOnboarding::back() {
    switch (state_.step()) {
    case OnboardingStep::voice: return;
    case OnboardingStep::command: state_.setStep(OnboardingStep::voice); return;
    case OnboardingStep::selection: state_.setStep(OnboardingStep::command); return;
    case OnboardingStep::permissions:
        if (!state_.permissionsOnly()) state_.setStep(OnboardingStep::selection);
        return;
    case OnboardingStep::ready: state_.setStep(OnboardingStep::permissions); return;
    case OnboardingStep::layout:
    case OnboardingStep::polish: state_.setStep(OnboardingStep::ready); return;
    }
}

void PermissionsOnboarding::recordOutcome(OnboardingMagicExperiment::Outcome outcome) {
    if (!previewing_) experiment().finish(outcome);
}

void PermissionsOnboarding::beginMagic() {
    if (!activeFlow_ || n_.magicIsShowing()) return;
    if (!n_.hasScreen()) {
        recordOutcome(OnboardingMagicExperiment::Outcome::renderFailed);
        finish();
        return;
    }
    n_.beginMagicWelcome();
    timer_.cancel();
    n_.orderOutWindow();
    magicPresenceRevealed_ = false;
    n_.hideDrop();

    using P = PermissionsOnboarding;
    const bool started = n_.showMagic(
        [weak = QPointer<P>(this), n = &n_] {
            // The indicator appears where the spell lands, whether or not the flow is still here.
            if (weak) weak->magicPresenceRevealed_ = true;
            n->applyPresenceStyle();
        },
        weakly<MagicCompletionReason>(this,
                                      [](P& p, MagicCompletionReason reason) {
                                          using O = OnboardingMagicExperiment::Outcome;
                                          switch (reason) {
                                          case MagicCompletionReason::completed: p.recordOutcome(O::magicCompleted); break;
                                          case MagicCompletionReason::skipped: p.recordOutcome(O::skipped); break;
                                          case MagicCompletionReason::interrupted: p.recordOutcome(O::interrupted); break;
                                          case MagicCompletionReason::renderFailed: p.recordOutcome(O::renderFailed); break;
                                          }
                                      }),
        weakly<>(this, [](P& p) { p.finish(); }));
    if (!started) {
        recordOutcome(OnboardingMagicExperiment::Outcome::renderFailed);
        finish();
        return;
    }
    if (!previewing_) experiment().markMagicPresented();
}

void PermissionsOnboarding::finish() {
    logLine(QStringLiteral("онбординг: пройден") + (previewing_ ? QStringLiteral(" (просмотр)") : QString()));
    if (fullFirstRun_) experiment().finish(std::nullopt);
    if (!previewing_) defaults_.set(OnboardingContract::completedKey, true);
    previewing_ = false;
    fullFirstRun_ = false;
    activeFlow_ = false;
    if (n_.windowExists()) n_.closeWindow();
    if (!magicPresenceRevealed_) n_.applyPresenceStyle();
    n_.endMagicWelcome();
    magicPresenceRevealed_ = false;
}

void PermissionsOnboarding::windowWillClose() {
    timer_.cancel();
    if (!activeFlow_) return;
    QPointer<PermissionsOnboarding> weak(this);
    MainQueue::shared().post([weak] {
        if (!weak || !weak->activeFlow_ || weak->n_.magicIsShowing()) return;
        if (weak->n_.windowExists() && weak->n_.windowVisible()) return;
        weak->n_.showQuickPanel();
    });
}

bool PermissionsOnboarding::canResume() {
    return activeFlow_ && !n_.magicIsShowing() && !(n_.windowExists() && n_.windowVisible());
}

bool PermissionsOnboarding::deferVoiceInputUntilModelReady() {
    const bool firstRun = fullFirstRun_ && activeFlow_;
    if (firstRun ? n_.modelReady() : n_.selectedModelUsable()) {
        noModelToldAt_.reset();
        return false;
    }
    logLine(firstRun ? QStringLiteral("голосовой ввод ещё готовится — раннее нажатие не начинает запись")
                     : QStringLiteral("нажатие проигнорировано: голосовой модели нет на диске"));
    // Showing the window over the welcome scene would end it as interrupted and have the
    // scene close the window again: the press is refused and the scene left alone.
    if (n_.magicIsShowing()) return true;
    // The window on screen points at its model status. Never raised over the user's
    // application: the key may be half of a chord meant for it (Ctrl+C with a Ctrl key).
    if (firstRun && n_.windowExists() && n_.windowVisible()) {
        state_.setModelAttention(true);
        QPointer<PermissionsOnboarding> weak(this);
        MainQueue::shared().after(ATTENTION_SECONDS, [weak] {
            if (weak) weak->state_.setModelAttention(false);
        });
        return true;
    }
    // Told beside the indicator by the quick panel's notice, which takes no focus and stays
    // until read; again only a minute later.
    const double now = Clock::shared().uptime();
    if (!noModelToldAt_ || now - *noModelToldAt_ >= NO_MODEL_RETELL_SECONDS) {
        noModelToldAt_ = now;
        logLine(QStringLiteral("голосовой модели нет — показываю это в панели"));
        n_.showQuickPanel();
    }
    return true;
}

}  // namespace murmelo

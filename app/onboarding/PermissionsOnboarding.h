#pragma once
#include "onboarding/MagicOnboarding.h"
#include "onboarding/OnboardingContract.h"
#include "onboarding/OnboardingMagicExperiment.h"
#include "onboarding/OnboardingState.h"
#include "platform/MainQueue.h"

#include <QObject>
#include <functional>
#include <optional>

namespace murmelo {

class Defaults;

// What the controller asks of the subsystems around it; the shell joins the real ones.
class OnboardingNeighbours : public OnboardingSettingsOwners {
public:
    // Permissions.
    virtual void refreshPermissions() = 0;
    virtual bool microphoneGranted() = 0;
    virtual bool accessibilityGranted() = 0;
    // The last microphone reading found no sound server at all: nothing the person could
    // grant, so the launch does not ask for a permission over it.
    virtual bool soundServerMissing() = 0;
    virtual void requestMicrophone() = 0;
    // Asks for accessibility trust with the system prompt and opens its settings pane.
    virtual void requestAccessibility() = 0;

    // The first voice model.
    virtual bool anyModelDownloaded() = 0;
    virtual bool modelReady() = 0;
    // The selected recognition model is on the disk and can be run.
    virtual bool selectedModelUsable() = 0;
    virtual bool modelFailed() = 0;
    virtual void modelBeginIfRequested() = 0;
    virtual void modelRequestPreparation(bool preservingExistingSelection) = 0;
    virtual void modelUseExistingSelectionIfReady() = 0;
    virtual void modelRetry() = 0;
    virtual void setModelUnattendedFailureHandler(std::function<void()> handler) = 0;
    virtual bool modelIsManagingSetup() = 0;

    // The onboarding window, built once with the actions and reused.
    virtual bool windowExists() = 0;
    virtual void buildWindow(const OnboardingActions& actions) = 0;
    // Moves it to the active desktop, raises and activates it.
    virtual void showWindow() = 0;
    virtual bool windowVisible() = 0;
    virtual bool windowIsKey() = 0;
    // Closes it; the window reports that through the controller's windowWillClose().
    virtual void closeWindow() = 0;
    virtual void orderOutWindow() = 0;
    // A screen for the welcome scene: the window's, else the main one.
    virtual bool hasScreen() = 0;

    // The welcome scene. show() answers false when it refuses to start.
    virtual bool magicIsShowing() = 0;
    virtual bool showMagic(std::function<void()> onArrival, std::function<void(MagicCompletionReason)> onResult,
                           std::function<void()> completion) = 0;

    // Presence, the quick panel and the settings window.
    virtual void applyPresenceStyle() = 0;
    virtual void hideDrop() = 0;
    virtual void beginMagicWelcome() = 0;
    virtual void endMagicWelcome() = 0;
    virtual void showQuickPanel() = 0;
    virtual void showDictationSettings() = 0;
};

// The one owner of the first-run onboarding: the launch decision, the flow, its window and
// the answers to dictation start and the quick panel. Main thread; every callback it hands
// out holds it weakly.
class PermissionsOnboarding : public QObject {
    Q_OBJECT
public:
    // experiment: null for the shared one.
    explicit PermissionsOnboarding(OnboardingNeighbours& neighbours, Defaults& defaults,
                                   OnboardingMagicExperiment* experiment = nullptr, QObject* parent = nullptr);
    ~PermissionsOnboarding() override;

    // Whether the launch's window shows at once, or waits for showLaunchWindow(): the start
    // puts the event tap up between the two, so keys typed while the window is built are not lost.
    enum class LaunchWindow { now, held };
    // The settings the decision writes reach the file in one write.
    void showAtLaunchIfNeeded(LaunchWindow window = LaunchWindow::now);
    // Shows the window a held launch decision asked for; nothing otherwise, or a second time.
    void showLaunchWindow();
    void showPreview();
    void show();
    void resume();
    bool canResume();
    bool isManagingModelSetup();
    // True refuses a dictation press: a full first run whose model is not ready yet.
    bool deferVoiceInputUntilModelReady();
    // Ends the introduction while the model's download has failed; the model is left to the
    // settings.
    void finishWithoutModel();
    void windowWillClose();

    OnboardingState& state() { return state_; }
    // The window's callbacks, each holding this controller weakly.
    OnboardingActions makeActions();
    bool activeFlow() const { return activeFlow_; }
    bool fullFirstRun() const { return fullFirstRun_; }
    bool previewing() const { return previewing_; }
    bool pollRunning() const { return timer_.isPending(); }

    static constexpr double ATTENTION_SECONDS = 1.15;
    static constexpr double POLL_SECONDS = 1.0;
    static constexpr double NO_MODEL_RETELL_SECONDS = 60;

private:
    void showWindow();
    void schedulePoll();
    void next();
    void back();
    void finish();
    void beginMagic();
    void writeInitialSettings();
    void recordOutcome(OnboardingMagicExperiment::Outcome outcome);
    OnboardingMagicExperiment& experiment();

    OnboardingNeighbours& n_;
    Defaults& defaults_;
    OnboardingMagicExperiment* experiment_;
    OnboardingState state_;
    TimerHandle timer_;
    bool fullFirstRun_ = false;
    bool activeFlow_ = false;
    bool magicPresenceRevealed_ = false;
    bool previewing_ = false;
    bool launchWindowHeld_ = false;
    // When a press without a model was last answered; the presses within a minute of it stay
    // quiet (the key may be half of a chord meant for the application).
    std::optional<double> noModelToldAt_;
};

}  // namespace murmelo

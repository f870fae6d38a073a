#pragma once
#include "onboarding/FirstRunVoiceModel.h"
#include "onboarding/PermissionsOnboarding.h"

#include <QPointer>
#include "onboarding/PermissionsStatus.h"

namespace murmelo {

class OnboardingWindow;

// Onboarding's neighbours in the running program: the settings through their owners, the
// drop and presence style, the quick panel, dictation's model catalog, the permissions and
// the first voice model (the installed one, else the program's), and the onboarding window,
// built once and reused. The welcome scene plays on the first screen.
class OnboardingLink final : public OnboardingNeighbours {
public:
    OnboardingLink() = default;
    ~OnboardingLink() override;
    OnboardingLink(const OnboardingLink&) = delete;
    OnboardingLink& operator=(const OnboardingLink&) = delete;

    // The controller whose flow the window shows and to which it reports its closing; until
    // one is named no window is built.
    void serve(PermissionsOnboarding& controller) { controller_ = &controller; }

    qint64 dictationKey() override;
    std::optional<qint64> commandKey() override;
    std::optional<qint64> polishKey() override;
    void setHotkey(qint64 code) override;
    void setCommandHotkey(qint64 code) override;
    void setPolishHotkey(qint64 code) override;
    void disablePolishHotkey() override;
    bool layoutEnabled() override;
    void setLayoutEnabled(bool on) override;
    bool typingFixLanguagesAvailable() override;
    QString correctorMissingReason() override;
    bool polishEnabled() override;
    void setPolishEnabled(bool on) override;
    void setQuickActionsEnabled(bool on) override;
    bool meetingsEnabled() override;
    void setMeetingsEnabled(bool on) override;
    bool clipboardEnabled() override;
    void setClipboardEnabled(bool on) override;
    void setSelectedModelID(const QString& id) override;

    void refreshPermissions() override { permissions_.refresh(); }
    bool microphoneGranted() override { return permissions_.micGranted(); }
    bool accessibilityGranted() override { return permissions_.axGranted(); }
    bool soundServerMissing() override;
    void requestMicrophone() override { permissions_.requestMic(); }
    void requestAccessibility() override { permissions_.requestAccessibility(); }

    bool anyModelDownloaded() override;
    bool modelReady() override { return FirstRunVoiceModel::shared().isReady(); }
    bool selectedModelUsable() override;
    bool modelFailed() override { return FirstRunVoiceModel::shared().phase() == VoiceModelPreparationPhase::failed; }
    void modelBeginIfRequested() override { FirstRunVoiceModel::shared().beginIfRequested(); }
    void modelRequestPreparation(bool preservingExistingSelection) override {
        FirstRunVoiceModel::shared().requestPreparation(preservingExistingSelection);
    }
    void modelUseExistingSelectionIfReady() override { FirstRunVoiceModel::shared().useExistingSelectionIfReady(); }
    void modelRetry() override { FirstRunVoiceModel::shared().retry(); }
    void setModelUnattendedFailureHandler(std::function<void()> handler) override {
        FirstRunVoiceModel::shared().onUnattendedFailure = std::move(handler);
    }
    bool modelIsManagingSetup() override { return FirstRunVoiceModel::shared().isManagingModelSetup(); }

    // The status the permissions page shows.
    PermissionsStatus& permissions() { return permissions_; }

    bool windowExists() override { return window_ != nullptr; }
    void buildWindow(const OnboardingActions& actions) override;
    void showWindow() override;
    bool windowVisible() override;
    bool windowIsKey() override;
    void closeWindow() override;
    void orderOutWindow() override;
    bool hasScreen() override { return true; }

    bool magicIsShowing() override;
    bool showMagic(std::function<void()>, std::function<void(MagicCompletionReason)>, std::function<void()>) override;

    void applyPresenceStyle() override;
    void hideDrop() override;
    void beginMagicWelcome() override;
    void endMagicWelcome() override;
    void showQuickPanel() override;
    void showDictationSettings() override;

    OnboardingWindow* window() const { return window_; }

private:
    PermissionsStatus permissions_;
    QPointer<PermissionsOnboarding> controller_;
    OnboardingWindow* window_ = nullptr;
};

// The application's onboarding controller, made on first use with the live neighbours.
PermissionsOnboarding& applicationOnboarding();

// Fills start-up's onboarding entries, dictation's early-press question and the quick
// panel's resume answer.
void linkOnboarding();

}  // namespace murmelo

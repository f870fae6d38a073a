#pragma once
#include "onboarding/PermissionsOnboarding.h"

namespace murmelo {

class OnboardingWindow;

// Onboarding's neighbours in the running program: the settings through their owners, the
// drop and presence style, the quick panel, dictation's model catalog. The permission
// requests, the first model's download and the welcome scene are not built yet: those entries
// say so in the log. The onboarding window is the real one, built once and reused.
class OnboardingLink final : public OnboardingNeighbours {
public:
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
    bool polishEnabled() override;
    void setPolishEnabled(bool on) override;
    void setQuickActionsEnabled(bool on) override;
    bool meetingsEnabled() override;
    void setMeetingsEnabled(bool on) override;
    bool clipboardEnabled() override;
    void setClipboardEnabled(bool on) override;
    void setSelectedModelID(const QString& id) override;

    void refreshPermissions() override {}
    bool microphoneGranted() override { return false; }
    bool accessibilityGranted() override;
    void requestMicrophone() override;
    void requestAccessibility() override;

    bool anyModelDownloaded() override;
    bool modelReady() override;
    bool modelFailed() override { return false; }
    void modelBeginIfRequested() override;
    void modelRequestPreparation(bool preservingExistingSelection) override;
    void modelUseExistingSelectionIfReady() override {}
    void modelRetry() override;
    void setModelUnattendedFailureHandler(std::function<void()>) override {}
    bool modelIsManagingSetup() override { return false; }

    bool windowExists() override { return window_ != nullptr; }
    void buildWindow(const OnboardingActions& actions) override;
    void showWindow() override;
    bool windowVisible() override;
    bool windowIsKey() override;
    void closeWindow() override;
    void orderOutWindow() override;
    bool hasScreen() override { return true; }

    bool magicIsShowing() override { return false; }
    bool showMagic(std::function<void()>, std::function<void(MagicCompletionReason)>, std::function<void()>) override;

    void applyPresenceStyle() override;
    void hideDrop() override;
    void beginMagicWelcome() override;
    void endMagicWelcome() override;
    void showQuickPanel() override;
    void showDictationSettings() override;

    OnboardingWindow* window() const { return window_; }

private:
    // Lives for the life of the process, as the controller does.
    OnboardingWindow* window_ = nullptr;
};

// The application's onboarding controller, made on first use with the live neighbours.
PermissionsOnboarding& applicationOnboarding();

// Fills start-up's onboarding entries, dictation's early-press question and the quick
// panel's resume answer.
void linkOnboarding();

}  // namespace murmelo

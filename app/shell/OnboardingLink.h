#pragma once
#include "onboarding/PermissionsOnboarding.h"

namespace murmelo {

// Onboarding's neighbours in the running program: the settings through their owners, the
// drop and presence style, the quick panel, dictation's model catalog. The permission
// requests, the first model's download, the onboarding window and the welcome scene are not
// built yet: those entries say so in the log, and the window is a stand-in
// that only remembers whether it is shown. The welcome scene plays on the first screen.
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

    bool windowExists() override { return built_; }
    void buildWindow(const OnboardingActions& actions) override;
    void showWindow() override;
    bool windowVisible() override { return visible_; }
    bool windowIsKey() override { return visible_; }
    void closeWindow() override;
    void orderOutWindow() override { visible_ = false; }
    bool hasScreen() override { return true; }

    bool magicIsShowing() override;
    bool showMagic(std::function<void()>, std::function<void(MagicCompletionReason)>, std::function<void()>) override;

    void applyPresenceStyle() override;
    void hideDrop() override;
    void beginMagicWelcome() override;
    void endMagicWelcome() override;
    void showQuickPanel() override;
    void showDictationSettings() override;

private:
    bool built_ = false;
    bool visible_ = false;
    OnboardingActions actions_;
};

// The application's onboarding controller, made on first use with the live neighbours.
PermissionsOnboarding& applicationOnboarding();

// Fills start-up's onboarding entries, dictation's early-press question and the quick
// panel's resume answer.
void linkOnboarding();

}  // namespace murmelo

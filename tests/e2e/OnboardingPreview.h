#pragma once
// The introduction as the program joins it, shown as a preview (no first-run marker, no
// initial settings) over a settings file of its own, so that a test can read what a fresh
// start would.
#include "base/Defaults.h"
#include "onboarding/FirstRunVoiceModel.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/OnboardingWindow.h"
#include "onboarding/PermissionsOnboarding.h"
#include "platform/Folders.h"
#include "platform/Service.h"
#include "shell/OnboardingLink.h"
#include "sim/SimPermissions.h"

#include <memory>

namespace murmelo::e2e {

class OnboardingPreview {
public:
    explicit OnboardingPreview(const QString& folder)
        : settingsFile(Folders::join(folder, QStringLiteral("settings.json"))), stored(settingsFile) {}
    ~OnboardingPreview() { onboarding.reset(); }

    // Opens the window on the controller's own actions.
    void show() {
        onboarding = std::make_unique<PermissionsOnboarding>(link, stored);
        link.serve(*onboarding);
        onboarding->showPreview();
    }
    // The page of a step, as the window shows it; none when it is another page.
    template <class Page>
    Page* page(OnboardingStep step) {
        onboarding->state().setStep(step);
        return link.window() ? dynamic_cast<Page*>(link.window()->view().page()) : nullptr;
    }
    // What a fresh start reads: `Defaults(settingsFile)`.
    const QString settingsFile;
    Defaults stored;
    ScopedService<Defaults> storedScope{stored};
    // The first model of this test, not the process's, which would outlive this settings file.
    FirstRunVoiceModel model{stored};
    ScopedService<FirstRunVoiceModel> modelScope{model};
    sim::SimPermissions system;
    ScopedService<Permissions> permissionsScope{static_cast<Permissions&>(system)};
    OnboardingLink link;
    std::unique_ptr<PermissionsOnboarding> onboarding;
};

}  // namespace murmelo::e2e

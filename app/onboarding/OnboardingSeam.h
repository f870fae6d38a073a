#pragma once
#include "base/Unbuilt.h"
#include "platform/Service.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace murmelo {

// What start-up, the one-shot modes and shutdown need of onboarding. Until that subsystem
// is built each entry does nothing or answers its empty value; its library fills them.
struct OnboardingSeam {
    static OnboardingSeam& shared() { return sharedService<OnboardingSeam>(); }
    // Starts what the launch check will read (the microphone's status) off the main thread.
    std::function<void()> onboardingPrepareLaunchCheck = unbuilt("onboardingPrepareLaunchCheck");
    std::function<void()> onboardingShowPreview = unbuilt("onboardingShowPreview");
    // The launch decision and its settings; a window it asks for waits for the next entry.
    std::function<void()> onboardingShowAtLaunchIfNeeded = unbuilt("onboardingShowAtLaunchIfNeeded");
    // Shows that window, once the event tap is up.
    std::function<void()> onboardingShowLaunchWindow = unbuilt("onboardingShowLaunchWindow");
    std::function<bool()> onboardingIsManagingModelSetup = [] { return false; };
};

}  // namespace murmelo

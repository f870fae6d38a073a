#include "onboarding/OnboardingState.h"

namespace murmelo {

namespace OnboardingSteps {
std::optional<OnboardingStep> fromRaw(qint64 raw) {
    if (raw < 0 || raw > 6) return std::nullopt;
    return static_cast<OnboardingStep>(raw);
}
std::optional<int> coreIndex(OnboardingStep step) {
    const int raw = static_cast<int>(step);
    if (raw > static_cast<int>(OnboardingStep::ready)) return std::nullopt;
    return raw;
}
}  // namespace OnboardingSteps

OnboardingState::OnboardingState(OnboardingSettingsOwners& owners, QObject* parent)
    : QObject(parent), owners_(owners) {}

void OnboardingState::refreshHotkeys() {
    assign(dictationKey_, owners_.dictationKey());
    assign(commandKey_, owners_.commandKey());
    assign(polishKey_, owners_.polishKey());
}

void OnboardingState::refreshSettings() {
    refreshHotkeys();
    assign(layoutOn_, owners_.layoutEnabled());
    assign(polishMissing_, owners_.correctorMissingReason());
    assign(polishOn_, polishMissing_.isEmpty() && owners_.polishEnabled());
    assign(meetingsOn_, owners_.meetingsEnabled());
    assign(clipboardOn_, owners_.clipboardEnabled());
}

void OnboardingState::selectDictationKey(qint64 code) {
    owners_.setHotkey(code);
    refreshHotkeys();
}

void OnboardingState::selectCommandKey(qint64 code) {
    owners_.setCommandHotkey(code);
    refreshHotkeys();
}

void OnboardingState::selectPolishKey(std::optional<qint64> code) {
    if (code)
        owners_.setPolishHotkey(*code);
    else
        owners_.disablePolishHotkey();
    refreshHotkeys();
}

const OnboardingActions& OnboardingActions::noop() {
    static const OnboardingActions actions{
        [] {}, [] {}, [](qint64) {}, [](qint64) {}, [](std::optional<qint64>) {}, [] {}, [] {}, [] {},
        [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {},
    };
    return actions;
}

}  // namespace murmelo

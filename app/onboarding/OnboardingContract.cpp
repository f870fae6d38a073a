#include "onboarding/OnboardingContract.h"

#include "base/Defaults.h"

#include <QStringList>

namespace murmelo {

QString toString(OnboardingLaunchDecision decision) {
    switch (decision) {
    case OnboardingLaunchDecision::full: return QStringLiteral("full");
    case OnboardingLaunchDecision::permissionsOnly: return QStringLiteral("permissionsOnly");
    case OnboardingLaunchDecision::none: return QStringLiteral("none");
    }
    return {};
}

namespace OnboardingContract {

const QSet<QString>& legacyPreferenceKeys() {
    static const QSet<QString> keys{
        QStringLiteral("murmelo.hotkeyCode"),   QStringLiteral("murmelo.commandHotkeyCode"),
        QStringLiteral("murmelo.polishHotkeyCode"), QStringLiteral("selectedModelID"),
        QStringLiteral("layoutSwitchEnabled"),  QStringLiteral("polishEnabled"),
        QStringLiteral("quickActions.enabled"), QStringLiteral("meetingHotkey"),
        QStringLiteral("clipboardEnabled"),     QStringLiteral("keychain.accessRepaired.v1"),
    };
    return keys;
}

OnboardingLaunchDecision launchDecision(bool completed, bool started, bool /*hasLegacyState*/,
                                        bool requiredPermissionsGranted, bool shown) {
    // A completed flag alone counts as never onboarded.
    if (!completed || !(shown || started)) return OnboardingLaunchDecision::full;
    return requiredPermissionsGranted ? OnboardingLaunchDecision::none : OnboardingLaunchDecision::permissionsOnly;
}

bool needsInitialSettings(bool started, bool hasLegacyState) { return !started && !hasLegacyState; }

namespace {
// Only a stored text equal to one of the raw values counts; a number or another type is
// replaced like an unknown text.
void repair(Defaults& defaults, const QString& key, const QStringList& valid, const QString& fallback) {
    const auto stored = defaults.object(key);
    const bool ok = stored && stored->typeId() == QMetaType::QString && valid.contains(stored->toString());
    if (!ok) defaults.set(key, fallback);
}
}  // namespace

void applyPresenceDefaults(Defaults& defaults) {
    repair(defaults, QStringLiteral("orbStyle"), {QStringLiteral("light"), QStringLiteral("water")},
           QStringLiteral("light"));
    repair(defaults, QStringLiteral("presenceStyle"),
           {QStringLiteral("drop"), QStringLiteral("dropBottomLeft"), QStringLiteral("dropBottomRight"),
            QStringLiteral("barIcon")},
           QStringLiteral("drop"));
}

}  // namespace OnboardingContract
}  // namespace murmelo

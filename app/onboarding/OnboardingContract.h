#pragma once
#include <QSet>
#include <QString>

namespace murmelo {

class Defaults;

enum class OnboardingLaunchDecision { full, permissionsOnly, none };

// The case name, as the launch log line prints it.
QString toString(OnboardingLaunchDecision decision);

// What the first run stores about itself, and the pure decisions taken from it at launch.
namespace OnboardingContract {

inline const QString shownKey = QStringLiteral("onboarding.firstRun.shown.v1");
inline const QString startedKey = QStringLiteral("onboarding.firstRun.started.v1");
inline const QString completedKey = QStringLiteral("onboarding.firstRun.completed.v1");
inline const QString modelRequestedKey = QStringLiteral("onboarding.voiceModel.requested.v1");

// Keys whose presence (any value, any type) marks preferences of an earlier installation.
const QSet<QString>& legacyPreferenceKeys();

// The legacy state takes no part: an installation that never finished a flow sees it whole.
OnboardingLaunchDecision launchDecision(bool completed, bool started, bool hasLegacyState,
                                        bool requiredPermissionsGranted, bool shown);
bool needsInitialSettings(bool started, bool hasLegacyState);
// Replaces anything but the exact raw texts of the design ("orbStyle") and then of the
// placement ("presenceStyle"); valid values are never touched.
void applyPresenceDefaults(Defaults& defaults);

}  // namespace OnboardingContract
}  // namespace murmelo

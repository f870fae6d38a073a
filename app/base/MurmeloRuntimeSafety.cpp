#include "base/MurmeloRuntimeSafety.h"

#include <cstdlib>
#include <cstring>

namespace murmelo::MurmeloRuntimeSafety {

bool isQuickActionsSmokeMode(const QProcessEnvironment& environment) {
    const QString key = QString::fromLatin1(quickActionsSmokeEnvironmentKey);
    return environment.contains(key) && environment.value(key) == QStringLiteral("1");
}

// Asked on every key: one variable read in place, no copy of it or of the environment.
bool isQuickActionsSmokeMode() {
    const char* value = std::getenv(quickActionsSmokeEnvironmentKey);
    return value && std::strcmp(value, "1") == 0;
}

bool allowsGlobalInputMutation(bool quickActionsSmokeMode) { return !quickActionsSmokeMode; }

bool allowsClipboardSelectionFallback(bool quickActionsSmokeMode) { return !quickActionsSmokeMode; }

}  // namespace murmelo::MurmeloRuntimeSafety

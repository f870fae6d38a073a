#pragma once
#include "settings/model/Appearance.h"
#include "presence/PresenceStyle.h"

namespace murmelo {

// What the appearance page asks of the settings window.
class PrefsAppearanceActions {
public:
    virtual ~PrefsAppearanceActions() = default;
    virtual void pickAppearance(AppAppearance appearance) = 0;
    virtual void pickOrbStyle(AppOrbStyle style) = 0;
    virtual void pickPresence(PresenceStyle style) = 0;
};

}  // namespace murmelo

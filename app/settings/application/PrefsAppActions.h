#pragma once
#include <QString>
#include <optional>

namespace murmelo {

// What the application page asks of the settings window, its keep-awake card included.
class PrefsAppActions {
public:
    virtual ~PrefsAppActions() = default;
    virtual void pickAppLanguage(const QString& code) = 0;
    virtual void toggleAutostart() = 0;
    virtual void toggleLogUserText() = 0;
    virtual void revealLog() = 0;
    virtual void toggleBuildPanel() = 0;
    // The build line shown beside the build panel switch; none unless a work build.
    virtual std::optional<QString> workBuildLine() = 0;
    virtual void toggleStayAwake() = 0;
    virtual void pickStayAwakeHold(int hours) = 0;
    virtual void pickStayAwakeFloor(int percent) = 0;
    virtual void stayAwakeRefreshTapped() = 0;
    virtual void stayAwakeKeep() = 0;
    virtual void stayAwakeFix() = 0;
};

}  // namespace murmelo

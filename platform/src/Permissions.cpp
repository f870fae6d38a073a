#include "platform/Permissions.h"

#include "platform/Service.h"

namespace murmelo {
namespace {

// Before a backend is installed nothing is granted and nothing can be opened.
class NoPermissions : public Permissions {
public:
    MicrophoneAuthorization microphoneAuthorization() override { return MicrophoneAuthorization::denied; }
    void requestMicrophoneAccess(std::function<void(bool)> answer) override { answer(false); }
    // The answer is fixed: nothing to read.
    void readMicrophoneAhead() override {}
    bool accessibilityTrusted() override { return false; }
    bool requestAccessibilityTrust() override { return false; }
    bool canOpenSettingsPane(PermissionPane) override { return false; }
    bool openSettingsPane(PermissionPane) override { return false; }
};

}  // namespace

Permissions& Permissions::shared() {
    if (auto* p = installedService<Permissions>()) return *p;
    static NoPermissions none;
    return none;
}

void Permissions::install(Permissions* permissions) { installService<Permissions>(permissions); }

std::optional<QStringList> settingsPaneCommand(PermissionPane pane, const QString& currentDesktop,
                                               const std::function<QString(const QString&)>& findProgram) {
    // GNOME's control centre refuses to run outside a GNOME session; Ubuntu names its
    // session "ubuntu:GNOME", Budgie, Cinnamon and others bring their own panels.
    const QStringList desktops = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (!desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive)) return std::nullopt;
    const QString program = findProgram(QStringLiteral("gnome-control-center"));
    if (program.isEmpty()) return std::nullopt;
    switch (pane) {
    case PermissionPane::microphone: return QStringList{program, QStringLiteral("sound")};
    case PermissionPane::accessibility: return QStringList{program, QStringLiteral("universal-access")};
    }
    return std::nullopt;
}

}  // namespace murmelo

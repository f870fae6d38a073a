#include "onboarding/PermissionsStatus.h"

#include "base/Localization.h"
#include "base/Log.h"
#include "platform/MainQueue.h"

#include <QPointer>

namespace murmelo {

void PermissionsStatus::refresh() {
    Permissions& system = Permissions::shared();
    const MicrophoneAuthorization mic = system.microphoneAuthorization();
    micGranted_ = mic == MicrophoneAuthorization::authorized;
    micDenied_ = mic == MicrophoneAuthorization::denied || mic == MicrophoneAuthorization::restricted;
    axGranted_ = system.accessibilityTrusted();
    emit changed();
}

void PermissionsStatus::requestMic() {
    // Decided on the status read now: what was read a second ago may be out of date.
    const MicrophoneAuthorization mic = Permissions::shared().microphoneAuthorization();
    if (mic != MicrophoneAuthorization::notDetermined) {
        if (mic == MicrophoneAuthorization::authorized)
            refresh();
        else
            openPrivacyPane(PermissionPane::microphone);
        return;
    }
    QPointer<PermissionsStatus> weak(this);
    Permissions::shared().requestMicrophoneAccess([weak](bool granted) {
        logLine(QStringLiteral("доступ к микрофону: ") + (granted ? QStringLiteral("true") : QStringLiteral("false")));
        MainQueue::shared().post([weak] {
            if (weak) weak->refresh();
        });
    });
}

void PermissionsStatus::requestAccessibility() {
    // Where the request itself grants trust (a Linux session switch), there is nothing to
    // open afterwards.
    if (!Permissions::shared().requestAccessibilityTrust()) openPrivacyPane(PermissionPane::accessibility);
    refresh();
}

void PermissionsStatus::openPrivacyPane(PermissionPane pane) { Permissions::shared().openSettingsPane(pane); }

bool PermissionsStatus::canOpenPane(PermissionPane pane) { return Permissions::shared().canOpenSettingsPane(pane); }

QString PermissionsStatus::paneInstruction(PermissionPane pane) {
    switch (pane) {
    case PermissionPane::microphone:
        return L(QStringLiteral("onboard.mic.instruction"),
                 QStringLiteral("Откройте настройки звука и выберите микрофон по умолчанию: Ondrix записывает с него."));
    case PermissionPane::accessibility:
        return L(QStringLiteral("onboard.ax.instruction"),
                 QStringLiteral("Включите вспомогательные технологии в настройках специальных возможностей: через них "
                                "Ondrix вставляет текст."));
    }
    return {};
}

}  // namespace murmelo

#include "linux/LinuxPermissions.h"

#include "platform/AudioInput.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>

namespace murmelo::linuxdesktop {

namespace {
constexpr int DBUS_TIMEOUT_MS = 2000;

std::optional<QStringList> paneCommand(PermissionPane pane) {
    return settingsPaneCommand(pane, qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                               [](const QString& name) { return QStandardPaths::findExecutable(name); });
}
}  // namespace

LinuxPermissions::LinuxPermissions(std::function<bool()> trusted) : trusted_(std::move(trusted)) {}

MicrophoneAuthorization LinuxPermissions::microphoneAuthorization() {
    // Once the sound server has let us record, that is the grant: onboarding asks every
    // second while its window is up, and a stream opened that often would keep the desktop's
    // microphone indicator lit. A later failure shows at dictation, not as a permission.
    if (recorded_) return MicrophoneAuthorization::authorized;
    // Opening a stream is the one answer the sound server gives; it is closed at once.
    auto capture = AudioInput::shared().makeCapture(16000, nullptr);
    if (!capture || !capture->start([](const qint16*, size_t) {})) return MicrophoneAuthorization::denied;
    capture->stop();
    recorded_ = true;
    return MicrophoneAuthorization::authorized;
}

void LinuxPermissions::requestMicrophoneAccess(std::function<void(bool)> answer) {
    answer(microphoneAuthorization() == MicrophoneAuthorization::authorized);
}

bool LinuxPermissions::accessibilityTrusted() { return trusted_ && trusted_(); }

bool LinuxPermissions::requestAccessibilityTrust() {
    if (accessibilityTrusted()) return true;
    // The same switch a desktop's "assistive technologies" setting turns.
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
    QDBusConnection::sessionBus().call(set, QDBus::Block, DBUS_TIMEOUT_MS);
    return accessibilityTrusted();
}

bool LinuxPermissions::canOpenSettingsPane(PermissionPane pane) { return paneCommand(pane).has_value(); }

bool LinuxPermissions::openSettingsPane(PermissionPane pane) {
    const auto command = paneCommand(pane);
    if (!command) return false;
    return QProcess::startDetached(command->first(), command->mid(1));
}

}  // namespace murmelo::linuxdesktop

#include "linux/LinuxPermissions.h"

#include "platform/AudioInput.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>

#include <pthread.h>
#include <system_error>

namespace murmelo::linuxdesktop {

namespace {
constexpr int DBUS_TIMEOUT_MS = 2000;

// Opening a stream is the one answer the sound server gives; it is closed at once.
MicrophoneAuthorization openAndClose() {
    auto capture = AudioInput::shared().makeCapture(16000, nullptr);
    if (!capture || !capture->start([](const qint16*, size_t) {})) return MicrophoneAuthorization::denied;
    capture->stop();
    return MicrophoneAuthorization::authorized;
}

std::optional<QStringList> paneCommand(PermissionPane pane) {
    return settingsPaneCommand(pane, qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                               [](const QString& name) { return QStandardPaths::findExecutable(name); });
}
}  // namespace

LinuxPermissions::LinuxPermissions(std::function<bool()> trusted) : trusted_(std::move(trusted)) {}

LinuxPermissions::~LinuxPermissions() {
    if (ahead_.joinable()) ahead_.join();
}

MicrophoneAuthorization LinuxPermissions::microphoneAuthorization() {
    // Once the sound server has let us record, that is the grant: onboarding asks every
    // second while its window is up, and a stream opened that often would keep the desktop's
    // microphone indicator lit. A later failure shows at dictation, not as a permission.
    if (recorded_) return MicrophoneAuthorization::authorized;
    MicrophoneAuthorization answer = MicrophoneAuthorization::denied;
    if (ahead_.joinable()) {
        // The reading ahead answers this question, once: a later one asks the server again.
        ahead_.join();
        answer = aheadAnswer_.value_or(MicrophoneAuthorization::denied);
        aheadAnswer_.reset();
    } else {
        answer = openAndClose();
    }
    if (answer == MicrophoneAuthorization::authorized) recorded_ = true;
    return answer;
}

void LinuxPermissions::readMicrophoneAhead() {
    if (recorded_ || ahead_.joinable()) return;
    try {
        ahead_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "mic-ahead");
            aheadAnswer_ = openAndClose();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the question opens the stream itself, as it would unasked.
    }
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

#include "linux/LinuxPermissions.h"

#include "ScopedEnv.h"
#include "linux/AtspiAccessibility.h"
#include "linux/PulseAudioInput.h"
#include "platform/QtMainQueue.h"
#include "platform/Service.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace murmelo;
using namespace murmelo::linuxdesktop;

TEST(SettingsPaneCommand, OnlyAGnomeSessionWithItsControlCentreOpensAPanel) {
    struct Case {
        const char* desktop;
        bool installed;
        std::optional<QStringList> microphone, accessibility;
    };
    const QString gcc = "/usr/bin/gnome-control-center";
    const std::vector<Case> cases{
        {"GNOME", true, QStringList{gcc, "sound"}, QStringList{gcc, "universal-access"}},
        {"ubuntu:GNOME", true, QStringList{gcc, "sound"}, QStringList{gcc, "universal-access"}},
        {"GNOME", false, std::nullopt, std::nullopt},
        {"KDE", true, std::nullopt, std::nullopt},
        {"XFCE", true, std::nullopt, std::nullopt},
        {"", true, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto find = [&](const QString& name) {
            return c.installed && name == "gnome-control-center" ? gcc : QString();
        };
        EXPECT_EQ(settingsPaneCommand(PermissionPane::microphone, c.desktop, find), c.microphone) << c.desktop;
        EXPECT_EQ(settingsPaneCommand(PermissionPane::accessibility, c.desktop, find), c.accessibility) << c.desktop;
    }
}

namespace {

std::optional<bool> a11yEnabled() {
    QDBusMessage get = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool setA11yEnabled(bool on) {
    QDBusMessage set = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set");
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(on));
    return QDBusConnection::sessionBus().call(set, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

// The test desktop's sound server with its FIFO microphone and its accessibility bus. Run in
// a desktop session of its own: it turns the session's accessibility switch off for a moment.
struct DesktopPermissions : ::testing::Test {
    QtMainQueue queue;
    ScopedService<MainQueue> queueInstalled{static_cast<MainQueue&>(queue)};

    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("MURMELO_MIC_FIFO"))
            GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
    }
};

}  // namespace

TEST_F(DesktopPermissions, TheMicrophoneIsGrantedWhenItsSoundServerRecordsAndDeniedWhenNoneAnswers) {
    struct Case {
        const char* name;
        bool served;
        MicrophoneAuthorization status;
    };
    QTemporaryDir nobody;
    const std::vector<Case> cases{
        {"the test desktop's sound server", true, MicrophoneAuthorization::authorized},
        {"a socket nobody serves", false, MicrophoneAuthorization::denied},
    };
    for (const Case& c : cases) {
        std::optional<test::ScopedEnv> server;
        if (!c.served) server.emplace("PULSE_SERVER", ("unix:" + nobody.filePath("native")).toUtf8());
        PulseAudioInput input;
        input.connect();
        ScopedService<AudioInput> installed(static_cast<AudioInput&>(input));
        LinuxPermissions permissions([] { return false; });
        EXPECT_EQ(permissions.microphoneAuthorization(), c.status) << c.name;
        std::optional<bool> answer;
        permissions.requestMicrophoneAccess([&](bool granted) { answer = granted; });
        EXPECT_EQ(answer, c.status == MicrophoneAuthorization::authorized) << c.name;
        if (c.served) {
            // Granted once, it stays granted without another stream.
            ScopedService<AudioInput> none(static_cast<AudioInput*>(nullptr));
            EXPECT_EQ(permissions.microphoneAuthorization(), MicrophoneAuthorization::authorized) << c.name;
        }
    }
}

TEST_F(DesktopPermissions, AccessibilityIsTheSessionSwitchAndARequestTurnsItOn) {
    AtspiAccessibility ax;
    ASSERT_TRUE(ax.isConnected());
    LinuxPermissions permissions([&ax] { return ax.isProcessTrusted(); });
    ASSERT_EQ(a11yEnabled(), true);
    EXPECT_TRUE(permissions.accessibilityTrusted());

    struct Restore {
        ~Restore() { setA11yEnabled(true); }
    } restore;
    ASSERT_TRUE(setA11yEnabled(false));
    EXPECT_FALSE(permissions.accessibilityTrusted());
    EXPECT_TRUE(permissions.requestAccessibilityTrust());
    EXPECT_EQ(a11yEnabled(), true);
    EXPECT_TRUE(permissions.accessibilityTrusted());
}

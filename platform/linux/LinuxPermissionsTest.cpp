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
#include <condition_variable>
#include <future>
#include <mutex>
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

// A microphone whose first capture opens only when the test lets it, so that a question can
// be asked while the reading ahead is still opening its stream; it counts the streams opened.
class GatedMicrophone : public AudioInput {
public:
    bool serverAnswers = true;

    void holdFirstStream() { held_ = true; }
    void letItOpen() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    void waitUntilOpening() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return opening_; });
    }
    int streams() {
        std::lock_guard lock(mutex_);
        return streams_;
    }

    std::optional<AudioInputDevice> defaultInputDevice() override { return std::nullopt; }
    int addDefaultInputListener(std::function<void()>) override { return 0; }
    std::unique_ptr<AudioCapture> makeCapture(int, QString*) override { return std::make_unique<Capture>(*this); }
    std::vector<PlayingStream> playingStreams() override { return {}; }
    std::unique_ptr<FloatAudioCapture> makeFloatCapture(AudioSource, AudioCaptureFailure*, QString*) override {
        return nullptr;
    }
    std::optional<double> defaultInputVolume() override { return std::nullopt; }
    bool soundServerMissing() override { return false; }

private:
    class Capture : public AudioCapture {
    public:
        explicit Capture(GatedMicrophone& mic) : mic_(mic) {}
        bool start(Sink) override {
            std::unique_lock lock(mic_.mutex_);
            ++mic_.streams_;
            mic_.opening_ = true;
            mic_.changed_.notify_all();
            mic_.changed_.wait(lock, [this] { return !mic_.held_; });
            running_ = mic_.serverAnswers;
            return running_;
        }
        void stop() override { running_ = false; }
        bool isRunning() const override { return running_; }

    private:
        GatedMicrophone& mic_;
        bool running_ = false;
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool opening_ = false;
    int streams_ = 0;
};

}  // namespace

TEST(MicrophoneReadAhead, TheQuestionTakesTheAnswerReadAheadAndOpensNoStreamOfItsOwn) {
    struct Case {
        const char* name;
        bool serverAnswers;
        MicrophoneAuthorization status;
        int streamsAfterAnotherQuestion;  // a grant is kept, a refusal is asked again
    };
    const std::vector<Case> cases{
        {"the sound server records", true, MicrophoneAuthorization::authorized, 1},
        {"the sound server refuses", false, MicrophoneAuthorization::denied, 2},
    };
    for (const Case& c : cases) {
        GatedMicrophone mic;
        mic.serverAnswers = c.serverAnswers;
        ScopedService<AudioInput> installed(static_cast<AudioInput&>(mic));
        LinuxPermissions permissions([] { return false; });
        permissions.readMicrophoneAhead();
        permissions.readMicrophoneAhead();  // already under way: no second reading
        EXPECT_EQ(permissions.microphoneAuthorization(), c.status) << c.name;
        EXPECT_EQ(mic.streams(), 1) << c.name;
        EXPECT_EQ(permissions.microphoneAuthorization(), c.status) << c.name;
        EXPECT_EQ(mic.streams(), c.streamsAfterAnotherQuestion) << c.name;
    }
}

TEST(MicrophoneReadAhead, AQuestionAskedWhileTheStreamStillOpensWaitsForItsAnswer) {
    GatedMicrophone mic;
    mic.holdFirstStream();
    ScopedService<AudioInput> installed(static_cast<AudioInput&>(mic));
    LinuxPermissions permissions([] { return false; });
    permissions.readMicrophoneAhead();
    mic.waitUntilOpening();
    auto asked = std::async(std::launch::async, [&] { return permissions.microphoneAuthorization(); });
    mic.letItOpen();
    EXPECT_EQ(asked.get(), MicrophoneAuthorization::authorized);
    EXPECT_EQ(mic.streams(), 1);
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

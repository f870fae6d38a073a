// A meeting from the keyboard: a double press of the dictation key (right Ctrl) goes through
// the simulated event tap to the meeting hotkey, which starts the recorder on the simulated
// sound server and shows the indicator; the next double press stops it into the meeting's
// folder. The taps also reach dictation, which drops each as too short.
#include "DictationSupport.h"
#include "ManualQueueTimers.h"

#include "base/OrderlyQuit.h"
#include "dictation/DictationSeam.h"
#include "base/SerialQueue.h"
#include "meetings/MeetingCapture.h"
#include "meetings/MeetingChannel.h"
#include "meetings/MeetingConsent.h"
#include "meetings/MeetingHotkey.h"
#include "meetings/MeetingIndicator.h"
#include "meetings/MeetingStore.h"
#include "meetings/MeetingsSeam.h"
#include "sim/SimProcesses.h"

#include <QDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

using e2e::kCommand;
using e2e::kRightCtrl;

std::vector<float> tone(int channels, double seconds, float amplitude) {
    const size_t frames = size_t(std::llround(48000 * seconds));
    std::vector<float> s(frames * size_t(channels));
    for (size_t j = 0; j < frames; ++j)
        for (int c = 0; c < channels; ++c) s[j * size_t(channels) + size_t(c)] = amplitude * float(std::sin(0.05 * double(j)));
    return s;
}

class MeetingTest : public e2e::DictationFixture {
protected:
    MeetingTest() {
        // As start-up does: dictation and the meeting double press behind the desk's tap.
        DictationSeam::shared().tapDictationInstall();
        MeetingsSeam::shared().meetingHotkeyInstall();
        MeetingHotkey::resetForTesting();
        MeetingStore::setRootsForTesting(desk.env.root() + "/meetings", desk.env.root() + "/legacy");
        // The readiness checks would ask the simulated sound server from a worker.
        MeetingCapture::shared().runPreflight = [] {};
        MeetingIndicator::shared().openFolder = [](const QString&) {};
        zoom = desk.desktop.addApp("zoom", "Zoom").identity.pid;
        processes.add(qint32(zoom), 1, 0, "/opt/zoom/zoom");
        desk.open("org.kde.kate");
    }
    ~MeetingTest() override {
        if (MeetingCapture::shared().isRecording()) MeetingCapture::shared().stop();
        MeetingIndicator::shared().hide();
        MeetingHotkey::resetForTesting();
        OrderlyQuit::resetForTesting();
        MeetingStore::setRootsForTesting(std::nullopt);
        TapMeetingHotkey::install(previousMeeting_);
    }

    // Two taps of 0.1 s whose releases are 0.25 s apart, optionally with a letter between.
    void doublePress(const QString& between = {}) {
        desk.hold(kRightCtrl, 0.1, kCommand);
        desk.wait(0.05);
        if (!between.isEmpty()) desk.type(between);
        desk.wait(0.1);
        desk.hold(kRightCtrl, 0.1, kCommand);
    }
    // Recorded time passes one drain period at a time, as the channels keep up.
    void record(double seconds) {
        for (double left = seconds; left > 1e-9; left -= MeetingChannel::DRAIN_PERIOD) {
            timers.advanceWith(desk.env, std::min(left, MeetingChannel::DRAIN_PERIOD));
            MeetingChannel::queueNamed("микрофон").waitUntilIdle();
            MeetingChannel::queueNamed("система").waitUntilIdle();
        }
    }

    test::ManualQueueTimers timers{desk.env.clock()};
    sim::SimProcesses processes{500};
    ScopedService<Processes> processesScope{processes};
    struct Accept : MeetingConsentPresenter {
        int run(const ConsentAlert&) override { return 0; }
    } consent;
    ScopedService<MeetingConsentPresenter> consentScope{consent};
    qint64 zoom = 0;
    TapMeetingHotkey* previousMeeting_ = installedService<TapMeetingHotkey>();
};

TEST_F(MeetingTest, TwoDoublePressesRecordAMeetingNamedAfterTheCall) {
    mic.playFloat(AudioSource::defaultInput, tone(1, 5.5, 0.3f));
    mic.playFloat(AudioSource::defaultOutputMonitor, tone(2, 5.5, 0.2f));
    doublePress();
    ASSERT_TRUE(MeetingCapture::shared().isRecording());
    MeetingIndicator& indicator = MeetingIndicator::shared();
    EXPECT_TRUE(indicator.isShown());
    EXPECT_TRUE(indicator.titleText().startsWith("● 0:0")) << indicator.titleText().toStdString();
    const QString started = MeetingCapture::shared().session()->folder().name();

    mic.streams = {{zoom, "zoom", "zoom"}};
    record(5.0);
    doublePress();
    EXPECT_FALSE(MeetingCapture::shared().isRecording());
    EXPECT_FALSE(indicator.isShown());

    const QStringList folders = QDir(MeetingStore::root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders, QStringList{started + " Zoom"});
    const MeetingStore::Folder folder(MeetingStore::root() + "/" + folders[0]);
    for (const QString& path : {folder.mic(), folder.system()}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray d = f.readAll();
        ASSERT_GT(d.size(), 44);
        EXPECT_EQ(qFromLittleEndian<quint32>(d.constData() + 40), quint32(d.size() - 44));
        EXPECT_NEAR(double(d.size() - 44) / 32000.0, 5.3, 0.2) << path.toStdString();
    }
    const auto meta = MeetingStore::read(folder);
    ASSERT_TRUE(meta);
    EXPECT_NEAR(meta->seconds, 5.3, 0.2);
    EXPECT_FALSE(meta->micOnly);
    // Each tap reached dictation and was dropped; nothing was typed.
    EXPECT_EQ(desk.logCount("слишком коротко (0.1с) — пропуск"), 4);
    EXPECT_EQ(desk.fieldText(), "");
}

// The meeting starts on the main thread before the second tap's stop gets its turn; a start
// that takes its time (a slow sound server, a loaded machine) must not stretch that tap into a
// dictation of what is being said, nor may a tap whose press and release the program reads
// together after a stall.
TEST_F(MeetingTest, ASlowMeetingStartTurnsNeitherTapIntoADictation) {
    const struct {
        const char* name;
        bool stalledSecondTap;
    } rows[] = {{"the start takes 0.4 s", false}, {"and the second tap is read after a stall", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int skippedBefore = desk.logCount("слишком коротко (");
        MeetingCapture::shared().runPreflight = [this] { desk.env.clock().advance(0.4); };
        mic.playFloat(AudioSource::defaultInput, tone(1, 3.0, 0.3f));
        desk.hold(kRightCtrl, 0.1, kCommand);
        desk.wait(0.15);
        if (row.stalledSecondTap) desk.press(kRightCtrl, kCommand);
        else desk.hold(kRightCtrl, 0.1, kCommand);
        ASSERT_TRUE(MeetingCapture::shared().isRecording());
        record(1.0);
        EXPECT_EQ(desk.logCount("слишком коротко (") - skippedBefore, 2);
        EXPECT_FALSE(RecordingControl::hasPendingStop());
        EXPECT_FALSE(isRecording());
        EXPECT_EQ(desk.fieldText(), "");
        MeetingCapture::shared().runPreflight = [] {};
        desk.wait(0.5);
        doublePress();
        ASSERT_FALSE(MeetingCapture::shared().isRecording());
        desk.wait(0.5);
    }
}

TEST_F(MeetingTest, ALetterBetweenTheTapsTogglesNothing) {
    doublePress("a");
    EXPECT_FALSE(MeetingCapture::shared().isRecording());
    EXPECT_EQ(desk.fieldText(), "a");
    EXPECT_FALSE(desk.logHas("=== старт записи встречи"));
}

TEST_F(MeetingTest, WithoutSystemAudioTheIndicatorSaysOnlyMe) {
    mic.noOutput = true;
    doublePress();
    ASSERT_TRUE(MeetingCapture::shared().isRecording());
    record(2.0);
    EXPECT_EQ(MeetingIndicator::shared().titleText(), "◉ 0:02 только я");
    doublePress();
    EXPECT_FALSE(MeetingIndicator::shared().isShown());
    EXPECT_TRUE(desk.logHas("=== стоп записи встречи (только микрофон) ==="));
}

}  // namespace

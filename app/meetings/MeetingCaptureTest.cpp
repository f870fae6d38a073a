#include "meetings/MeetingCapture.h"

#include "meetings/MeetingChannel.h"
#include "meetings/MeetingConsent.h"
#include "meetings/MeetingIndicator.h"
#include "meetings/MeetingStore.h"

#include "ManualQueueTimers.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "base/OrderlyQuit.h"
#include "base/SerialQueue.h"
#include "platform/Service.h"
#include "sim/SimAudioInput.h"
#include "sim/SimDesktop.h"
#include "sim/SimProcesses.h"

#include <QDir>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <algorithm>
#include <random>

namespace murmelo {
namespace {

class AnsweringConsent : public MeetingConsentPresenter {
public:
    int answer = 0;
    int asked = 0;
    int run(const ConsentAlert&) override {
        ++asked;
        return answer;
    }
};

std::vector<float> tone(double rate, int channels, double seconds, float amplitude) {
    const size_t frames = size_t(std::llround(rate * seconds));
    std::vector<float> s(frames * size_t(channels));
    for (size_t j = 0; j < frames; ++j)
        for (int c = 0; c < channels; ++c) s[j * size_t(channels) + size_t(c)] = amplitude * float(std::sin(0.05 * double(j)));
    return s;
}

quint32 u32At(const QByteArray& d, int at) { return qFromLittleEndian<quint32>(d.constData() + at); }

// A desktop with a call application that is not playing yet; meetings go under the test's
// folder and the warning answers "record".
struct MeetingCaptureTest : ::testing::Test {
    test::TestEnvironment env;
    test::ManualQueueTimers timers{env.clock()};
    sim::SimAudioInput audio;
    sim::SimDesktop desk;
    sim::SimProcesses processes{500};
    AnsweringConsent consent;
    ScopedService<AudioInput> audioScope{static_cast<AudioInput&>(audio)};
    ScopedService<Workspace> deskScope{desk};
    ScopedService<Processes> processesScope{processes};
    ScopedService<MeetingConsentPresenter> consentScope{consent};
    MeetingCapture capture;
    qint64 zoom = 0;
    // Whether the folder was already marked as the one recording when the checks were asked.
    QList<bool> preflights;

    MeetingCaptureTest() {
        MeetingStore::setRootsForTesting(env.root() + "/meetings", env.root() + "/legacy");
        OrderlyQuit::resetForTesting();
        zoom = desk.addApp("zoom", "Zoom").identity.pid;
        processes.add(qint32(zoom), 1, 0, "/opt/zoom/zoom");
        // The real checks open the simulated sound server from a worker thread.
        capture.runPreflight = [this] { preflights << MeetingStore::isRecording(capture.session()->folder()); };
    }
    ~MeetingCaptureTest() override {
        capture.stop();
        OrderlyQuit::resetForTesting();
        MeetingStore::setRootsForTesting(std::nullopt);
    }

    void playZoom(bool on) {
        audio.streams.clear();
        if (on) audio.streams.push_back({zoom, "zoom", "zoom"});
    }
    // One drain period at a time, letting the channels' queues catch up.
    void advance(double seconds) {
        for (double left = seconds; left > 1e-9; left -= MeetingChannel::DRAIN_PERIOD) {
            timers.advanceWith(env, std::min(left, MeetingChannel::DRAIN_PERIOD));
            MeetingChannel::queueNamed("микрофон").waitUntilIdle();
            MeetingChannel::queueNamed("система").waitUntilIdle();
        }
    }
    QStringList folders() const { return QDir(MeetingStore::root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }
    int linesWith(const QString& fragment) const { return int(env.logLines().filter(fragment).size()); }
};

TEST_F(MeetingCaptureTest, ATwoChannelMeetingLeavesBothFilesTheMetaAndTheCallName) {
    audio.playFloat(AudioSource::defaultInput, tone(48000, 1, 5, 0.3f));
    audio.playFloat(AudioSource::defaultOutputMonitor, tone(48000, 2, 5, 0.2f));
    MeetingError error;
    const auto started = capture.start(&error);
    ASSERT_TRUE(started) << error.description.toStdString();
    EXPECT_TRUE(capture.isRecording());
    EXPECT_FALSE(started->micOnly());
    EXPECT_EQ(folders().size(), 1);
    EXPECT_TRUE(env.logContains("=== старт записи встречи === папка «" + started->folder().name() + "», два канала"));
    EXPECT_TRUE(env.logContains("встреча/микрофон: 48000 Гц, 1 кан., устройство "));
    EXPECT_TRUE(MeetingStore::isRecording(started->folder()));
    EXPECT_EQ(preflights, QList<bool>{true});

    advance(2);
    // A second start hands back the running recording and makes nothing.
    EXPECT_EQ(capture.start(), started);
    EXPECT_EQ(folders().size(), 1);
    EXPECT_EQ(consent.asked, 1);
    advance(3);
    playZoom(true);

    const auto done = capture.stop();
    ASSERT_TRUE(done);
    EXPECT_FALSE(capture.isRecording());
    EXPECT_FALSE(capture.stop());
    EXPECT_NEAR(done->seconds, 5.0, 0.05);
    EXPECT_NEAR(done->micPeak, 0.3, 0.01);
    EXPECT_NEAR(done->systemPeak, 0.2, 0.01);
    const MeetingStore::Folder folder = done->folder();
    EXPECT_TRUE(folder.name().endsWith(" Zoom")) << folder.name().toStdString();
    EXPECT_EQ(folders(), QStringList{folder.name()});
    EXPECT_FALSE(MeetingStore::isRecording(folder));
    for (const QString& path : {done->micURL, *done->systemURL}) {
        const QByteArray d = test::readFile(path);
        ASSERT_GT(d.size(), 44) << path.toStdString();
        EXPECT_EQ(u32At(d, 40), quint32(d.size() - 44)) << path.toStdString();
        EXPECT_NEAR(double(u32At(d, 40)) / 32000.0, 5.0, 0.05) << path.toStdString();
    }
    const auto meta = MeetingStore::read(folder);
    ASSERT_TRUE(meta);
    EXPECT_NEAR(meta->seconds, 5.0, 0.05);
    EXPECT_FALSE(meta->micOnly);
    EXPECT_EQ(meta->app, QString("Zoom"));
    EXPECT_TRUE(env.logContains("=== стоп записи встречи === микрофон 5.0 с (пик 0.3"));
    EXPECT_EQ(linesWith("канал пуст"), 0);
}

// A sound server restarted during a meeting: both sources are followed onto the new server,
// each file is as long as the meeting, the time without sound is silence at its place, and
// the stop tells the meeting's real length. A server still away at the stop: both files are
// brought to the stop with silence.
TEST_F(MeetingCaptureTest, AMeetingFollowsItsSourcesAcrossASoundServerRestart) {
    struct Case {
        const char* name;
        double away;     // seconds the server is gone, from 3 s into the meeting
        bool backInTime;  // it comes back before the stop at 12 s
        double monitorSilentStart = 0;  // the new server's monitor gives nothing for so long
    };
    const std::vector<Case> cases{{"back after 2 s", 2.0, true},
                                  {"back after 2 s, its output's first block unheard", 2.0, true, 1.5},
                                  {"away at the stop", 20.0, false}};
    for (const Case& c : cases) {
        audio.playFloat(AudioSource::defaultInput, tone(48000, 1, 30, 0.3f));
        audio.playFloat(AudioSource::defaultOutputMonitor, tone(48000, 2, 30, 0.2f));
        const qsizetype logBefore = env.logLines().size();
        const auto said = [&](const QString& fragment) { return int(env.logLines().mid(logBefore).filter(fragment).size()); };
        ASSERT_TRUE(capture.start()) << c.name;
        advance(3);
        audio.serverGone();
        audio.noServer = true;
        audio.monitorSilentStart = c.monitorSilentStart;
        advance(c.away < 9 ? c.away : 9);
        audio.noServer = !c.backInTime;
        advance(c.away < 9 ? 12 - 3 - c.away : 0);
        const auto done = capture.stop();
        audio.noServer = false;
        audio.monitorSilentStart = 0;
        ASSERT_TRUE(done) << c.name;
        EXPECT_NEAR(done->seconds, 12.0, 0.1) << c.name;
        std::vector<std::vector<qint16>> files;
        for (const QString& path : {done->micURL, *done->systemURL}) {
            const QByteArray d = test::readFile(path);
            std::vector<qint16> samples((d.size() - 44) / 2);
            std::memcpy(samples.data(), d.constData() + 44, samples.size() * 2);
            EXPECT_NEAR(double(samples.size()) / 16000, 12.0, 0.1) << c.name << " " << path.toStdString();
            files.push_back(samples);
        }
        EXPECT_NEAR(double(files[0].size()), double(files[1].size()), 0.1 * 16000) << c.name;
        // Sound before the restart, silence while the server was away (the sound server's
        // one-second look included), sound again once it is back.
        const auto loud = [](const std::vector<qint16>& s, double from, double to) {
            int peak = 0;
            for (size_t i = size_t(from * 16000); i < size_t(to * 16000) && i < s.size(); ++i) peak = std::max(peak, std::abs(int(s[i])));
            return peak;
        };
        for (size_t i = 0; i < files.size(); ++i) {
            const auto& f = files[i];
            // The far side's new stream is placed where its sound was heard.
            const double silentStart = i == 1 && c.monitorSilentStart > 0 ? c.monitorSilentStart - 0.1 : 0;
            EXPECT_GT(loud(f, 1.0, 2.9), 3000) << c.name;
            EXPECT_EQ(loud(f, 3.1, 3 + std::min(c.away, 8.9) + silentStart), 0) << c.name << " " << i;
            if (c.backInTime) EXPECT_GT(loud(f, 3 + c.away + 1.1 + c.monitorSilentStart, 11.9), 3000) << c.name;
        }
        const auto meta = MeetingStore::read(done->folder());
        ASSERT_TRUE(meta) << c.name;
        EXPECT_NEAR(meta->seconds, 12.0, 0.1) << c.name;
        EXPECT_EQ(meta->systemOffset, 0.0) << c.name;
        EXPECT_EQ(said("звуковой сервер сбросил поток (микрофон и система)"), 1) << c.name;
        EXPECT_EQ(said("встреча: потоки открыты заново"), c.backInTime ? 1 : 0) << c.name;
        EXPECT_EQ(said("с без звука записано тишиной"), 3) << c.name;
    }
}

// However long the start took, a sound heard on both sides at once stands at the same moment
// of both files and both files are as long as the meeting: a microphone that hands over what
// its source held while the warning was up has that left out, an output's monitor that gives
// nothing for its first block begins with silence.
TEST_F(MeetingCaptureTest, BothChannelsStartTogetherWhateverTheirStreamsBringFirst) {
    struct Case {
        const char* name;
        double inputBacklog, monitorSilentStart;
    };
    const std::vector<Case> cases{{"the microphone brings 2 s from before", 2.0, 0},
                                  {"the output's first 0.8 s unheard", 0, 0.8},
                                  {"both", 0.3, 0.4}};
    const auto quiet = [](double rate, int channels, double seconds) {
        return std::vector<float>(size_t(std::llround(rate * seconds)) * size_t(channels), 0.0f);
    };
    const auto onset = [](const QString& path) {
        const QByteArray d = test::readFile(path);
        for (qsizetype at = 44; at + 1 < d.size(); at += 2)
            if (std::abs(qFromLittleEndian<qint16>(d.constData() + at)) > 3000) return double((at - 44) / 2) / 16000;
        return -1.0;
    };
    for (const Case& c : cases) {
        // What the microphone held from before the start, then both sides quiet until 2 s into
        // the meeting, then the same sound on both.
        std::vector<float> mic = tone(48000, 1, c.inputBacklog, 0.3f), far = quiet(48000, 2, 2.0 - c.monitorSilentStart);
        // Used up before the stop, so that nothing is left for the next case.
        const auto micRest = quiet(48000, 1, 2.0), micSound = tone(48000, 1, 1.4, 0.3f), farSound = tone(48000, 2, 1.4, 0.2f);
        mic.insert(mic.end(), micRest.begin(), micRest.end());
        mic.insert(mic.end(), micSound.begin(), micSound.end());
        far.insert(far.end(), farSound.begin(), farSound.end());
        audio.playFloat(AudioSource::defaultInput, mic);
        audio.playFloat(AudioSource::defaultOutputMonitor, far);
        audio.inputBacklog = c.inputBacklog;
        audio.monitorSilentStart = c.monitorSilentStart;
        const auto started = capture.start();
        audio.inputBacklog = audio.monitorSilentStart = 0;
        ASSERT_TRUE(started) << c.name;
        advance(3.5);
        const auto done = capture.stop();
        ASSERT_TRUE(done) << c.name;
        EXPECT_NEAR(onset(done->micURL), 2.0, 0.015) << c.name;
        EXPECT_NEAR(onset(*done->systemURL), onset(done->micURL), 0.01) << c.name;
        for (const QString& path : {done->micURL, *done->systemURL})
            EXPECT_NEAR(double(test::readFile(path).size() - 44) / 32000, 3.5, 0.01) << c.name << " " << path.toStdString();
        if (c.inputBacklog > 0)
            EXPECT_TRUE(env.logContains(QString::asprintf("встреча/микрофон: поток принёс %.2f с, услышанных раньше своего места", c.inputBacklog)))
                << c.name;
    }
}

TEST_F(MeetingCaptureTest, AFailedStartLeavesNothingBehindAndTheNextStartWorks) {
    struct Row {
        const char* name;
        std::function<void(MeetingCaptureTest&)> arrange;
        QString domain;
        int code;
        QString description;
    };
    const Row rows[] = {
        {"consent declined", [](MeetingCaptureTest& t) { t.consent.answer = 1; }, "MeetingCapture", 3,
         "запись отменена на экране предупреждения"},
        {"no microphone", [](MeetingCaptureTest& t) { t.audio.device.reset(); }, "MeetingCapture", 3,
         "микрофон не отдал формат (нет устройства)"},
        // The monitor starts first, the microphone second.
        {"the microphone refuses to start",
         [](MeetingCaptureTest& t) {
             t.audio.noOutput = true;
             t.audio.refuseFloatStarts = 1;
         },
         "AudioInput", int(AudioCaptureFailure::refused), "микрофон не запустился (stream refused)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange(*this);
        MeetingError error;
        EXPECT_FALSE(capture.start(&error));
        EXPECT_EQ(error.domain, row.domain);
        EXPECT_EQ(error.code, row.code);
        EXPECT_EQ(error.description, row.description);
        EXPECT_FALSE(capture.isRecording());
        EXPECT_TRUE(folders().isEmpty());
        EXPECT_EQ(audio.floatCapturesRunning(), 0);

        consent.answer = 0;
        audio.device = AudioInputDevice{73, QStringLiteral("Встроенный микрофон")};
        ASSERT_TRUE(capture.start(&error)) << error.description.toStdString();
        ASSERT_TRUE(capture.stop());
        for (const QString& name : folders()) QDir(MeetingStore::root() + "/" + name).removeRecursively();
        audio.noOutput = false;
    }
}

TEST_F(MeetingCaptureTest, WithoutSystemAudioTheMeetingIsMicrophoneOnly) {
    audio.noOutput = true;
    audio.playFloat(AudioSource::defaultInput, tone(48000, 1, 3, 0.3f));
    const auto started = capture.start();
    ASSERT_TRUE(started);
    EXPECT_TRUE(started->micOnly());
    EXPECT_TRUE(MeetingStore::read(started->folder())->micOnly);
    EXPECT_TRUE(env.logContains("⚠ ВСТРЕЧА идёт в откате ТОЛЬКО МИКРОФОН"));
    EXPECT_TRUE(env.logContains("», ТОЛЬКО МИКРОФОН"));
    advance(3);
    const auto done = capture.stop();
    ASSERT_TRUE(done);
    EXPECT_FALSE(done->systemURL);
    EXPECT_FALSE(QFile::exists(done->folder().system()));
    EXPECT_TRUE(MeetingStore::read(done->folder())->micOnly);
    EXPECT_TRUE(env.logContains("=== стоп записи встречи (только микрофон) === 3.0 с (пик 0.3"));
}

TEST_F(MeetingCaptureTest, TheSilenceWatchdogNamesTheChannelThatMatters) {
    struct Row {
        const char* name;
        bool systemAudio;
        bool micSound;
        bool systemSound;
        QString expected;  // empty: nothing said
    };
    const Row rows[] = {
        {"both silent: only the system channel is named", true, false, false,
         "⚠ ВСТРЕЧА: за 20 с системный канал не дал НИ ОДНОГО ненулевого сэмпла - пишется тишина. звук системы открывается"},
        {"the far side heard", true, false, true, ""},
        {"microphone alone, silent", false, false, false,
         "⚠ ВСТРЕЧА (только микрофон): за 20 с микрофон не дал ни одного ненулевого сэмпла, устройство "},
        {"microphone alone, heard", false, true, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        audio.noOutput = !row.systemAudio;
        // The simulated microphone hears digital zero once its script is used up.
        audio.playFloat(AudioSource::defaultInput, tone(48000, 1, 25, row.micSound ? 0.3f : 0.0f));
        audio.playFloat(AudioSource::defaultOutputMonitor, tone(48000, 2, 25, row.systemSound ? 0.3f : 0.0f));
        ASSERT_TRUE(capture.start());
        const int before = linesWith("за 20 с");
        advance(19.5);
        EXPECT_EQ(linesWith("за 20 с"), before);
        advance(5.5);
        const QStringList said = env.logLines().filter("за 20 с").mid(before);
        if (row.expected.isEmpty()) {
            EXPECT_TRUE(said.isEmpty()) << said.join("\n").toStdString();
        } else {
            ASSERT_EQ(said.size(), 1);
            EXPECT_TRUE(said[0].contains(row.expected)) << said[0].toStdString();
        }
        capture.stop();
    }
}

TEST_F(MeetingCaptureTest, TheFolderIsNamedAfterTheCallHeardAndKeepsAGivenName) {
    struct Row {
        const char* name;
        bool atStart;
        bool atStop;
        bool endsWithZoom;
    };
    const Row rows[] = {
        {"nothing heard", false, false, false},
        {"heard at stop", false, true, true},
        {"created with the application", true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        playZoom(row.atStart);
        const auto started = capture.start();
        ASSERT_TRUE(started);
        const QString before = started->folder().name();
        advance(1);
        playZoom(row.atStop);
        const auto done = capture.stop();
        ASSERT_TRUE(done);
        EXPECT_EQ(done->folder().name().endsWith(" Zoom"), row.endsWithZoom) << done->folder().name().toStdString();
        if (!row.atStop) {
            EXPECT_EQ(done->folder().name(), before);
        }
        EXPECT_TRUE(QFile::exists(done->micURL));
        QDir(done->folder().url).removeRecursively();
    }
}

TEST_F(MeetingCaptureTest, AQuitWhileRecordingFinishesTheMeetingAsStopDoes) {
    audio.playFloat(AudioSource::defaultInput, tone(48000, 1, 4, 0.3f));
    audio.playFloat(AudioSource::defaultOutputMonitor, tone(48000, 2, 4, 0.3f));
    const auto started = capture.start();
    ASSERT_TRUE(started);
    advance(4);
    OrderlyQuit::runFlushCallbacks();
    EXPECT_FALSE(capture.isRecording());
    const auto meta = MeetingStore::read(started->folder());
    ASSERT_TRUE(meta);
    EXPECT_NEAR(meta->seconds, 4.0, 0.05);
    for (const QString& path : {started->micURL, *started->systemURL}) {
        const QByteArray d = test::readFile(path);
        EXPECT_EQ(u32At(d, 40), quint32(d.size() - 44)) << path.toStdString();
        EXPECT_NEAR(double(d.size() - 44) / 32000.0, 4.0, 0.05) << path.toStdString();
    }
    EXPECT_TRUE(env.logContains("встреча: программа закрывается во время записи - завершаю запись"));
}

// Envelopes around 2 whose deviations are -1, 0 or +1 by groups of (microphone, system)
// deviation and count, the rest flat: every sum is an exact integer in single precision, and
// with 100 deviating blocks on each side the correlation is the cross sum / 100.
struct Group {
    float mic, system;
    int count;
};
std::pair<std::vector<float>, std::vector<float>> envelopes(size_t n, std::initializer_list<Group> groups) {
    std::vector<float> a(n, 2.0f), b(n, 2.0f);
    size_t at = 0;
    for (const Group& g : groups)
        for (int i = 0; i < g.count; ++i, ++at) {
            a[at] += g.mic;
            b[at] += g.system;
        }
    return {a, b};
}

TEST(MeetingCaptureEcho, TheCorrelationNeedsThirtySecondsAndSitsExactlyOnItsBoundary) {
    const auto alarm = {Group{1, 1, 25}, {1, -1, 3}, {-1, -1, 25}, {-1, 1, 2}, {1, 0, 22}, {-1, 0, 23}, {0, 1, 23}, {0, -1, 22}};
    const auto below = {Group{1, 1, 25}, {1, -1, 3}, {-1, -1, 24}, {-1, 1, 2}, {1, 0, 22}, {-1, 0, 24}, {0, 1, 23}, {0, -1, 23}};
    const struct {
        const char* name;
        std::pair<std::vector<float>, std::vector<float>> series;
        std::optional<float> expected;
    } cases[] = {
        {"exactly the alarm", envelopes(300, alarm), 0.45f},
        {"just below", envelopes(300, below), 0.44f},
        {"one block short of 30 s", envelopes(299, alarm), std::nullopt},
        {"the shorter series counts", {envelopes(300, alarm).first, envelopes(299, alarm).second}, std::nullopt},
        {"the opposite", envelopes(300, {Group{1, -1, 50}, {-1, 1, 50}}), -1.0f},
        {"a flat microphone", {std::vector<float>(300, 0.5f), envelopes(300, alarm).second}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeetingCapture::echoCorrelation(c.series.first, c.series.second), c.expected) << c.name;
    EXPECT_TRUE(*MeetingCapture::echoCorrelation(envelopes(300, alarm).first, envelopes(300, alarm).second) >=
                MeetingCapture::ECHO_CORR_ALARM);
}

// Loudness alone cannot tell an echo from two sides that start and stop together; the sound can.
TEST(MeetingCaptureEcho, TheFarSidesOwnSoundInTheMicrophoneIsWhatMakesAnEcho) {
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 3000.0f);
    const size_t n = 10 * 16000;
    // Bursts of a second on, a second off, the same on both sides.
    const auto bursts = [&](size_t i) { return (i / 16000) % 2 == 0 ? 1.0f : 0.05f; };
    std::vector<qint16> far(n), own(n), echoed(n), silent(n, 0);
    for (size_t i = 0; i < n; ++i) {
        far[i] = qint16(std::clamp(noise(random) * bursts(i), -32000.0f, 32000.0f));
        own[i] = qint16(std::clamp(noise(random) * bursts(i), -32000.0f, 32000.0f));
    }
    // The far side 150 ms later and quieter, under the owner's own voice.
    for (size_t i = 0; i < n; ++i) echoed[i] = qint16(own[i] / 2 + (i >= 2400 ? far[i - 2400] / 2 : 0));
    const auto envelope = [](const std::vector<qint16>& s) {
        std::vector<float> e;
        for (size_t at = 0; at + 1600 <= s.size(); at += 1600) {
            float peak = 0;
            for (size_t i = at; i < at + 1600; ++i) peak = std::max(peak, std::fabs(float(s[i])));
            e.push_back(peak);
        }
        return e;
    };
    // Thirty seconds of the same loudness pattern: the envelopes alone call it an echo.
    std::vector<float> ownLong, farLong;
    for (int k = 0; k < 3; ++k) {
        const auto a = envelope(own), b = envelope(far);
        ownLong.insert(ownLong.end(), a.begin(), a.end());
        farLong.insert(farLong.end(), b.begin(), b.end());
    }
    EXPECT_GE(*MeetingCapture::echoCorrelation(ownLong, farLong), MeetingCapture::ECHO_CORR_ALARM);

    EXPECT_LT(*MeetingCapture::farSoundInMicrophone(own, far), MeetingCapture::ECHO_SOUND_ALARM) << "two sides, no echo";
    EXPECT_GE(*MeetingCapture::farSoundInMicrophone(echoed, far), MeetingCapture::ECHO_SOUND_ALARM) << "the far side heard";
    EXPECT_FALSE(MeetingCapture::farSoundInMicrophone(own, silent).has_value()) << "a silent far side";
    EXPECT_FALSE(MeetingCapture::farSoundInMicrophone({own.begin(), own.begin() + 16000}, {far.begin(), far.begin() + 16000})
                     .has_value())
        << "a second is too little";
}

TEST_F(MeetingCaptureTest, TheEchoHintWaitsForThirtySecondsOfBothAndComesOnce) {
    // The same sound on both channels: the microphone hears the speakers.
    std::vector<float> mic, sys;
    for (int s = 0; s < 70; ++s) {
        const float level = (s % 3 == 0) ? 0.05f : 0.4f;
        auto m = tone(48000, 1, 1, level);
        auto y = tone(48000, 2, 1, level);
        mic.insert(mic.end(), m.begin(), m.end());
        sys.insert(sys.end(), y.begin(), y.end());
    }
    audio.playFloat(AudioSource::defaultInput, mic);
    audio.playFloat(AudioSource::defaultOutputMonitor, sys);
    const auto started = capture.start();
    ASSERT_TRUE(started);
    MeetingIndicator& indicator = MeetingIndicator::shared();
    indicator.show(started->started, false);
    advance(30);
    // Fewer than 300 blocks are written when the 30 s tick comes.
    EXPECT_FALSE(indicator.echoing());
    EXPECT_TRUE(indicator.titleText().startsWith("● 0:30"));
    advance(35);
    EXPECT_TRUE(indicator.echoing());
    EXPECT_TRUE(indicator.titleText().startsWith("◉ 1:05"));
    EXPECT_TRUE(capture.echoWasDetected());
    EXPECT_EQ(linesWith("встреча: микрофон слышит колонки (связь огибающих "), 1);
    EXPECT_EQ(indicator.menuTitles().filter("Колонки слышны микрофону").size(), 1);
    indicator.hide();
}

}  // namespace
}  // namespace murmelo

#include "dictation/AudioRecorder.h"
#include "dictation/Recorder.h"
#include "dictation/Wav.h"

#include "DesktopHarness.h"
#include "linux/PulseAudioInput.h"
#include "platform/Folders.h"
#include "platform/QtMainQueue.h"
#include "platform/Service.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QtEndian>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace murmelo;

namespace {

std::vector<qint16> generatedPhrase() {
    std::vector<qint16> s(32000);
    quint32 seed = 11;
    for (size_t i = 0; i < s.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        s[i] = qint16(int(6000 * std::sin(double(i) * 0.031) * std::sin(double(i) * 0.0007)) + int(seed >> 25) - 64);
    }
    return s;
}

using test::speakIntoMicrophone;

}  // namespace

// The dictation recorder on PulseAudio: what was spoken into the microphone is what the WAV
// file holds, sample for sample, with its final header once stopped.
TEST(DesktopRecorder, TheRecordedFileHoldsWhatWasSpokenSampleExact) {
    if (qEnvironmentVariableIsEmpty("MURMELO_MIC_FIFO"))
        GTEST_SKIP() << "needs the test desktop's FIFO microphone (scripts/desktop-session)";
    QTemporaryDir dir;
    QtMainQueue queue;
    ScopedService<MainQueue> queueInstalled{static_cast<MainQueue&>(queue)};
    linuxdesktop::PulseAudioInput pulse;
    ScopedService<AudioInput> inputInstalled{static_cast<AudioInput&>(pulse)};

    std::vector<qint16> spoken = test::spokenSpeech("ru", "Проверка записи с микрофона");
    if (spoken.size() < 8000) spoken = generatedPhrase();

    const QString path = dir.path() + "/murmelo_rec_1_1.wav";
    QString error;
    auto rec = AudioRecorder::make(path, &error);
    ASSERT_TRUE(rec) << error.toStdString();
    ASSERT_TRUE(rec->record());
    std::thread speaker(speakIntoMicrophone, spoken);
    const qint64 expectedSize = 44 + qint64(spoken.size()) * 2;
    const bool all = test::waitUntil([&] { return QFileInfo(path).size() >= expectedSize; }, 60);
    speaker.join();
    rec->updateMeters();
    EXPECT_GT(rec->averagePower(0), -60.0f);
    rec->stop();
    ASSERT_TRUE(all);

    EXPECT_TRUE(wavIsComplete(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray wav = f.readAll();
    const auto range = wavPCM16PayloadRange(wav);
    ASSERT_TRUE(range);
    std::vector<qint16> recorded;
    for (qsizetype at = range->start; at + 1 < range->end; at += 2) recorded.push_back(qFromLittleEndian<qint16>(wav.constData() + at));
    EXPECT_EQ(recorded.size(), spoken.size());
    EXPECT_TRUE(recorded == spoken);
}


// Takes of four seconds whose sound server stands still (SIGSTOP) for half a second to two
// seconds right as they start, while the owner speaks on: every take lasts to its stop and
// holds the sound of the whole of it, and what it could not hear it says.
TEST(DesktopRecorder, ATakeKeepsItsSoundThroughASoundServerThatStandsStillAtItsStart) {
    if (qEnvironmentVariableIsEmpty("MURMELO_MIC_FIFO"))
        GTEST_SKIP() << "needs the test desktop's FIFO microphone (scripts/desktop-session)";
    const pid_t server = test::soundServerPid();
    ASSERT_GT(server, 0);
    QtMainQueue queue;
    ScopedService<MainQueue> queueInstalled{static_cast<MainQueue&>(queue)};
    linuxdesktop::PulseAudioInput pulse;
    ScopedService<AudioInput> inputInstalled{static_cast<AudioInput&>(pulse)};
    ASSERT_TRUE(pulse.connect());

    // The owner speaks all along: a tenth of a second of sound every tenth on the clock; what
    // the stalled server does not read waits in the pipe, as a device's buffer would.
    std::atomic<bool> speaking{true};
    std::thread speaker([&] {
        std::vector<qint16> tenth(1600);
        for (size_t i = 0; i < tenth.size(); ++i) tenth[i] = qint16(6000 * std::sin(2 * M_PI * 220 * double(i) / 16000));
        const int fd = ::open(qgetenv("MURMELO_MIC_FIFO").constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        auto due = std::chrono::steady_clock::now();
        while (speaking) {
            if (::write(fd, tenth.data(), tenth.size() * sizeof(qint16)) < 0 && errno != EINTR) break;
            due += std::chrono::milliseconds(100);
            std::this_thread::sleep_until(due);
        }
        ::close(fd);
    });
    const std::shared_ptr<void> quiet(nullptr, [&](void*) {
        ::kill(server, SIGCONT);
        speaking = false;
        speaker.join();
    });

    for (const double stall : {0.5, 1.2, 2.0}) {
        Recorder rec;
        rec.prime();
        rec.start();
        ASSERT_TRUE(rec.isRecording());
        QElapsedTimer clock;
        clock.start();
        ASSERT_EQ(::kill(server, SIGSTOP), 0);
        test::waitUntil([&] { return clock.elapsed() >= stall * 1000; }, stall + 1);
        ::kill(server, SIGCONT);
        test::waitUntil([&] { return clock.elapsed() >= 4000; }, 5);
        const auto take = rec.stop();
        ASSERT_TRUE(take) << stall;
        const QByteArray wav = [&] {
            QFile f(take->url);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        QFile::remove(take->url);
        const auto range = wavPCM16PayloadRange(wav);
        ASSERT_TRUE(range) << stall;
        const double held = double(range->size()) / 2 / 16000;
        std::printf("desktop: server stopped %.1f s: take %.2f s, file %.2f s, missing %.2f s\n", stall, take->dur, held,
                    take->missing);
        EXPECT_NEAR(take->dur, 4.0, 0.3) << stall;
        // The pipe kept what was spoken while the server stood: nothing is missing.
        EXPECT_GE(held, take->dur - 0.3) << stall;
        EXPECT_LT(take->missing, Recorder::MISSING_TOLD_FROM) << stall;
    }
}

// Sound that reaches the server at once as a take's stream opens (what a server that stood
// still at the press hands over when it runs again) is in the file without waiting for more:
// the microphone may have nothing further to say. The speech waits in the pipe before the
// take starts; a source with no stream reads none of it. Three takes in a row, each with its
// own stream.
TEST(DesktopRecorder, SoundThatArrivesAsTheTakeOpensIsRecordedWithoutMoreToFollow) {
    if (qEnvironmentVariableIsEmpty("MURMELO_MIC_FIFO"))
        GTEST_SKIP() << "needs the test desktop's FIFO microphone (scripts/desktop-session)";
    QtMainQueue queue;
    ScopedService<MainQueue> queueInstalled{static_cast<MainQueue&>(queue)};
    linuxdesktop::PulseAudioInput pulse;
    ScopedService<AudioInput> inputInstalled{static_cast<AudioInput&>(pulse)};
    ASSERT_TRUE(pulse.connect());
    const std::vector<qint16> spoken = generatedPhrase();
    // Less than the pipe holds: the writer is done before the take begins.
    ASSERT_LT(spoken.size() * sizeof(qint16), size_t(65536));
    // The last take's stream is gone from the server (its closing is not waited for): one
    // still there would read the speech meant for the next take.
    const auto noStream = [] {
        QProcess pactl;
        pactl.start("pactl", {"list", "short", "source-outputs"});
        return pactl.waitForFinished(10000) && pactl.exitCode() == 0 && pactl.readAllStandardOutput().trimmed().isEmpty();
    };
    for (int take = 0; take < 3; ++take) {
        ASSERT_TRUE(test::waitUntil(noStream, 10)) << "take " << take;
        speakIntoMicrophone(spoken);
        Recorder rec;
        rec.prime();
        rec.start();
        ASSERT_TRUE(rec.isRecording());
        const QString path = *rec.activeURL();
        const qint64 expectedSize = 44 + qint64(spoken.size()) * 2;
        const bool all = test::waitUntil([&] { return QFileInfo(path).size() >= expectedSize; }, 5);
        const auto done = rec.stop();
        ASSERT_TRUE(done);
        QFile::remove(done->url);
        EXPECT_TRUE(all) << "take " << take;
    }
}

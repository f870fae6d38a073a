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

// Speech from espeak-ng at the dictation format (through sox); none when either is missing.
std::vector<qint16> spokenPhrase(const QString& dir) {
    const QString raw = dir + "/phrase.wav", converted = dir + "/phrase16.wav";
    QProcess speak, convert;
    speak.start("espeak-ng", {"-v", "ru", "-w", raw, "Проверка записи с микрофона"});
    if (!speak.waitForFinished(30000) || speak.exitCode() != 0) return {};
    convert.start("sox", {raw, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", converted});
    if (!convert.waitForFinished(30000) || convert.exitCode() != 0) return {};
    QFile f(converted);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray wav = f.readAll();
    std::vector<qint16> out;
    if (const auto r = wavPCM16PayloadRange(wav))
        for (qsizetype at = r->start; at + 1 < r->end; at += 2) out.push_back(qFromLittleEndian<qint16>(wav.constData() + at));
    return out;
}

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

    std::vector<qint16> spoken = spokenPhrase(dir.path());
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

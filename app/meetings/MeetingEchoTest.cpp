#include "meetings/MeetingEcho.h"

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "dictation/SherpaEngine.h"
#include "dictation/WavWriter.h"
#include "meetings/MeetingCapture.h"
#include "meetings/MeetingChannelTranscription.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace murmelo;

namespace {

constexpr int RATE = MeetingEcho::SAMPLE_RATE;
constexpr double PI = 3.14159265358979323846;

// A voice-like signal: a pulse train whose pitch drifts, shaped by three formant resonators
// that move from syllable to syllable, in syllables of 120-300 ms with short pauses, between
// from and to seconds of a signal of the given length.
std::vector<double> voice(double seconds, double from, double to, double pitch, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<double> out(size_t(seconds * RATE), 0.0);
    double t = from;
    while (t < to) {
        const double len = 0.12 + 0.18 * u(rng);
        const double f1 = 350 + 450 * u(rng), f2 = 900 + 1300 * u(rng), f3 = 2300 + 700 * u(rng);
        double y[3][2] = {};
        double phase = 0;
        const size_t a = size_t(t * RATE), b = std::min(size_t(std::min(t + len, to) * RATE), out.size());
        for (size_t i = a; i < b; ++i) {
            const double local = double(i - a) / double(b - a);
            const double f0 = pitch * (1 + 0.12 * std::sin(2 * PI * 0.8 * double(i) / RATE + seed));
            phase += f0 / RATE;
            double x = 0.02 * (u(rng) - 0.5);
            if (phase >= 1) {
                phase -= 1;
                x += 1.0;
            }
            const double formants[3] = {f1, f2, f3};
            double sum = 0;
            for (int k = 0; k < 3; ++k) {
                const double r = std::exp(-PI * 90.0 * (k + 1) / RATE);
                const double c = 2 * r * std::cos(2 * PI * formants[k] / RATE);
                const double v = x + c * y[k][0] - r * r * y[k][1];
                y[k][1] = y[k][0];
                y[k][0] = v;
                sum += v / (k + 1);
            }
            out[i] += sum * std::sin(PI * local);  // the syllable's rise and fall
        }
        t += len + 0.04 + 0.12 * u(rng);
    }
    double energy = 0;
    size_t voiced = 0;
    for (double v : out)
        if (v != 0) energy += v * v, ++voiced;
    const double scale = voiced ? 0.12 / std::sqrt(energy / double(voiced)) : 0;
    for (double& v : out) v *= scale;
    return out;
}

// The speakers' sound as the microphone hears it: a few reflections and a soft low-pass,
// gain times louder, delay seconds later (earlier when negative) in the microphone's file.
std::vector<double> echoOf(const std::vector<double>& far, double gain, double delay) {
    const std::vector<std::pair<int, double>> room{{0, 1.0}, {32, 0.45}, {80, -0.3}, {176, 0.2}, {368, 0.1}, {900, 0.05}};
    std::vector<double> wet(far.size(), 0.0);
    for (size_t i = 0; i < far.size(); ++i)
        for (const auto& [at, g] : room)
            if (i >= size_t(at)) wet[i] += g * far[i - size_t(at)];
    double lp = 0;
    for (double& v : wet) v = lp = 0.6 * v + 0.4 * lp;
    std::vector<double> out(far.size(), 0.0);
    const long shift = std::lround(delay * RATE);
    for (long i = 0; i < long(out.size()); ++i) {
        const long j = i - shift;
        if (j >= 0 && j < long(wet.size())) out[size_t(i)] = gain * wet[size_t(j)];
    }
    return out;
}

std::vector<qint16> pcm(const std::vector<double>& s) {
    std::vector<qint16> out(s.size());
    for (size_t i = 0; i < s.size(); ++i) out[i] = qint16(std::clamp(std::lround(s[i] * 32767.0), -32768L, 32767L));
    return out;
}

template <typename T>
double energy(const std::vector<T>& s, double from, double to) {
    double e = 0;
    for (size_t i = size_t(from * RATE); i < size_t(to * RATE) && i < s.size(); ++i) e += double(s[i]) * double(s[i]);
    return e;
}

double dB(double ratio) { return 10 * std::log10(ratio); }

// The far side speaks from 0.2 to 10 s, the owner from 8 to 14 s: after the canceller has had
// some seconds to learn the room, 4.5-8 s holds the far side's echo alone and 10-14 s the
// owner's voice alone.
struct Scene {
    std::vector<qint16> far, near, echo, mic;
};

Scene mix(const std::vector<double>& far, const std::vector<double>& near, double gain, double delay, unsigned seed) {
    const std::vector<double> echo = echoOf(far, gain, delay);
    std::vector<double> mic(far.size());
    std::mt19937 rng(seed + 3);
    std::normal_distribution<double> hiss(0, 0.0005);
    for (size_t i = 0; i < mic.size(); ++i) mic[i] = near[i] + echo[i] + hiss(rng);
    return {pcm(far), pcm(near), pcm(echo), pcm(mic)};
}

Scene scene(double gain, double delay, unsigned seed) {
    const double seconds = 14;
    return mix(voice(seconds, 0.2, 10, 120, seed), voice(seconds, 8, 14, 190, seed + 7), gain, delay, seed);
}

// Spoken sentences from espeak-ng in one voice, from..to seconds of a signal of that length at
// the meeting rate, at the level of the synthetic voices; empty when espeak-ng is not there.
std::vector<double> spoken(const QString& voiceName, const QString& text, double seconds, double from, double to) {
    QTemporaryDir dir;
    const QString wav = dir.filePath("s.wav");
    QProcess p;
    p.start("espeak-ng", {"-v", voiceName, "-s", "150", "-w", wav, text});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    const std::optional<PcmSamples> pcm = SherpaEngine::pcmSamples(test::readFile(wav));
    if (!pcm) return {};
    std::vector<double> out(size_t(seconds * RATE), 0.0);
    const double step = double(pcm->sampleRate) / RATE;
    double energy = 0;
    size_t count = 0;
    for (size_t i = size_t(from * RATE), k = 0; i < size_t(to * RATE); ++i, ++k) {
        const double at = std::fmod(double(k) * step, double(pcm->samples.size() - 1));
        const size_t j = size_t(at);
        out[i] = pcm->samples[j] + (pcm->samples[j + 1] - pcm->samples[j]) * (at - double(j));
        energy += out[i] * out[i];
        ++count;
    }
    const double scale = 0.08 / std::sqrt(energy / double(count));
    for (double& v : out) v *= scale;
    return out;
}

}  // namespace

TEST(MeetingEcho, TheFarSideDropsTwentyDecibelsWhileTheOwnerKeepsHisLevel) {
    struct Row {
        double delay;  // s, the echo behind the far channel in the microphone's file
        double gain;
    };
    const std::vector<Row> rows{{0.0, 0.5}, {0.03, 0.3}, {0.15, 0.8}, {0.4, 1.0}, {1.0, 0.6}, {-0.12, 0.5}, {-0.6, 0.9}};
    unsigned seed = 11;
    for (const Row& r : rows) {
        const Scene s = scene(r.gain, r.delay, seed++);
        const std::vector<qint16> out = MeetingEcho::cancel(s.mic, s.far);
        ASSERT_EQ(out.size(), s.mic.size());
        const double farDrop = dB(energy(s.echo, 4.5, 8) / std::max(energy(out, 4.5, 8), 1.0));
        const double nearChange = dB(energy(out, 10, 14) / energy(s.near, 10, 14));
        const QString row = QString("delay %1 s, gain %2: far side down %3 dB, owner %4 dB")
                                .arg(r.delay).arg(r.gain).arg(farDrop, 0, 'f', 1).arg(nearChange, 0, 'f', 2);
        std::printf("%s\n", qPrintable(row));
        EXPECT_GE(farDrop, 20.0) << qPrintable(row);
        EXPECT_LE(std::abs(nearChange), 3.0) << qPrintable(row);
    }
}

TEST(MeetingEcho, RecordedSpeechOfTwoLanguagesIsCancelledAsWell) {
    const std::vector<double> far =
        spoken("ru", "Добрый день, коллеги. Давайте обсудим план на следующую неделю и сроки выпуска.", 14, 0.2, 10);
    const std::vector<double> near =
        spoken("en-us", "I think we can ship the first part on Friday, and the rest next month.", 14, 8, 14);
    if (far.empty() || near.empty()) GTEST_SKIP() << "espeak-ng is not installed (scripts/setup)";
    for (const auto& [delay, gain] : std::vector<std::pair<double, double>>{{0.05, 0.5}, {0.3, 0.9}, {-0.2, 0.7}}) {
        const Scene s = mix(far, near, gain, delay, 21);
        const std::vector<qint16> out = MeetingEcho::cancel(s.mic, s.far);
        const double farDrop = dB(energy(s.echo, 4.5, 8) / std::max(energy(out, 4.5, 8), 1.0));
        const double nearChange = dB(energy(out, 10, 14) / energy(s.near, 10, 14));
        const QString row = QString("speech, delay %1 s, gain %2: far side down %3 dB, owner %4 dB")
                                .arg(delay).arg(gain).arg(farDrop, 0, 'f', 1).arg(nearChange, 0, 'f', 2);
        std::printf("%s\n", qPrintable(row));
        EXPECT_GE(farDrop, 20.0) << qPrintable(row);
        EXPECT_LE(std::abs(nearChange), 3.0) << qPrintable(row);
    }
}

// The echo's delay jumps during a meeting (a stream catching up after an underrun): 250 ms
// later from the first minute on, beyond what the canceller's filter reaches.
TEST(MeetingEcho, TheReferenceFollowsTheEchoWhenItsDelayJumps) {
    const double seconds = 180;
    const std::vector<double> far = voice(seconds, 0.2, seconds, 130, 31);
    const std::vector<double> wet = echoOf(far, 0.7, 0.0);
    std::vector<double> mic(far.size(), 0.0);
    for (size_t i = 0; i < mic.size(); ++i) {
        const size_t delay = size_t((i < size_t(60 * RATE) ? 0.05 : 0.3) * RATE);
        if (i >= delay) mic[i] = wet[i - delay];
    }
    const std::vector<qint16> echo = pcm(mic), out = MeetingEcho::cancel(echo, pcm(far));
    // Before the jump, and from the first new line-up whose window the new delay fills on.
    for (const auto& [from, to] : std::vector<std::pair<double, double>>{{20, 58}, {100, 178}}) {
        const double drop = dB(energy(echo, from, to) / std::max(energy(out, from, to), 1.0));
        EXPECT_GE(drop, 20.0) << from << "-" << to << " s";
    }
}

TEST(MeetingEcho, TheLineUpFindsTheEchoEitherSideOfTheReference) {
    for (const double delay : {0.0, 0.25, -0.3, 1.2}) {
        const Scene s = scene(0.6, delay, 5);
        EXPECT_NEAR(MeetingEcho::echoDelay(s.mic, s.far), delay * RATE, 0.02 * RATE) << delay;
    }
    // Channels that share nothing are not shifted.
    const Scene s = scene(0.0, 0.0, 5);
    EXPECT_EQ(MeetingEcho::echoDelay(s.near, s.far), 0);
}

TEST(MeetingEcho, TheFileCopyMatchesTheInMemoryRunAndLeavesTheRecordingAlone) {
    QTemporaryDir dir;
    const Scene s = scene(0.7, 0.2, 3);
    auto write = [&](const QString& name, const std::vector<qint16>& samples) {
        const QString path = dir.filePath(name);
        QString error;
        auto w = WavWriter::create(path, RATE, &error);
        EXPECT_TRUE(w) << qPrintable(error);
        w->append(samples.data(), samples.size());
        w->finish();
        return path;
    };
    const QString mic = write("mic.wav", s.mic), far = write("system.wav", s.far);
    const QByteArray before = test::readFile(mic);
    QString error;
    ASSERT_TRUE(MeetingEcho::cancelFile(mic, far, dir.filePath("clean.wav"), &error)) << qPrintable(error);
    EXPECT_EQ(test::readFile(mic), before);
    const std::vector<float> clean = MeetingTranscriber::samples(dir.filePath("clean.wav"));
    const std::vector<qint16> expected = MeetingEcho::cancel(s.mic, s.far);
    ASSERT_EQ(clean.size(), expected.size());
    for (size_t i = 0; i < clean.size(); i += 997) ASSERT_EQ(qint16(std::lround(clean[i] * 32768.0f)), expected[i]) << i;

    // A far channel shorter than the microphone: the rest is passed on, no sample is lost.
    const QString shortFar = write("short.wav", std::vector<qint16>(s.far.begin(), s.far.begin() + RATE));
    ASSERT_TRUE(MeetingEcho::cancelFile(mic, shortFar, dir.filePath("clean2.wav"), &error));
    EXPECT_EQ(MeetingTranscriber::samples(dir.filePath("clean2.wav")).size(), s.mic.size());
    // An unreadable input is an error, and nothing is written.
    EXPECT_FALSE(MeetingEcho::cancelFile(dir.filePath("none.wav"), far, dir.filePath("clean3.wav"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("clean3.wav")));
}

TEST(MeetingEcho, TheTranscriptionHearsTheCleanedMicrophoneOnlyWithTheSettingAndAFarChannel) {
    test::TestEnvironment env;
    const Scene s = scene(0.7, 0.1, 9);
    auto write = [&](const QString& name, const std::vector<qint16>& samples) {
        const QString path = env.root() + "/" + name;
        QString error;
        auto w = WavWriter::create(path, RATE, &error);
        w->append(samples.data(), samples.size());
        w->finish();
        return path;
    };
    const QString mic = write("mic.wav", s.mic), far = write("system.wav", s.far);
    {
        const MeetingEcho::EchoFreeMicrophone off(mic, far);
        EXPECT_EQ(off.path(), mic);
    }
    env.defaults().set(MeetingCapture::ECHO_CANCEL_KEY, true);
    {
        const MeetingEcho::EchoFreeMicrophone microphoneOnly(mic, std::nullopt);
        EXPECT_EQ(microphoneOnly.path(), mic);
    }
    QString copy;
    {
        const MeetingEcho::EchoFreeMicrophone on(mic, far);
        copy = on.path();
        ASSERT_NE(copy, mic);
        EXPECT_EQ(MeetingTranscriber::samples(copy).size(), s.mic.size());
        EXPECT_TRUE(env.logContains("встреча/микрофон: эхо собеседника вычтено по его каналу (сдвиг 100 мс)"))
            << env.logText().toStdString();
    }
    EXPECT_FALSE(QFile::exists(copy));
    // A far channel that cannot be read leaves the recording as it is, and says so.
    const MeetingEcho::EchoFreeMicrophone broken(mic, env.root() + "/none.wav");
    EXPECT_EQ(broken.path(), mic);
    EXPECT_TRUE(env.logContains("⚠ встреча/микрофон: эхо собеседника не вычтено ("));
}

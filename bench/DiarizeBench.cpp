// The far side's voices over one hour of audio:
// - the diarisation tool (build/bin/murmelo-diarize) on the voice models in
//   DiarizeModels::folder() (MURMELO_DIARIZE_MODELS names another), one core: its real-time
//   factor, the goal being under 0.1. Without the models it says so and measures nothing.
// - the echo canceller over an hour of microphone against an hour of far side.
// The audio is voice-like: pulse trains through moving formants, three speakers taking turns
// of 5-40 s with pauses.
#include "meetings/DiarizeModels.h"
#include "meetings/MeetingEcho.h"
#include "dictation/Wav.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <random>

using namespace murmelo;

namespace {

constexpr int RATE = 16000;
constexpr double HOUR = 3600;

std::vector<qint16> meeting(double seconds, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<qint16> out(size_t(seconds * RATE), 0);
    const double pitches[3] = {110, 170, 230};
    size_t at = 0;
    while (at < out.size()) {
        const int speaker = int(u(rng) * 3);
        const size_t turnEnd = std::min(out.size(), at + size_t((5 + 35 * u(rng)) * RATE));
        while (at < turnEnd) {
            const size_t syllable = std::min(turnEnd, at + size_t((0.12 + 0.18 * u(rng)) * RATE));
            const double f1 = 350 + 450 * u(rng), f2 = 900 + 1300 * u(rng);
            double y[2][2] = {};
            double phase = 0;
            for (size_t i = at; i < syllable; ++i) {
                phase += pitches[speaker] / RATE;
                double x = 0.02 * (u(rng) - 0.5);
                if (phase >= 1) phase -= 1, x += 1;
                double sum = 0;
                const double f[2] = {f1, f2};
                for (int k = 0; k < 2; ++k) {
                    const double r = std::exp(-M_PI * 90.0 * (k + 1) / RATE);
                    const double v = x + 2 * r * std::cos(2 * M_PI * f[k] / RATE) * y[k][0] - r * r * y[k][1];
                    y[k][1] = y[k][0];
                    y[k][0] = v;
                    sum += v / (k + 1);
                }
                const double rise = std::sin(M_PI * double(i - at) / double(syllable - at));
                out[i] = qint16(std::clamp(sum * rise * 1500.0, -32000.0, 32000.0));
            }
            at = syllable + size_t((0.04 + 0.12 * u(rng)) * RATE);
        }
        at += size_t((0.3 + 1.5 * u(rng)) * RATE);
    }
    return out;
}

bool writeWav(const QString& path, const std::vector<qint16>& samples) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(wavHeader(qint64(samples.size()) * 2));
    return f.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size()) * 2) ==
           qint64(samples.size()) * 2;
}

void BM_DiarizeOneHour(benchmark::State& state) {
    if (!QFileInfo(DiarizeModels::segmentationPath()).isFile() || !QFileInfo(DiarizeModels::embeddingPath()).isFile()) {
        std::printf("no voice models in %s: download them on the meetings page (or name a folder in %s); "
                    "nothing measured\n",
                    qPrintable(DiarizeModels::folder()), DiarizeModels::FOLDER_ENVIRONMENT_KEY);
        state.SkipWithError("no voice models");
        for (auto _ : state) {
        }
        return;
    }
    QTemporaryDir dir;
    const QString wav = dir.filePath("system.wav");
    if (!writeWav(wav, meeting(HOUR, 7))) {
        state.SkipWithError("cannot write the audio");
        for (auto _ : state) {
        }
        return;
    }
    const QString tool = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(DiarizeModels::TOOL_NAME);
    double seconds = 0;
    for (auto _ : state) {
        QProcess p;
        QElapsedTimer timer;
        timer.start();
        p.start(tool, {"process", wav, "--mode", "offline", "--threshold", "0.8", "--output", dir.filePath("out.json")});
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            state.SkipWithError(qPrintable(QString::fromUtf8(p.readAllStandardError())));
            break;
        }
        seconds = double(timer.elapsed()) / 1000.0;
        state.SetIterationTime(seconds);
    }
    state.counters["real_time_factor"] = seconds / HOUR;
    std::printf("models in %s: %.1f s for an hour, real-time factor %.3f (goal < 0.1)\n",
                qPrintable(DiarizeModels::folder()), seconds, seconds / HOUR);
}
BENCHMARK(BM_DiarizeOneHour)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_EchoCancelOneHour(benchmark::State& state) {
    const std::vector<qint16> far = meeting(HOUR, 3);
    std::vector<qint16> mic = meeting(HOUR, 4);
    for (size_t i = 2400; i < mic.size(); ++i) mic[i] = qint16(std::clamp(int(mic[i]) + int(far[i - 2400]) / 2, -32768, 32767));
    for (auto _ : state) benchmark::DoNotOptimize(MeetingEcho::cancel(mic, far).data());
    state.counters["real_time_factor"] =
        benchmark::Counter(HOUR * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EchoCancelOneHour)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

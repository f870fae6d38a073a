// The quick panel's picture through its unfold, as the window paints it: every frame of the
// 0.88 s opening (60 a second) rendered at the test desktop's pixel ratio, with a compositor
// (the picture as it is) and without one (made opaque where the window's shape shows it).
// The time says what the whole opening costs the main thread in milliseconds; the counters
// cpu_ms what it costs the process (the painter's thread pool too) and rest_frame_ms one frame
// at rest. Each opening has a view of its own, so the parts painted once per look are counted;
// the ...Again runs open one view again and again, as the panel is opened after its first time.
// The opening is meant to cost about what a few frames of a full repaint do, at most 50 ms of
// processor for the whole unfold.
#include "presence/QuickPanel.h"
#include "presence/QuickPanelView.h"
#include "presence/QuickPanelTestSupport.h"
#include "platform/Service.h"
#include "sim/ManualMainQueue.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

using namespace murmelo;

// Processor time of all the process's threads: the painter hands large fills to a pool.
double processCpuMs() {
    timespec at{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &at);
    return double(at.tv_sec) * 1e3 + double(at.tv_nsec) / 1e6;
}

// The panel's model with two dictations, on a manual clock.
struct Scene {
    sim::ManualClock clock;
    sim::ManualMainQueue queue{clock};
    ScopedService<Clock> clockScope{clock};
    ScopedService<MainQueue> queueScope{queue};
    test::NoNeighbours neighbours;
    QuickPanelState state{neighbours};
    UnfoldDriver driver;

    Scene() {
        state.history = QStringList{QStringLiteral("Первая надиктовка о встрече в четверг"),
                                    QStringLiteral("Вторая, короче")};
    }
    // Every frame of one opening, as the window paints them; how many there were.
    int unfold(const QuickPanelView& view, bool compositing) {
        driver.play();
        for (int frames = 1;; ++frames) {
            benchmark::DoNotOptimize(view.render(1, true, std::nullopt, false, std::nullopt, !compositing).constBits());
            if (!driver.isRunning()) return frames;
            queue.advance(UnfoldDriver::FRAME_INTERVAL);
        }
    }
};

void BM_QuickPanelUnfold(benchmark::State& bench, bool compositing) {
    Scene scene;
    double restMs = 0, cpuMs = 0;
    int frames = 0;
    for (auto _ : bench) {
        // A view of its own for each opening: what it paints once per look is paid each time.
        QuickPanelView view(scene.state, scene.driver, 28, 200, DropPlacement::top);
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = processCpuMs();
        frames = scene.unfold(view, compositing);
        bench.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        cpuMs = processCpuMs() - cpu0;
        QElapsedTimer one;
        one.start();
        benchmark::DoNotOptimize(view.render(1, true, std::nullopt, false, std::nullopt, !compositing).constBits());
        restMs = double(one.nsecsElapsed()) / 1e6;
    }
    bench.counters["frames"] = frames;
    bench.counters["cpu_ms"] = cpuMs;
    bench.counters["rest_frame_ms"] = restMs;
}

// The same view opened again and again, as the panel is after its first open: its parts are
// painted already and its pictures' memory is its own.
void BM_QuickPanelUnfoldAgain(benchmark::State& bench, bool compositing) {
    Scene scene;
    QuickPanelView view(scene.state, scene.driver, 28, 200, DropPlacement::top);
    scene.unfold(view, compositing);
    double cpuMs = 0;
    for (auto _ : bench) {
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = processCpuMs();
        scene.unfold(view, compositing);
        bench.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        cpuMs = processCpuMs() - cpu0;
    }
    bench.counters["cpu_ms"] = cpuMs;
}

}  // namespace

BENCHMARK_CAPTURE(BM_QuickPanelUnfold, compositor, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuickPanelUnfold, plain, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuickPanelUnfoldAgain, compositor, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuickPanelUnfoldAgain, plain, false)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

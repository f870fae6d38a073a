// The quick panel's picture through its unfold, as the window paints it: every frame of the
// 0.88 s opening (60 a second) rendered at the test desktop's pixel ratio, with a compositor
// (the picture as it is) and without one (made opaque where the window's shape shows it).
// The counters say what the whole opening costs the main thread in milliseconds, and one
// frame at rest; the opening is meant to cost about what a few frames of a full repaint do,
// at most 50 ms of processor for the whole unfold.
#include "presence/QuickPanel.h"
#include "presence/QuickPanelView.h"
#include "platform/Service.h"
#include "sim/ManualMainQueue.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

using namespace murmelo;

struct QuietNeighbours final : QuickPanelNeighbours {
    bool layoutEnabled() override { return true; }
    bool spellEnabled() override { return false; }
    bool meetingRecording() override { return false; }
    bool meetingHotkeyEnabled() override { return true; }
    bool onboardingCanResume() override { return false; }
    void resumeOnboarding() override {}
    void toggleMeetingCapture() override {}
    void openMeeting(const MeetingStore::Folder&) override {}
};

void BM_QuickPanelUnfold(benchmark::State& bench, bool compositing) {
    sim::ManualClock clock;
    sim::ManualMainQueue queue(clock);
    ScopedService<Clock> clockScope(clock);
    ScopedService<MainQueue> queueScope(queue);
    QuietNeighbours neighbours;
    QuickPanelState state(neighbours);
    state.history = QStringList{QStringLiteral("Первая надиктовка о встрече в четверг"),
                                QStringLiteral("Вторая, короче")};
    UnfoldDriver driver;
    QuickPanelView view(state, driver, 28, 200, DropPlacement::top);
    double restMs = 0;
    int frames = 0;
    for (auto _ : bench) {
        QElapsedTimer wall;
        wall.start();
        driver.play();
        frames = 0;
        while (true) {
            const QImage image = view.render(1, true);
            const QImage shown = compositing ? image : opaqueWhereShaped(image);
            benchmark::DoNotOptimize(shown.constBits());
            ++frames;
            if (!driver.isRunning()) break;
            queue.advance(UnfoldDriver::FRAME_INTERVAL);
        }
        bench.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        QElapsedTimer one;
        one.start();
        benchmark::DoNotOptimize(view.render(1, true).constBits());
        restMs = double(one.nsecsElapsed()) / 1e6;
    }
    bench.counters["frames"] = frames;
    bench.counters["rest_frame_ms"] = restMs;
}

}  // namespace

BENCHMARK_CAPTURE(BM_QuickPanelUnfold, compositor, true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QuickPanelUnfold, plain, false)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

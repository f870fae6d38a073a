// Also one frame of the water design at its top window (214x127 points at 2x), one bead
// render per display scale as the renderer child does it, a bead from the child as a caller
// waits for it, and the prewarm's own call, which must return at once on the main thread.
//
// One frame of the light design, all four passes, at the top window's size (560x340 points at
// 2x, so 1120x680 pixels) on the test desktop's OpenGL, finished before the clock stops. On a
// machine without a graphics processor (Mesa's software renderer, LIBGL_ALWAYS_SOFTWARE=1)
// this is the processor time the drop costs per frame while a user speaks. Run inside
// scripts/desktop-session; --benchmark_repetitions gives the spread, and the median and p99
// of the frames are reported as counters.
//
// And what the shown drop costs the main thread: a drop window of each design at the top of
// the screen, at rest and while the user speaks, for a few seconds of the event loop; the main
// thread's busy time (every event it handles) per frame that reached the screen, and how long
// a ping posted to the main thread every few milliseconds waited (p99 and the longest), which
// is what a key waits behind a frame; and the main thread's processor time per frame.
#include "MeteredApplication.h"
#include "ShownDrop.h"
#include "presence/BeadDrop.h"
#include "presence/RasterDropPainter.h"
#include "presence/SolarPasses.h"
#include "presence/WaterShader.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <benchmark/benchmark.h>
#include <thread>
#include <vector>

namespace {

using namespace murmelo;
using bench::MeteredApplication;
using bench::threadCpuSeconds;

void spread(benchmark::State& state, std::vector<double>& frames) {
    std::sort(frames.begin(), frames.end());
    if (frames.empty()) return;
    state.counters["median_ms"] = frames[frames.size() / 2] * 1e3;
    state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)] * 1e3;
}

// Renders one frame per iteration into a target of `size` on the shared context, finished
// before the clock stops. `makeFrame()` runs with the context current and returns what draws
// one frame, `(time, framebuffer)`; it is dropped before the context is released.
template <typename MakeFrame>
void timeFrames(benchmark::State& state, QSize size, MakeFrame&& makeFrame) {
    if (!DropGraphics::shared().ready() || !DropGraphics::shared().makeCurrent()) {
        state.SkipWithError("needs OpenGL 3.3 (scripts/desktop-session)");
        return;
    }
    {
        auto frame = makeFrame();
        Gl::RenderTarget out;
        out.create(size, Gl::TargetFormat::rgba8);
        std::vector<double> frames;
        float time = 0;
        for (auto _ : state) {
            time += 1.0f / 60;
            QElapsedTimer t;
            t.start();
            frame(time, out.framebuffer());
            QOpenGLContext::currentContext()->functions()->glFinish();
            const double seconds = t.nsecsElapsed() / 1e9;
            frames.push_back(seconds);
            state.SetIterationTime(seconds);
        }
        spread(state, frames);
    }
    DropGraphics::shared().context()->doneCurrent();
}

void BM_SolarFrameTop2x(benchmark::State& state) {
    const QSize size(1120, 680);
    timeFrames(state, size, [size] {
        // A speaking user: the light fully out, the voice moving, motes flying.
        SolarUniforms u;
        u.scale = 2;
        u.reveal = 1;
        u.levelFast = 0.35f;
        return [u, size, passes = std::make_unique<SolarPasses>()](float time, GLuint target) mutable {
            u.time = time;
            passes->render(u, false, target, size);
        };
    });
}
BENCHMARK(BM_SolarFrameTop2x)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_WaterFrameTop2x(benchmark::State& state) {
    const QSize size(428, 254);
    timeFrames(state, size, [size] {
        // A speaking user: the drop fully out, trembling and rippling.
        DropUniforms u;
        u.scale = 2;
        u.emerge = 1;
        u.lv = 0.35f;
        u.lvF = 0.35f;
        return [u, size, pass = std::make_unique<WaterPass>()](float time, GLuint target) mutable {
            u.time = time;
            pass->render(u, target, size);
        };
    });
}
BENCHMARK(BM_WaterFrameTop2x)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// One frame of each design by the raster painter, as a window gets it where OpenGL would be
// drawn by the processor: the processor time of the thread that paints. Arguments: the design
// (0 light, 1 water) and the scale (1 or 2).
void BM_RasterFrame(benchmark::State& state) {
    const bool water = state.range(0) != 0;
    const int scale = int(state.range(1));
    const QSize size = water ? QSize(214 * scale, 127 * scale) : QSize(560 * scale, 340 * scale);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    RasterDropPainter painter;
    SolarUniforms light;
    light.scale = float(scale);
    light.reveal = 1;
    light.levelFast = 0.35f;
    DropUniforms drop;
    drop.scale = float(scale);
    drop.emerge = 1;
    drop.lv = 0.35f;
    drop.lvF = 0.35f;
    std::vector<double> frames;
    float time = 0;
    for (auto _ : state) {
        time += 1.0f / 30;
        const double cpu0 = threadCpuSeconds();
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            if (water) {
                drop.time = time;
                painter.paintWater(p, drop, size);
            } else {
                light.time = time;
                painter.paintLight(p, light, false, size);
            }
        }
        const double seconds = threadCpuSeconds() - cpu0;
        frames.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    spread(state, frames);
}
BENCHMARK(BM_RasterFrame)
    ->ArgNames({"water", "scale"})
    ->ArgsProduct({{0, 1}, {1, 2}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

void BM_BeadRender(benchmark::State& state) {
    const double scale = state.range(0) / 2.0;
    // The first render compiles the program; the prewarm pays it once for all scales.
    if (BeadDrop::render(BEAD_BOX_PT, BEAD_BODY_PT, scale).isNull()) {
        state.SkipWithError("needs OpenGL 3.3 (scripts/desktop-session)");
        return;
    }
    std::vector<double> frames;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(BeadDrop::render(BEAD_BOX_PT, BEAD_BODY_PT, scale));
        const double seconds = t.nsecsElapsed() / 1e9;
        frames.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    spread(state, frames);
}
// Scales 1, 1.5, 2 and 3, given in halves.
BENCHMARK(BM_BeadRender)->Arg(2)->Arg(3)->Arg(4)->Arg(6)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// What a caller waits for a bead no one rendered yet: the renderer child's start, its OpenGL
// driver, the compile and the render of one scale, and the pixels back through the pipe.
void BM_BeadImageFromTheChild(benchmark::State& state) {
    std::vector<double> calls;
    for (auto _ : state) {
        BeadDrop::switchOffForTesting(false);  // forgets the images
        QElapsedTimer t;
        t.start();
        const QImage image = BeadDrop::image(2);
        const double seconds = t.nsecsElapsed() / 1e9;
        if (image.isNull()) {
            state.SkipWithError("no bead from the child (scripts/desktop-session, build/bin/murmelo)");
            return;
        }
        calls.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    spread(state, calls);
}
BENCHMARK(BM_BeadImageFromTheChild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BeadPrewarmOnTheMainThread(benchmark::State& state) {
    std::vector<double> calls;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        BeadDrop::prewarm();
        const double seconds = t.nsecsElapsed() / 1e9;
        calls.push_back(seconds);
        state.SetIterationTime(seconds);
        QThreadPool::globalInstance()->waitForDone();
    }
    spread(state, calls);
}
BENCHMARK(BM_BeadPrewarmOnTheMainThread)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

MeteredApplication* metered() { return static_cast<MeteredApplication*>(QCoreApplication::instance()); }

// Posts a ping to the main thread every few milliseconds from a thread of its own, the next
// one after the answer, and keeps how long each waited.
class MainThreadPinger {
public:
    MainThreadPinger() : thread_([this] { run(); }) {}
    ~MainThreadPinger() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    std::vector<double> waitsMs() {
        std::lock_guard lock(mutex_);
        return waits_;
    }

private:
    void run() {
        using Clock = std::chrono::steady_clock;
        std::unique_lock lock(mutex_);
        while (!stop_) {
            const auto sent = Clock::now();
            answered_ = false;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this] {
                    {
                        std::lock_guard l(mutex_);
                        answered_ = true;
                    }
                    wake_.notify_all();
                },
                Qt::QueuedConnection);
            wake_.wait(lock, [this] { return answered_ || stop_; });
            if (answered_) waits_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
            wake_.wait_for(lock, std::chrono::milliseconds(4), [this] { return stop_; });
        }
        // A ping still on its way must not find this object gone.
        wake_.wait(lock, [this] { return answered_; });
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool answered_ = true;
    std::vector<double> waits_;
    std::thread thread_;
};

// Arguments: the design (0 light, 1 water), whether the user speaks (0 at rest, 1 recording)
// and how the window draws (0 OpenGL, 1 the raster painter).
void BM_ShownDropMainThreadPerFrame(benchmark::State& state) {
    const OrbDesign design = state.range(0) == 0 ? OrbDesign::light : OrbDesign::water;
    const DropState shown = state.range(1) != 0 ? DropState::recording : DropState::idle;
    for (auto _ : state) {
        std::unique_ptr<DropRenderer> view;
        if (state.range(2) == 0) view = bench::showDrop<GlDropView>(design, shown);
        else view = bench::showDrop<RasterDropView>(design, shown);
        if (!view) {
            state.SkipWithError("no drop window (scripts/desktop-session with OpenGL 3.3)");
            return;
        }
        // The first frames load the programs' targets: measured from the second second on. The
        // busy time is measured without the pings, which are handled on the main thread too.
        bench::spinEventLoop(1.0);
        const double seconds = 4.0;
        const long framesBefore = view->presentedFrames();
        metered()->busyNs = metered()->longestNs = 0;
        const double cpu0 = threadCpuSeconds();
        bench::spinEventLoop(seconds);
        const double cpuMs = (threadCpuSeconds() - cpu0) * 1e3;
        const long frames = view->presentedFrames() - framesBefore;
        const double busyMs = double(metered()->busyNs) / 1e6;
        const double perFrameMs = frames > 0 ? busyMs / double(frames) : 0;
        state.SetIterationTime(perFrameMs / 1e3);
        state.counters["frames_per_s"] = double(frames) / seconds;
        state.counters["main_ms_per_frame"] = perFrameMs;
        state.counters["main_busy_ms_per_s"] = busyMs / seconds;
        // The busy time less what the main thread waited for a processor on a loaded machine.
        state.counters["main_cpu_ms_per_frame"] = frames > 0 ? cpuMs / double(frames) : 0;
        state.counters["longest_event_ms"] = double(metered()->longestNs) / 1e6;
        std::vector<double> waits;
        {
            MainThreadPinger pinger;
            bench::spinEventLoop(seconds);
            waits = pinger.waitsMs();
        }
        std::sort(waits.begin(), waits.end());
        if (!waits.empty()) {
            state.counters["ping_p99_ms"] = waits[std::min(waits.size() - 1, waits.size() * 99 / 100)];
            state.counters["ping_max_ms"] = waits.back();
        }
        view->set(DropState::idle, false, false);
        view->teardown();
        view->window()->hide();
    }
}
BENCHMARK(BM_ShownDropMainThreadPerFrame)
    ->ArgNames({"water", "recording", "raster"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    MeteredApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The welcome scene on the main thread, where a frame is 16.7 ms: the whole finale stepped at
// 60 frames a second from a cast made while the wand sheds as many sparks as it can, the
// glow mesh built each of those frames, and one posed wand. Counters give the time per frame.
#include "onboarding/MagicScene.h"

#include <benchmark/benchmark.h>

namespace {

using namespace murmelo;

constexpr float FRAME = 1.0f / 60;

// A scene right after a wide, fast wave casts: the spark list as full as a hand makes it
// (the wand sheds at most 490 sparks a second and each lives 0.4 to 1.3 s, so about 390 with
// the cast's burst; the limit of 650 is a bound, not a state input can reach).
MagicScene castAfterAWave() {
    MagicScene scene;
    for (int frame = 0; frame < 120; ++frame) scene.advance(FRAME);
    for (int frame = 0; frame < 600 && scene.isWaiting(); ++frame) {
        const int k = frame % 30;
        const float s = float(k < 15 ? k : 30 - k) / 15;
        scene.move({270 + 900 * s, 450});
        scene.advance(FRAME);
    }
    return scene;
}

void BM_MagicFinaleAdvance(benchmark::State& state) {
    const MagicScene start = castAfterAWave();
    state.counters["sparks_at_cast"] = double(start.sparks().size());
    int frames = 0;
    for (auto _ : state) {
        MagicScene scene = start;
        frames = 0;
        while (!scene.finished()) {
            scene.advance(FRAME);
            ++frames;
        }
        benchmark::DoNotOptimize(scene.sparks().data());
    }
    state.counters["frames"] = frames;
    state.counters["per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MagicFinaleAdvance)->Unit(benchmark::kMillisecond);

// Every frame of the finale with its glow mesh, as the renderer asks for it.
void BM_MagicFinaleFrames(benchmark::State& state) {
    const MagicScene start = castAfterAWave();
    int frames = 0;
    for (auto _ : state) {
        MagicScene scene = start;
        frames = 0;
        while (!scene.finished()) {
            scene.advance(FRAME);
            MagicMeshBuilder glow = scene.effects();
            MagicMeshBuilder wand = scene.geometry();
            benchmark::DoNotOptimize(glow.vertices.data());
            benchmark::DoNotOptimize(wand.vertices.data());
            ++frames;
        }
    }
    state.counters["per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MagicFinaleFrames)->Unit(benchmark::kMillisecond);

void BM_MagicGeometry(benchmark::State& state) {
    MagicScene scene;
    scene.advance(FRAME);
    for (auto _ : state) {
        MagicMeshBuilder wand = scene.geometry();
        benchmark::DoNotOptimize(wand.vertices.data());
    }
}
BENCHMARK(BM_MagicGeometry)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

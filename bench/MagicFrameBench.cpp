// One full frame of the welcome scene at the test desktop's screen size (1280x800 pixels): the
// wand and its glow four times multisampled with the resolve, then the light reveal's passes
// (field, two blurs, composite, overlay) at the presence canvas, finished before the clock
// stops. On a machine without a graphics processor (Mesa's software renderer,
// LIBGL_ALWAYS_SOFTWARE=1) this is the processor time the scene costs per frame. Run inside
// scripts/desktop-session; the median and p99 of the frames and the one-minute load average
// while they ran are reported as counters.
#include "onboarding/MagicRenderer.h"
#include "onboarding/MagicScene.h"
#include "presence/SolarPasses.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <vector>

namespace {

using namespace murmelo;

constexpr float FRAME = 1.0f / 60;

// A 1280x800 screen's scene, cast by Space and stepped to that time after the cast: 1.0 s is
// the spell in flight with its plume and sparks, 2.5 s the light opening at the presence.
std::unique_ptr<MagicScene> sceneAt(float secondsAfterCast) {
    auto scene = MagicScene::forScreen(1280, 800);
    scene->destination = {scene->width / 2, MagicScene::height - 23.25f * scene->presenceScale};
    for (int i = 0; i < 60; ++i) scene->advance(FRAME);
    scene->summon();
    while (scene->elapsed() < secondsAfterCast) scene->advance(FRAME);
    return scene;
}

void BM_MagicFrame1280x800(benchmark::State& state) {
    const float after = float(state.range(0)) / 10;
    auto scene = sceneAt(after);
    if (!DropGraphics::shared().ready() || !DropGraphics::shared().makeCurrent()) {
        state.SkipWithError("needs OpenGL 3.3 (scripts/desktop-session)");
        return;
    }
    {
        auto renderer = MagicRenderer::make(*scene);
        if (!renderer) {
            state.SkipWithError("the scene's programs do not build");
            return;
        }
        Gl::RenderTarget out;
        out.create(QSize(1280, 800), Gl::TargetFormat::rgba8);
        auto& f = *QOpenGLContext::currentContext()->functions();
        // The first frame makes the targets; it is not a frame the user waits for twice.
        renderer->encode(out.framebuffer(), QSize(1280, 800));
        f.glFinish();
        const MagicScene start = *scene;
        std::vector<double> frames;
        double load = 0;
        for (auto _ : state) {
            // The same stretch of the scene over and over: each frame steps 1/60 s from the
            // chosen moment and comes back every half second.
            if (frames.size() % 30 == 0) *scene = start;
            scene->advance(FRAME);
            QElapsedTimer t;
            t.start();
            const bool drawn = renderer->encode(out.framebuffer(), QSize(1280, 800));
            f.glFinish();
            const double seconds = t.nsecsElapsed() / 1e9;
            if (!drawn) {
                state.SkipWithError("a frame was not drawn");
                break;
            }
            frames.push_back(seconds);
            state.SetIterationTime(seconds);
        }
        double averages[1] = {0};
        if (getloadavg(averages, 1) == 1) load = averages[0];
        std::sort(frames.begin(), frames.end());
        if (!frames.empty()) {
            state.counters["median_ms"] = frames[frames.size() / 2] * 1e3;
            state.counters["p99_ms"] = frames[std::min(frames.size() - 1, frames.size() * 99 / 100)] * 1e3;
            state.counters["vertices"] = renderer->lastVertexCount();
        }
        state.counters["load1"] = load;
    }
    DropGraphics::shared().context()->doneCurrent();
}
// Tenths of a second after the cast: in flight, and with the light open.
BENCHMARK(BM_MagicFrame1280x800)->Arg(10)->Arg(25)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

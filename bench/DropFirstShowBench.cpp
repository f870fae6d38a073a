// What the first drop of a process costs the main thread on the OpenGL path:
//   murmelo_drop_first_show_bench [light|water] [IDLE_SECONDS]
// Run inside scripts/desktop-session (the test desktop's OpenGL is Mesa's software renderer,
// which stands in for a graphics processor's driver here). As the program does it: the drop's
// view is made when the drop windows are set up, the process then idles IDLE_SECONDS (default
// 3) as a user would before the first dictation, and the window is shown and unfolds as a
// recording drop. One line in milliseconds: the show's own call (what the key that asked for
// it waits), the longest event the main thread handled from the show until half a second
// after the first frame reached the window, the main thread's processor time over the same
// span, and when the first frame reached the window. Each run is one process: the first show
// of a process is what is measured.
#include "MeteredApplication.h"
#include "ShownDrop.h"

#include <QElapsedTimer>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace murmelo;
using bench::MeteredApplication;
using bench::spinEventLoop;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    MeteredApplication app(argc, argv);
    const OrbDesign design = argc > 1 && std::strcmp(argv[1], "water") == 0 ? OrbDesign::water : OrbDesign::light;
    const double idle = argc > 2 ? std::atof(argv[2]) : 3.0;

    const DropRenderTransform transform = DropRenderTransform::top(0, design);
    GlDropView view(transform, design, [] { return 0.3; });
    if (design == OrbDesign::light) view.configureSolarTop();
    QWindow* win = view.window();
    win->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                  Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize size = transform.canvasSize.toSize();
    win->setGeometry(screen.x() + (screen.width() - size.width()) / 2, screen.y(), size.width(), size.height());
    spinEventLoop(idle);

    app.longestNs = 0;
    const double cpu0 = bench::threadCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    // What the drop windows do as a window is to be shown: ask whether the views can draw, show
    // it, start its clock and pass the state.
    if (!DropGraphics::shared().ready()) {
        std::fprintf(stderr, "no OpenGL 3.3 (run inside scripts/desktop-session)\n");
        return 1;
    }
    win->show();
    view.startAnim();
    view.set(DropState::recording, false, false);
    const double showMs = double(clock.nsecsElapsed()) / 1e6;
    while (view.presentedFrames() == 0 && clock.elapsed() < 20000) spinEventLoop(0.005);
    if (view.presentedFrames() == 0) {
        std::fprintf(stderr, "no frame reached the window in 20 s\n");
        return 1;
    }
    const double firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
    spinEventLoop(0.5);
    std::printf("%s show_ms %.1f longest_event_ms %.1f main_cpu_ms %.1f first_frame_ms %.1f\n",
                design == OrbDesign::light ? "light" : "water", showMs, double(app.longestNs) / 1e6,
                (bench::threadCpuSeconds() - cpu0) * 1e3, firstFrameMs);
    view.teardown();
    win->hide();
    return 0;
}

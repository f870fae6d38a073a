#pragma once
// A drop window of one design at the top centre of the primary screen, shown and animating as
// the program shows it, for the benches that measure what it costs and what it holds up.
#include "presence/GlDropView.h"
#include "presence/RasterDropView.h"
#include "presence/SolarPasses.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <memory>
#include <type_traits>

namespace murmelo::bench {

inline void spinEventLoop(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// The view (drawn with OpenGL, or with the raster painter), exposed and in that state; none
// when its window was never exposed (no display) or the drop cannot draw. A recording drop
// hears a voice that rises and falls.
template <typename View = GlDropView>
inline std::unique_ptr<View> showDrop(OrbDesign design, DropState state) {
    if (std::is_same_v<View, GlDropView> && !DropGraphics::shared().ready()) return nullptr;
    const DropRenderTransform transform = DropRenderTransform::top(0, design);
    auto view = std::make_unique<View>(transform, design, [] {
        static QElapsedTimer clock;
        if (!clock.isValid()) clock.start();
        return 0.35 + 0.25 * std::sin(clock.elapsed() / 1000.0 * 7);
    });
    if (design == OrbDesign::light) view->configureSolarTop();
    QWindow* win = view->window();
    win->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                  Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize size = transform.canvasSize.toSize();
    win->setGeometry(screen.x() + (screen.width() - size.width()) / 2, screen.y(), size.width(), size.height());
    win->show();
    QElapsedTimer exposing;
    exposing.start();
    while (!win->isExposed() && exposing.elapsed() < 10000) spinEventLoop(0.02);
    if (!win->isExposed()) return nullptr;
    view->startAnim();
    view->set(state, false, false);
    return view;
}

}  // namespace murmelo::bench

// A drop window drawn by the raster painter on the test desktop, as the program shows it
// where OpenGL would be drawn by the processor.
#include "DesktopHarness.h"
#include "ImageMeasures.h"
#include "presence/DropDrawing.h"
#include "presence/RasterDropView.h"
#include "presence/SolarPasses.h"

#include <QCoreApplication>
#include <QProcess>

#include <QElapsedTimer>
#include <QImage>
#include <gtest/gtest.h>

// Last: Xlib's macros would break the headers above.
#include "X11Windows.h"
#include <X11/Xlib.h>

using namespace murmelo;

namespace {

class ProbeRasterView : public RasterDropView {
public:
    ProbeRasterView()
        : RasterDropView(DropRenderTransform::top(0, OrbDesign::water), OrbDesign::water, [] { return 0.0; }) {}
    using RasterDropView::submitWater;
};

// A frame reaches the screen as it is handed in, painted off the main thread, and counts as
// presented once there; an exposure's repaint is not counted; a hidden window gives its pixels back and, shown again, shows its
// last frame at once though no clock runs.
TEST(DesktopDropRaster, AFrameReachesTheScreenAndAHiddenWindowKeepsNothingButItsLastFrame) {
    if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    // Where the full drop hangs and the resting strip (7 pt) does not reach.
    const QRect window(500, 0, 214, 127), below(500 + 107 - 30, 12, 60, 24);
    auto grab = [&] { return test::screenImage(d, below.x(), below.y(), below.width(), below.height()); };
    {
        ProbeRasterView view;
        QWindow* win = view.window();
        win->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint);
        win->setGeometry(window);
        win->show();
        ASSERT_TRUE(test::waitUntil([&] { return win->isExposed(); }, 10));
        QImage resting;
        ASSERT_TRUE(test::waitUntil([&] { return !(resting = grab()).isNull(); }, 10));
        EXPECT_EQ(view.presentedFrames(), 0) << "the exposure's repaint is not the clock's frame";

        DropUniforms full;
        full.scale = 1;
        full.time = 3;
        full.emerge = 1;
        ASSERT_TRUE(view.submitWater(full));
        // Painted off the main thread: no second frame is taken while it is, and it counts
        // once it is on the window.
        EXPECT_TRUE(view.painting());
        EXPECT_FALSE(view.submitWater(full)) << "a frame is still being painted";
        EXPECT_EQ(view.presentedFrames(), 0);
        ASSERT_TRUE(test::waitUntil([&] { return view.presentedFrames() == 1; }, 10));
        EXPECT_FALSE(view.painting());
        EXPECT_TRUE(test::waitUntil([&] { return test::meanDifference(grab(), resting) > 30; }, 10))
            << "the frame never reached the screen";

        win->hide();
        EXPECT_TRUE(test::waitUntil([&] { return !win->isExposed(); }, 10));
        EXPECT_FALSE(view.rasterWindow().holdsBackingStore()) << "a hidden drop holds no pixels";
        win->show();
        ASSERT_TRUE(test::waitUntil([&] { return win->isExposed(); }, 10));
        EXPECT_TRUE(test::waitUntil([&] { return test::meanDifference(grab(), resting) > 30; }, 10))
            << "shown again, the window keeps its last frame";
        EXPECT_EQ(view.presentedFrames(), 1);
        view.teardown();
    }
    XCloseDisplay(d);
}

// The probe the program asks where a render node exists: on the test desktop (Xvfb, whose
// OpenGL is Mesa's software renderer) it names that renderer, which sends the drop to the
// raster painter.
TEST(DesktopDropRaster, TheProbeNamesTheSoftwareRendererOfTheTestDesktop) {
    if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
    QProcess probe;
    probe.start(QCoreApplication::applicationDirPath() + "/murmelo", {QString::fromLatin1(DropDrawing::PROBE_ARGUMENT)});
    ASSERT_TRUE(probe.waitForFinished(int(DropDrawing::PROBE_SECONDS * 1000)));
    EXPECT_EQ(probe.exitCode(), 0);
    const QByteArray renderer = probe.readAllStandardOutput().trimmed();
    EXPECT_TRUE(DropGraphics::isSoftwareRenderer(renderer)) << renderer.toStdString();
    EXPECT_EQ(DropDrawing::decide("", true, renderer), DropDrawing::Kind::raster);
}

}  // namespace

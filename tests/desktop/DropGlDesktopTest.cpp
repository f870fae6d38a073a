// The light design's four passes on the test desktop's OpenGL (Mesa's software renderer),
// drawn offscreen and read back: what each edge of the scene must look like. And a drop window
// on the screen, whose frames are drawn while the main thread is busy elsewhere.
#include "DesktopHarness.h"
#include "ImageMeasures.h"
#include "presence/GlDropView.h"
#include "presence/SolarPasses.h"

#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <QThread>
#include <cmath>
#include <gtest/gtest.h>

// Last: Xlib's macros would break the headers above.
#include "X11Windows.h"
#include <X11/Xlib.h>

using namespace murmelo;

namespace {

class DesktopDropGl : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
        ASSERT_TRUE(DropGraphics::shared().ready()) << "every program compiles and links";
        ASSERT_TRUE(DropGraphics::shared().makeCurrent());
        passes = std::make_unique<SolarPasses>();
    }
    void TearDown() override {
        if (!QOpenGLContext::currentContext()) return;
        passes.reset();
        out.reset();
        DropGraphics::shared().context()->doneCurrent();
    }
    // The composite of one frame, top row first, in premultiplied 8-bit colour.
    QImage frame(const SolarUniforms& u, QSize size, bool cloud = false) {
        out = std::make_unique<Gl::RenderTarget>();
        EXPECT_TRUE(out->create(size, Gl::TargetFormat::rgba8));
        EXPECT_TRUE(passes->render(u, cloud, out->framebuffer(), size));
        return out->read();
    }
    QImage scene(const SolarUniforms& u, QSize size) {
        EXPECT_TRUE(passes->renderScene(u, size));
        return passes->scene().read();
    }
    std::unique_ptr<SolarPasses> passes;
    std::unique_ptr<Gl::RenderTarget> out;
};

TEST_F(DesktopDropGl, HiddenLightIsFullyTransparent) {
    SolarUniforms u = test::shownLight();
    u.reveal = 0;
    u.levelFast = 0;
    const QImage image = frame(u, QSize(560, 340));
    EXPECT_TRUE(test::nothingDrawn(image)) << "reveal 0 draws nothing at all";
}

TEST_F(DesktopDropGl, TheSourceShinesFromTheTopCentreOrTheChosenCorner) {
    for (const test::LightSourceCase& c : test::LIGHT_SOURCE_CASES) {
        const QImage image = frame(test::shownLight(c.edgeSide), c.size);
        // For a person's look: MURMELO_GRAB_DIR keeps the frames.
        if (const QString dir = qEnvironmentVariable("MURMELO_GRAB_DIR"); !dir.isEmpty())
            image.save(QStringLiteral("%1/light-%2.png").arg(dir).arg(int(c.edgeSide)));
        const QPoint p = test::brightestBlock(image);
        EXPECT_TRUE(c.where.contains(p)) << c.edgeSide << ": " << p.x() << "," << p.y();
        // Below the source, the fan: the middle of the top window is lit, its far corner is not.
        if (c.edgeSide == 0) {
            EXPECT_GT(qAlpha(image.pixel(280, 150)), 40);
            EXPECT_EQ(qAlpha(image.pixel(2, 337)), 0);
        }
    }
    // In a corner the field turns 45 degrees: pixels as far from the bottom as from the side
    // lie on the fan's axis, brighter than pixels the same distance along an edge.
    const QImage corner = frame(test::shownLight(1), QSize(360, 360));
    EXPECT_GT(qAlpha(corner.pixel(80, 359 - 80)), qAlpha(corner.pixel(113, 359 - 2)));
}

TEST_F(DesktopDropGl, CloudChangesOnlyTheColourAndTheMeetingLookHasNoSource) {
    SolarUniforms u = test::shownLight();
    const QImage warm = scene(u, QSize(560, 340));
    u.cloud = 1;
    const QImage cloud = scene(u, QSize(560, 340));
    int alphaDiffers = 0, colourDiffers = 0;
    for (int y = 0; y < warm.height(); ++y) {
        const float* a = reinterpret_cast<const float*>(warm.constScanLine(y));
        const float* b = reinterpret_cast<const float*>(cloud.constScanLine(y));
        for (int x = 0; x < warm.width(); ++x) {
            alphaDiffers += a[4 * x + 3] != b[4 * x + 3];
            colourDiffers += a[4 * x] != b[4 * x];
        }
    }
    EXPECT_EQ(alphaDiffers, 0);
    EXPECT_GT(colourDiffers, 1000);

    // The source sits 23.25 points under the top edge on the centre line.
    auto alphaAt = [](const QImage& image, int x, int y) {
        return reinterpret_cast<const float*>(image.constScanLine(y))[4 * x + 3];
    };
    EXPECT_GT(alphaAt(warm, 280, 23), 0.5f);
    u.cloud = 0;
    u.particleOnly = 1;
    const QImage motes = scene(u, QSize(560, 340));
    EXPECT_LT(alphaAt(motes, 280, 23), 0.1f) << "no source glow";
    EXPECT_LT(alphaAt(motes, 280, 150), 0.1f) << "no beams";
    float most = 0;
    for (int y = 0; y < motes.height(); ++y)
        for (int x = 0; x < motes.width(); ++x) most = std::max(most, alphaAt(motes, x, y));
    EXPECT_GT(most, 0.1f) << "the motes are there";
}

TEST_F(DesktopDropGl, AOnePixelWideTargetKeepsAOnePixelBloom) {
    frame(test::shownLight(), QSize(1, 340));
    EXPECT_EQ(passes->bloomA().size(), QSize(1, 170));
    EXPECT_EQ(passes->bloomB().size(), QSize(1, 170));
    frame(test::shownLight(), QSize(561, 341));
    EXPECT_EQ(passes->scene().size(), QSize(561, 341));
    EXPECT_EQ(passes->bloomA().size(), QSize(280, 170));
}

// A drop window of the water design, as the program shows it, with the clock's frame handed in
// by hand.
class ProbeDropView : public GlDropView {
public:
    ProbeDropView() : GlDropView(DropRenderTransform::top(0, OrbDesign::water), OrbDesign::water, [] { return 0.0; }) {}
    using GlDropView::submitWater;
};

// The shared set is made off the main thread as soon as a view is set up, once for all views,
// and handed to the main thread ready to draw with; letting it go while it is still being made
// waits for the making, and the next use makes it again.
TEST(DesktopDropGraphics, AViewHasTheSetMadeAheadOffTheMainThreadOnce) {
    if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
    DropGraphics& set = DropGraphics::shared();
    set.release();
    {
        ProbeDropView first;
        EXPECT_TRUE(set.making());
        ASSERT_TRUE(set.ready());
        EXPECT_TRUE(set.madeAhead());
        EXPECT_EQ(set.context()->thread(), QThread::currentThread());
        QOpenGLShaderProgram* const programs = set.motes();
        ProbeDropView second;
        ASSERT_TRUE(set.ready());
        EXPECT_EQ(set.motes(), programs) << "made once";

        ASSERT_TRUE(set.makeCurrent());
        {
            SolarPasses passes;
            Gl::RenderTarget out;
            ASSERT_TRUE(out.create(QSize(560, 340), Gl::TargetFormat::rgba8));
            SolarUniforms u;
            u.scale = 1;
            u.reveal = 1;
            u.levelFast = 0.3f;
            u.motion = 0;
            ASSERT_TRUE(passes.render(u, false, out.framebuffer(), QSize(560, 340)));
            EXPECT_FALSE(test::nothingDrawn(out.read())) << "the programs made ahead draw on the main thread";
        }
        set.context()->doneCurrent();
    }
    set.release();
    {
        ProbeDropView view;
        set.release();
        EXPECT_FALSE(set.making()) << "nothing of the making goes on behind the release's back";
        EXPECT_EQ(set.motes(), nullptr);
    }
    ASSERT_TRUE(set.ready());
    EXPECT_FALSE(set.madeAhead()) << "made again by the first use";
}

// A frame handed to the window is drawn while the main thread never returns to its event loop
// (a key or a correction never waits behind a frame); only the clock's frames count as
// presented, not an exposure's repaint, and every one of them does; and a window shown again
// shows its last frame at once, though no clock runs.
TEST(DesktopDropWindow, FramesAreDrawnWhileTheMainThreadIsBusyAndAnExposureShowsTheLastOne) {
    if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
    ASSERT_TRUE(DropGraphics::shared().ready());
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    // Where the full drop hangs and the resting strip (7 pt) does not reach.
    const QRect window(500, 0, 214, 127), below(500 + 107 - 30, 12, 60, 24);
    auto grab = [&] { return test::screenImage(d, below.x(), below.y(), below.width(), below.height()); };
    // Two grabs alike a fifth of a second apart, the event loop running between them.
    auto settled = [&] {
        QImage previous, now;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                previous = now;
                QElapsedTimer t;
                t.start();
                test::waitUntil([&] { return t.elapsed() >= 200; }, 1);
                now = grab();
                return !previous.isNull() && previous == now;
            },
            20));
        return now;
    };
    {
        ProbeDropView view;
        QWindow* win = view.window();
        win->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint);
        win->setGeometry(window);
        win->show();
        ASSERT_TRUE(test::waitUntil([&] { return win->isExposed(); }, 10));
        const QImage resting = settled();
        EXPECT_EQ(view.presentedFrames(), 0) << "the exposure's repaint is not the clock's frame";

        DropUniforms full;
        full.scale = 1;
        full.time = 3;
        full.emerge = 1;
        ASSERT_TRUE(view.submitWater(full));
        // Polling the X server, never the event loop, until the drop shows.
        QElapsedTimer waited;
        waited.start();
        double shown = 0;
        while ((shown = test::meanDifference(grab(), resting)) <= 30 && waited.elapsed() < 20000) {
        }
        EXPECT_GT(shown, 30) << "no frame reached the window while the main thread was busy";
        EXPECT_TRUE(test::waitUntil([&] { return view.presentedFrames() == 1; }, 10));

        win->hide();
        win->show();
        ASSERT_TRUE(test::waitUntil([&] { return win->isExposed(); }, 10));
        EXPECT_GT(test::meanDifference(settled(), resting), 30) << "shown again, the window keeps its last frame";
        EXPECT_EQ(view.presentedFrames(), 1);
        // Two frames in a row: the second may replace the first before it is drawn, and both
        // count as presented (a frame lost to the count would hold the clock back).
        full.time = 4;
        ASSERT_TRUE(view.submitWater(full));
        full.time = 5;
        ASSERT_TRUE(view.submitWater(full));
        EXPECT_TRUE(test::waitUntil([&] { return view.presentedFrames() == 3; }, 10)) << view.presentedFrames();
        view.teardown();
    }
    XCloseDisplay(d);
}

}  // namespace

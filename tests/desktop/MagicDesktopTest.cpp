// The welcome scene on the test desktop: its frames drawn offscreen with the desktop's OpenGL
// (Mesa's software renderer) and read back, and its window over the real X server, with and
// without a compositing manager.
#include "DesktopHarness.h"
#include "base/Defaults.h"
#include "linux/QtScreens.h"
#include "onboarding/MagicRenderer.h"
#include "onboarding/MagicRasterWindow.h"
#include "onboarding/MagicScene.h"
#include "onboarding/MagicWindow.h"
#include "platform/QtMainQueue.h"
#include "platform/Service.h"
#include "presence/SolarPasses.h"

#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace murmelo;

namespace {

constexpr float FRAME = 1.0f / 60;

// A 1440x900 screen's scene, cast by Space and stepped until the presence time reaches `at`.
MagicScene castScene(float presenceTime) {
    MagicScene scene(1.6f);
    scene.destination = {720, 900 - 23.25f};
    scene.summon();
    while (scene.presenceTime() < presenceTime) scene.advance(FRAME);
    return scene;
}

int opaqueIn(const QImage& image, const QRect& r, int alpha = 250) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += qAlpha(image.pixel(x, y)) >= alpha;
    return n;
}

void keep(const QImage& image, const QString& name) {
    // For a person's look: MURMELO_GRAB_DIR keeps the frames.
    if (const QString dir = qEnvironmentVariable("MURMELO_GRAB_DIR"); !dir.isEmpty()) image.save(dir + '/' + name);
}

class DesktopMagicGl : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
        ASSERT_TRUE(DropGraphics::shared().ready());
    }
};

TEST_F(DesktopMagicGl, TheLightOpensAtThePresenceAndNowhereElse) {
    MagicScene scene = castScene(2.0f);
    auto renderer = MagicRenderer::make(scene);
    ASSERT_TRUE(renderer) << "both programs build";
    MagicRenderError error = MagicRenderError::unavailable;
    const QImage image = renderer->snapshot(256, 160, &error);
    ASSERT_FALSE(image.isNull()) << int(error);
    keep(image, QStringLiteral("magic-presence.png"));
    // The presence rectangle hangs from the top edge at the centre: 100 by 60 pixels here.
    int most = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 78; x < 178; ++x) most = std::max(most, qAlpha(image.pixel(x, y)));
    EXPECT_GT(opaqueIn(image, QRect(108, 0, 40, 20), 128), 20) << most;
    EXPECT_EQ(opaqueIn(image, QRect(0, 140, 20, 20), 1), 0);
    EXPECT_EQ(opaqueIn(image, QRect(236, 140, 20, 20), 1), 0);
    EXPECT_TRUE(renderer->light().hasTargets());
    EXPECT_EQ(renderer->light().canvasSize(), QSize(560, 340)) << "never below a pixel per point";
    EXPECT_EQ(renderer->multisampleSize(), QSize(256, 160));
    // Another size makes the targets anew before drawing.
    EXPECT_FALSE(renderer->snapshot(320, 200).isNull());
    EXPECT_EQ(renderer->multisampleSize(), QSize(320, 200));
}

TEST_F(DesktopMagicGl, TheWandAppearsFromNothingAndTheLightWaitsForTheArrival) {
    MagicScene scene(1.6f);
    scene.destination = {720, 900 - 23.25f};
    auto renderer = MagicRenderer::make(scene);
    ASSERT_TRUE(renderer);
    // Not yet assembled: every wand fragment is discarded, and no light is made.
    const QImage empty = renderer->snapshot(256, 160);
    ASSERT_FALSE(empty.isNull());
    EXPECT_EQ(opaqueIn(empty, empty.rect(), 1), 0);
    EXPECT_FALSE(renderer->light().hasTargets());
    EXPECT_GT(renderer->lastVertexCount(), 0) << "the wand was drawn, all of it discarded";
    while (scene.assembled() < 1) scene.advance(FRAME);
    const QImage wand = renderer->snapshot(256, 160);
    keep(wand, QStringLiteral("magic-wand.png"));
    EXPECT_GT(opaqueIn(wand, wand.rect()), 50);
    EXPECT_FALSE(renderer->light().hasTargets());
}

// The scene's window, drawn either way: with OpenGL, and by the raster painter as on a desktop
// whose OpenGL is the processor's own.
enum class Drawing { openGl, raster };

std::unique_ptr<MagicStages> stagesFor(Drawing drawing) {
    if (drawing == Drawing::raster) return std::make_unique<RasterMagicStages>();
    return std::make_unique<GlMagicStages>();
}

class DesktopMagic : public ::testing::TestWithParam<Drawing> {
protected:
    void SetUp() override {
        if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        ASSERT_FALSE(screens.compositing()) << "the session was started without a compositor";
    }
    void TearDown() override {
        if (compositor.state() != QProcess::NotRunning) {
            compositor.terminate();
            compositor.waitForFinished(10000);
        }
        if (d) XCloseDisplay(d);
    }
    void startCompositor() {
        compositor.start(QStringLiteral("xcompmgr"), {});
        ASSERT_TRUE(compositor.waitForStarted(10000));
        ASSERT_TRUE(test::waitUntil([&] { return screens.compositing(); }, 10));
    }
    bool show() {
        return magic.show(
            screens.screens().front(), std::nullopt, [this] { events << "arrival"; }, true,
            [this](MagicCompletionReason r) {
                events << "result " + QString::number(int(r));
                // The scene's window is already hidden when the result comes.
                for (QWindow* w : QGuiApplication::topLevelWindows())
                    if (w->title() == MagicCopy::title() && w->isVisible()) events << "window still shown";
            },
            [this] { events << "completion"; });
    }
    void key(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(d, sym);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        XFlush(d);
    }
    // The viewable top-level windows that cover the whole screen.
    int fullScreenWindows() {
        Window root, parent;
        Window* kids = nullptr;
        unsigned int count = 0;
        int found = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &count) && kids) {
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable && a.x == 0 && a.y == 0 &&
                    a.width == 1280 && a.height == 800)
                    ++found;
            }
        }
        if (kids) XFree(kids);
        return found;
    }
    static QImage grab() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }
    static double brightness(const QImage& image, const QRect& r) {
        double sum = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                sum += qRed(p) + qGreen(p) + qBlue(p);
            }
        return sum / (r.width() * r.height());
    }

    Display* d = nullptr;
    QProcess compositor;
    linuxdesktop::QtScreens screens;
    ScopedService<Screens> screensScope{screens};
    QtMainQueue queue;
    ScopedService<MainQueue> queueScope{queue};
    Defaults defaults;
    ScopedService<Defaults> defaultsScope{defaults};
    QStringList events;
    std::unique_ptr<MagicStages> stages = stagesFor(GetParam());
    MagicOnboarding magic{*stages};
};

TEST_P(DesktopMagic, WithoutACompositorTheSceneDoesNotStart) {
    const int before = fullScreenWindows();
    EXPECT_FALSE(show());
    EXPECT_FALSE(magic.isShowing());
    QCoreApplication::processEvents();
    EXPECT_EQ(fullScreenWindows(), before);
    EXPECT_TRUE(events.isEmpty());
}

TEST_P(DesktopMagic, WithACompositorTheSceneCoversTheScreenLightsThePresenceAndEscapeSkipsIt) {
    startCompositor();
    const QImage before = grab();
    const int windowsBefore = fullScreenWindows();
    ASSERT_TRUE(show());
    ASSERT_TRUE(test::waitUntil([&] { return fullScreenWindows() == windowsBefore + 1; }, 20));
    // Frames are being drawn: the scene's clock moves.
    ASSERT_TRUE(test::waitUntil([&] { return magic.scene() && magic.scene()->time() > 0.3f; }, 60));
    const QString drawing = GetParam() == Drawing::raster ? QStringLiteral("raster-") : QString();
    keep(grab(), drawing + QStringLiteral("magic-card.png"));
    // The card stands over the screen's upper middle while the scene waits.
    const QRect card(1280 / 2 - 200, 90, 400, 60);
    EXPECT_TRUE(test::waitUntil([&] { return std::abs(brightness(grab(), card) - brightness(before, card)) > 40; }, 20))
        << "no card drawn";
    key(XK_space);
    ASSERT_TRUE(test::waitUntil([&] { return magic.scene() && !magic.scene()->isWaiting(); }, 30))
        << "the window has the keyboard";
    ASSERT_TRUE(test::waitUntil([&] { return magic.scene() && magic.scene()->elapsed() > 0.9f; }, 60));
    keep(grab(), drawing + QStringLiteral("magic-flight.png"));
    // By presence time the light stands open under the top edge's centre (its source 23
    // points down), where the indicator lives.
    ASSERT_TRUE(test::waitUntil([&] { return magic.scene() && magic.scene()->presenceTime() > 1.1f; }, 60));
    EXPECT_TRUE(events.contains("arrival"));
    const QImage lit = grab();
    keep(lit, drawing + QStringLiteral("magic-light.png"));
    const QRect presence(600, 4, 80, 40);
    EXPECT_GT(brightness(lit, presence), brightness(before, presence) + 40);
    ASSERT_TRUE(magic.isShowing()) << events.join(", ").toStdString();

    key(XK_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return events.contains("completion"); }, 30));
    EXPECT_EQ(events, (QStringList{"arrival", "result 1", "completion"}));
    EXPECT_TRUE(test::waitUntil([&] { return fullScreenWindows() == windowsBefore; }, 20));
}

INSTANTIATE_TEST_SUITE_P(Desktop, DesktopMagic, ::testing::Values(Drawing::openGl, Drawing::raster),
                         [](const ::testing::TestParamInfo<Drawing>& info) {
                             return std::string(info.param == Drawing::raster ? "Raster" : "OpenGl");
                         });

}  // namespace

// The onboarding window of the real program on the test desktop, with and without a
// compositing manager: `murmelo --onboarding-preview` maps a 1040 by 720 window on the voice
// step, shaped by its rounded outline only where nothing blends its clear corners, and its
// close button closes it. With MURMELO_SCREENSHOT_DIR set the screen around the window is
// saved there for a look.
#include "DesktopHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

// Last: Xlib's macros would break the headers above.
#include "CompositedDesktop.h"
#include "X11Windows.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/shape.h>

using namespace murmelo;

namespace {

QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}





class OnboardingWindowOnDesktop : public test::CompositedDesktopTest {
protected:
    void SetUp() override {
        CompositedDesktopTest::SetUp();
        if (setUpStopped()) return;
        const int screenW = DisplayWidth(d, DefaultScreen(d)), screenH = DisplayHeight(d, DefaultScreen(d));
        // The window is centred on the screen; what lies there before it comes.
        expected = QRect((screenW - 1040) / 2, (screenH - 720) / 2, 1040, 720);
    }
    void TearDown() override {
        if (app.state() != QProcess::NotRunning) {
            app.terminate();
            if (!app.waitForFinished(20000)) app.kill();
        }
        CompositedDesktopTest::TearDown();
    }
    // Starts the preview and waits for its window; false when none came.
    bool startPreview() {
        test::putRecognitionModel(home.path());
        app.setProcessEnvironment(test::programEnvironment(home.path()));
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QCoreApplication::applicationDirPath() + QStringLiteral("/murmelo"),
                  {QStringLiteral("--onboarding-preview")});
        if (!app.waitForStarted(30000)) return false;
        return test::waitUntil([&] { return (window = test::onboardingWindow(d, &attributes)) != 0; }, 90);
    }
    QString log() const { return readAll(home.filePath(QStringLiteral("state/Murmelo/murmelo.log"))); }
    void save(const QImage& image, const QString& name) {
        if (const QString dir = qEnvironmentVariable("MURMELO_SCREENSHOT_DIR"); !dir.isEmpty())
            image.save(dir + QStringLiteral("/onboarding-desktop-") + name + QStringLiteral(".png"));
    }
    QImage grabWindow() { return test::screenImage(d, attributes.x, attributes.y, 1040, 720); }
    // Presses the footer's primary button and waits until another headline is drawn: many
    // pixels of strong contrast move where the headlines stand (the breathing backdrop
    // changes only slightly).
    bool next() {
        const QImage before = grabWindow();
        test::clickAt(d, attributes.x + 913, attributes.y + 672);
        return test::waitUntil(
            [&] {
                const QImage now = grabWindow();
                int changed = 0;
                for (int y = 100; y < 320; ++y)
                    for (int x = 50; x < 990; ++x) {
                        const QRgb a = now.pixel(x, y), b = before.pixel(x, y);
                        if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                                std::abs(qBlue(a) - qBlue(b)) >
                            150)
                            ++changed;
                    }
                return changed > 400;
            },
            20);
    }
    // The close button, 24 by 24 at (9, 9) of the window, closes it.
    void closeByItsButton() {
        test::clickAt(d, attributes.x + 9 + 12, attributes.y + 9 + 12);
        EXPECT_TRUE(test::waitUntil(
            [&] {
                XWindowAttributes a;
                return !XGetWindowAttributes(d, window, &a) || a.map_state != IsViewable;
            },
            30))
            << log().toStdString();
        EXPECT_TRUE(app.state() == QProcess::Running) << "closing the window does not end the program";
    }

    // The top-left corner lies over the target window (at the screen's top-left), the
    // bottom-left one over the bare screen; the program's own build card may cover the
    // bottom-right one.
    static void expectCornersShowWhatLiesBehind(const QImage& before, const QImage& after) {
        EXPECT_NE(before.pixel(1, 1), qRgb(0, 0, 0)) << "the target window lies under the top-left corner";
        EXPECT_EQ(after.pixel(1, 1), before.pixel(1, 1));
        EXPECT_EQ(after.pixel(1, 718), before.pixel(1, 718));
        EXPECT_NE(after.pixel(30, 30), before.pixel(30, 30)) << "inside the curve the window is drawn";
    }

    QTemporaryDir home;
    QProcess app;
    QRect expected;
    Window window = 0;
    XWindowAttributes attributes{};
};

TEST_F(OnboardingWindowOnDesktop, WithoutACompositorTheWindowIsShapedByItsRoundedOutline) {
    const QImage before = test::screenImage(d, expected.x(), expected.y(), expected.width(), expected.height());
    ASSERT_TRUE(startPreview()) << log().toStdString();
    EXPECT_EQ(QRect(attributes.x, attributes.y, attributes.width, attributes.height), expected);
    EXPECT_TRUE(test::waitUntil([&] { return log().contains(QStringLiteral("onboarding: window visible=true")); }, 20));
    EXPECT_FALSE(log().contains(QStringLiteral("заглушка: onboarding voicePage")));

    // The bounding shape leaves the corners out and keeps the edges' middles.
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(d, window, ShapeBounding, &count, &ordering);
    auto inShape = [&](int x, int y) {
        for (int i = 0; i < count; ++i)
            if (x >= rects[i].x && x < rects[i].x + rects[i].width && y >= rects[i].y && y < rects[i].y + rects[i].height)
                return true;
        return false;
    };
    EXPECT_FALSE(inShape(0, 0));
    EXPECT_FALSE(inShape(1039, 719));
    EXPECT_TRUE(inShape(520, 0));
    EXPECT_TRUE(inShape(0, 360));
    if (rects) XFree(rects);

    // The screen shows what lies behind at a corner, and the window inside.
    ASSERT_TRUE(test::waitUntil([&] {
        return test::screenImage(d, attributes.x + 520, attributes.y + 360, 1, 1).pixel(0, 0) != before.pixel(520, 360);
    }, 20));
    const QImage after = test::screenImage(d, attributes.x, attributes.y, 1040, 720);
    save(after, QStringLiteral("plain"));
    expectCornersShowWhatLiesBehind(before, after);

    // "Дальше" leads to the command page, drawn in the window's place.
    EXPECT_TRUE(next());
    EXPECT_FALSE(log().contains(QStringLiteral("заглушка: onboarding commandPage")));
    save(grabWindow(), QStringLiteral("command"));
    closeByItsButton();
}

// Clicked through to the ready page as a person would. The test desktop records from its
// microphone and trusts the program, so the permissions page moves on at once. The permissions
// and ready pages are kept as pictures in the build folder for a look.
TEST_F(OnboardingWindowOnDesktop, TheFooterWalksThePagesToTheReadyPage) {
    ASSERT_TRUE(startPreview()) << log().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return log().contains(QStringLiteral("onboarding: window visible=true")); }, 20));
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/onboarding-screens");
    QDir().mkpath(dir);
    const char* pages[] = {"command", "selection", "permissions", "ready"};
    for (const char* page : pages) {
        ASSERT_TRUE(next()) << "no " << page << " page\n" << log().toStdString();
        const QImage shot = grabWindow();
        EXPECT_TRUE(shot.save(dir + QStringLiteral("/") + QString::fromLatin1(page) + QStringLiteral(".png")));
        save(shot, QString::fromLatin1(page));
    }
    EXPECT_FALSE(log().contains(QStringLiteral("заглушка")));
    closeByItsButton();
}

TEST_F(OnboardingWindowOnDesktop, UnderACompositorTheWindowIsUnshapedAndItsCornersBlend) {
    startCompositor();
    // The compositing manager paints the screen anew once it is up, the target window and the
    // bare screen around it not always in one go: wait for both corners.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            return test::screenImage(d, expected.x() + 1, expected.y() + 1, 1, 1).pixel(0, 0) != qRgb(0, 0, 0) &&
                   test::screenImage(d, expected.x() + 1, expected.y() + 718, 1, 1).pixel(0, 0) != qRgb(0, 0, 0);
        },
        20));
    const QImage before = test::screenImage(d, expected.x(), expected.y(), expected.width(), expected.height());
    ASSERT_TRUE(startPreview()) << log().toStdString();
    EXPECT_EQ(QRect(attributes.x, attributes.y, attributes.width, attributes.height), expected);

    Bool bShaped = False, cShaped = False;
    int bx, by, cx, cy;
    unsigned int bw, bh, cw, ch;
    ASSERT_TRUE(XShapeQueryExtents(d, window, &bShaped, &bx, &by, &bw, &bh, &cShaped, &cx, &cy, &cw, &ch));
    EXPECT_FALSE(bShaped);

    ASSERT_TRUE(test::waitUntil([&] {
        return test::screenImage(d, attributes.x + 520, attributes.y + 360, 1, 1).pixel(0, 0) != before.pixel(520, 360);
    }, 20));
    const QImage after = test::screenImage(d, attributes.x, attributes.y, 1040, 720);
    save(after, QStringLiteral("composited"));
    // The clear corners let what lies behind through.
    expectCornersShowWhatLiesBehind(before, after);
    closeByItsButton();
}

}  // namespace

// The quick panel on a real X server, over the target window: the keyboard stays with the
// target, and around the card's outline the target shows through, whether a compositing
// manager blends the window or the window is shaped by the outline. With MURMELO_GRAB_DIR set
// the screen is saved for a person's look.
#include "DesktopHarness.h"
#include "base/Defaults.h"
#include "linux/QtScreens.h"
#include "linux/X11WindowInput.h"
#include "linux/X11Workspace.h"
#include "platform/QtMainQueue.h"
#include "platform/Service.h"
#include "presence/QuickPanel.h"
#include "presence/QuickPanelView.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

// Last: Xlib's macros would break the headers above.
#include "CompositedDesktop.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace murmelo;

namespace {

// The panel reads nothing of the subsystems beyond presence here.
struct PlainNeighbours final : QuickPanelNeighbours {
    bool layoutEnabled() override { return false; }
    bool spellEnabled() override { return false; }
    bool meetingRecording() override { return false; }
    bool meetingHotkeyEnabled() override { return false; }
    bool onboardingCanResume() override { return false; }
    void resumeOnboarding() override {}
    void toggleMeetingCapture() override {}
    void openMeeting(const MeetingStore::Folder&) override {}
};

// The share of the rectangle's pixels where some colour channel moved by more than 24.
double changedShare(const QImage& a, const QImage& b, const QRect& r) {
    int changed = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            changed += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                 std::abs(qBlue(p) - qBlue(q))}) > 24;
        }
    return double(changed) / (r.width() * r.height());
}

// The largest difference of one colour channel between the two images at any of the points.
int largestDifference(const QImage& a, const QImage& b, const std::vector<QPoint>& points) {
    int most = 0;
    for (const QPoint& p : points) {
        const QRgb x = a.pixel(p), y = b.pixel(p);
        most = std::max({most, std::abs(qRed(x) - qRed(y)), std::abs(qGreen(x) - qGreen(y)),
                         std::abs(qBlue(x) - qBlue(y))});
    }
    return most;
}

class DesktopQuickPanel : public test::CompositedDesktopTest {
protected:
    // The target's window on the screen (top-left origin).
    QRect targetFrame() {
        XWindowAttributes a;
        Window child;
        int x = 0, y = 0;
        const Window w = target.windowId();
        if (!XGetWindowAttributes(d, w, &a)) return {};
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
        return QRect(x, y, a.width, a.height);
    }
    Window focusedWindow() {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        return focus;
    }
    // The top-level window that shows at the point.
    Window windowAt(QPoint at) {
        Window child = 0;
        int x = 0, y = 0;
        XTranslateCoordinates(d, DefaultRootWindow(d), DefaultRootWindow(d), at.x(), at.y(), &x, &y, &child);
        return child;
    }
    static QImage grab() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32); }
    // The screen once two pictures running are the same (a compositor's picture may come late).
    static bool holdsStill(QImage& picture) {
        return test::waitUntil([&] {
            const QImage last = picture;
            picture = grab();
            return picture == last;
        }, 20);
    }

    test::DesktopTarget target;
};

TEST_F(DesktopQuickPanel, TheOpenPanelStandsOverTheTargetWhichKeepsTheKeyboardAndShowsAroundTheCard) {
    QtMainQueue queue;
    ScopedService<MainQueue> queueScope(queue);
    linuxdesktop::QtScreens screens;
    ScopedService<Screens> screensScope(screens);
    linuxdesktop::X11Workspace workspace;
    ScopedService<Workspace> workspaceScope(workspace);
    linuxdesktop::X11WindowInput input;
    ScopedService<WindowInput> inputScope(input);
    QTemporaryDir home;
    Defaults defaults(home.filePath("defaults.json"));
    ScopedService<Defaults> defaultsScope(defaults);

    ASSERT_TRUE(target.command(QStringLiteral("focus text")));
    ASSERT_TRUE(test::waitUntil([&] { return target.state().value("active").toBool(); }, 10));
    const Window focusBefore = focusedWindow();
    const QRect below = targetFrame();
    ASSERT_TRUE(below.isValid());

    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "with a compositor" : "without a compositor");
        if (composited) {
            const QImage plain = grab();
            compositor.start(QStringLiteral("xcompmgr"), {});
            ASSERT_TRUE(compositor.waitForStarted(10000));
            ASSERT_TRUE(test::waitUntil([&] { return compositorRuns(d); }, 10));
            // The compositor's first picture of the target may come late on a loaded machine;
            // its lowest part holds no blinking caret and lies below where the panel stood.
            const QRect still = below.adjusted(0, below.height() - 90, 0, 0);
            ASSERT_TRUE(test::waitUntil([&] { return grab().copy(still) == plain.copy(still); }, 20));
        }
        // The screen as it stands without the panel: the same picture twice running (the
        // compositor's first picture of the rest of the screen may come later still).
        QImage before;
        ASSERT_TRUE(holdsStill(before));

        PlainNeighbours neighbours;
        QuickPanel panel(neighbours);
        panel.state.cloudHistory = [] { return QList<CloudActionHistoryItem>(); };
        panel.recognitionReady = [](std::function<void(bool, bool)> answer) { answer(true, false); };
        panel.watchRecognition = [](std::function<void()>) { return std::function<void()>([] {}); };
        QuickPanelWindow window(panel);
        attachQuickPanelWindow(panel, window);
        // Opened under a status item above the target's middle, the pointer left on the item
        // (a panel the pointer has left folds by itself).
        panel.anchorX = below.center().x();
        XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, below.center().x(), 2);
        XSync(d, False);
        panel.toggle(screens.screens().front());
        ASSERT_TRUE(panel.isOpen);
        const QRect placed = window.geometry();
        ASSERT_TRUE(below.contains(placed.topLeft() + QPoint(20, 20))) << "the panel stands over the target";
        const QRect card(placed.x() + QuickPanelView::SIDE_PADDING, placed.y(),
                         QuickPanelView::CARD_WIDTH, placed.height() - QuickPanelView::PANEL_PAD_BOTTOM);
        // Outside the outline, inside the window: the side and bottom margins and the cut of
        // the card's lower corners.
        const std::vector<QPoint> outside{
            {placed.left() + 2, placed.center().y()},         {placed.right() - 2, placed.center().y()},
            {placed.center().x(), placed.bottom() - 2},       {card.left() + 1, card.bottom() - 1},
            {card.right() - 1, card.bottom() - 1},            {placed.left() + 2, placed.top() + 2}};
        // Without a compositor no frame of the unfold or the fold shows anything of the window
        // outside the card (at their ends the outline has no pixels: a window shaped by nothing
        // showed whole, black where it is clear). Looked at as often as the screen can be read.
        int flashed = 0;
        const QImage* still = &before;
        const auto watchMargins = [&] {
            if (!composited) flashed = std::max(flashed, largestDifference(grab(), *still, outside));
        };
        ASSERT_TRUE(test::waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 10));
        ASSERT_TRUE(test::waitUntil([&] { watchMargins(); return panel.driver.t() >= 1; }, 10));

        // The card drawn: its middle no longer shows the target.
        // Looked at once the picture holds still: the shape may reach the server a frame before
        // the paint that fills it.
        QImage shown, previous;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                previous = shown;
                shown = grab();
                return changedShare(shown, before, card) > 0.3 && shown == previous;
            },
            10)) << changedShare(shown, before, card);
        if (const QString dir = qEnvironmentVariable("MURMELO_GRAB_DIR"); !dir.isEmpty())
            shown.save(dir + (composited ? QStringLiteral("/quick-panel-composited.png") : QStringLiteral("/quick-panel-plain.png")));

        // Shaped, the window is not there at all; blended, only the faint painted shadow is.
        EXPECT_LE(largestDifference(shown, before, outside), composited ? 40 : 0);

        // Along the card's rounded lower corners the panel's own pixels are the light card's:
        // the half-covered edge pixels of a shaped window must not turn black.
        for (const QRect corner : {QRect(card.left(), card.bottom() - 15, 16, 16), QRect(card.right() - 15, card.bottom() - 15, 16, 16)})
            for (int y = corner.top(); y <= corner.bottom(); ++y)
                for (int x = corner.left(); x <= corner.right(); ++x) {
                    const QRgb p = shown.pixel(x, y);
                    if (p == before.pixel(x, y)) continue;
                    EXPECT_GE(std::min({qRed(p), qGreen(p), qBlue(p)}), 120) << "at " << x << "," << y;
                }

        EXPECT_EQ(focusedWindow(), focusBefore) << "the panel never takes the keyboard";
        EXPECT_TRUE(target.state().value("active").toBool());
        EXPECT_EQ(target.state().value("focus").toString(), QStringLiteral("text"));

        // The panel is the window under the card's middle; a click in the margin beside the
        // card, over the target's line field, goes to the target.
        EXPECT_EQ(windowAt(card.center()), Window(window.winId()));
        XTestFakeMotionEvent(d, -1, placed.left() + 5, 22, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XFlush(d);
        EXPECT_TRUE(test::waitUntil([&] { return target.state().value("focus").toString() == QStringLiteral("line"); }))
            << "the margin took the click";

        // The target as it stands now, its line field focused.
        QImage settled;
        ASSERT_TRUE(holdsStill(settled));
        still = &settled;
        panel.hide(true);
        ASSERT_TRUE(test::waitUntil([&] { watchMargins(); return !window.isVisible(); }, 10));
        EXPECT_EQ(flashed, 0) << "the window showed outside the card while it unfolded or folded";
        ASSERT_TRUE(target.command(QStringLiteral("focus text")));
    }
}

}  // namespace

// The quick panel on the real desktop: the program as the user starts it, with a compositor and
// a top panel's reserved strip written where a window manager would put it (the test desktop
// has none). The pointer, moved by XTest onto the invisible zone over the drop, opens the panel;
// a click on its clipboard row pastes into the target's line; a right click on the zone shows
// the application menu.
#include "DesktopHarness.h"
#include "presence/FlyoutView.h"
#include "presence/QuickPanel.h"
#include "presence/QuickPanelView.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <cmath>
#include <set>
#include <gtest/gtest.h>

// Last: Xlib's macros would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace murmelo;

namespace {

constexpr long TOP_STRIP = 28;

struct NoNeighbours : QuickPanelNeighbours {
    bool layoutEnabled() override { return false; }
    bool spellEnabled() override { return false; }
    bool meetingRecording() override { return false; }
    bool meetingHotkeyEnabled() override { return true; }
    bool onboardingCanResume() override { return false; }
    void resumeOnboarding() override {}
    void toggleMeetingCapture() override {}
    void openMeeting(const MeetingStore::Folder&) override {}
};

class DesktopPanelHover : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        width = DisplayWidth(d, DefaultScreen(d));
        height = DisplayHeight(d, DefaultScreen(d));
        // The work area a desktop's top panel leaves, as a window manager announces it.
        const Window root = DefaultRootWindow(d);
        Atom supported = XInternAtom(d, "_NET_WORKAREA", False);
        XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&supported), 1);
        long area[4] = {0, TOP_STRIP, width, height - TOP_STRIP};
        XChangeProperty(d, root, supported, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(area), 4);
        XSync(d, False);
        compositor.start(QStringLiteral("xcompmgr"), {});
        ASSERT_TRUE(compositor.waitForStarted(10000));
        ASSERT_TRUE(test::waitUntil(
            [&] { return XGetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False)) != 0; }, 10));
    }
    void TearDown() override {
        program.reset();
        if (compositor.state() != QProcess::NotRunning) {
            compositor.terminate();
            compositor.waitForFinished(10000);
        }
        if (d) {
            const Window root = DefaultRootWindow(d);
            XDeleteProperty(d, root, XInternAtom(d, "_NET_WORKAREA", False));
            XDeleteProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False));
            XCloseDisplay(d);
        }
    }

    void pointer(QPointF at) {
        XTestFakeMotionEvent(d, -1, int(at.x()), int(at.y()), CurrentTime);
        XFlush(d);
    }
    void click(int button) {
        XTestFakeButtonEvent(d, button, True, CurrentTime);
        XTestFakeButtonEvent(d, button, False, CurrentTime);
        XFlush(d);
    }
    // The viewable top-level windows named so.
    std::vector<Window> windowsNamed(const char* name) {
        std::vector<Window> found;
        Window rootRet, parent;
        Window* kids = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &rootRet, &parent, &kids, &count) && kids) {
            for (unsigned int i = 0; i < count; ++i) {
                char* wmName = nullptr;
                XWindowAttributes a;
                if (XFetchName(d, kids[i], &wmName) && wmName) {
                    if (QByteArray(wmName) == name && XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable)
                        found.push_back(kids[i]);
                    XFree(wmName);
                }
            }
        }
        if (kids) XFree(kids);
        return found;
    }
    // The viewable top-level windows themselves.
    std::set<Window> viewableWindows() {
        std::set<Window> out;
        Window rootRet, parent;
        Window* kids = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &rootRet, &parent, &kids, &count) && kids) {
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable) out.insert(kids[i]);
            }
        }
        if (kids) XFree(kids);
        return out;
    }
    // The viewable top-level windows.
    int viewable() {
        int shown = 0;
        Window rootRet, parent;
        Window* kids = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &rootRet, &parent, &kids, &count) && kids) {
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes a;
                shown += XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable;
            }
        }
        if (kids) XFree(kids);
        return shown;
    }
    int opened() const { return program->log().count(QStringLiteral("панель: открыта ")); }

    Display* d = nullptr;
    long width = 0, height = 0;
    QProcess compositor;
    std::unique_ptr<test::DesktopProgram> program = std::make_unique<test::DesktopProgram>();
    test::DesktopTarget target;
};

TEST_F(DesktopPanelHover, HoverOnTheTopZoneOpensThePanelAndItsClipboardRowPastesIntoTheTarget) {
    ASSERT_TRUE(program->start(R"({"presenceStyle":"drop","quickPanel.shortcutHintDismissed":true})"))
        << program->log().toStdString();
    ASSERT_TRUE(test::waitUntil(
        [&] { return program->log().contains(QStringLiteral("панель: зон наведения 1 - по мониторам, top")); }, 30))
        << program->log().toStdString();

    // One zone: an InputOnly window over the drop, 272 wide, over the strip and 16 pt below it.
    std::vector<Window> zones;
    ASSERT_TRUE(test::waitUntil([&] { return (zones = windowsNamed("murmelo hover zone")).size() == 1; }, 10));
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, zones.front(), &a));
    EXPECT_EQ(a.c_class, InputOnly);
    EXPECT_EQ(QRect(a.x, a.y, a.width, a.height), QRect(int(width / 2 - 136), 0, 272, int(TOP_STRIP + 16)));
    const QRect zone(a.x, a.y, a.width, a.height);

    // Nothing of it shows: the screen over the zone is the same with the zone taken away.
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(zone);
    XUnmapWindow(d, zones.front());
    XSync(d, False);
    const QImage without = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(zone);
    XMapRaised(d, zones.front());
    XSync(d, False);
    const QString shots = qEnvironmentVariable("MURMELO_GRAB_DIR");
    if (!shots.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(shots + "/quick-panel-zone.png");
    EXPECT_EQ(shown, without) << "the zone draws nothing";

    const QString copied = QStringLiteral("текст из буфера");
    ASSERT_TRUE(target.command(QStringLiteral("copy ") + copied));
    ASSERT_TRUE(target.command(QStringLiteral("clear")));
    ASSERT_TRUE(target.command(QStringLiteral("focus line")));

    // The program's clipboard poll may not have seen the copy by the first hover: hover again.
    QRegularExpressionMatch frame;
    const QRegularExpression line(QStringLiteral("панель: открыта (\\d+)x(\\d+) в \\((-?\\d+), (-?\\d+)\\).*буфер (\\d+)"));
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int before = opened();
        pointer(QPointF(width / 2.0, 10));
        ASSERT_TRUE(test::waitUntil([&] { return opened() > before; }, 10)) << program->log().toStdString();
        const QStringList lines = program->log().split(QLatin1Char('\n')).filter(QStringLiteral("панель: открыта "));
        frame = line.match(lines.last());
        ASSERT_TRUE(frame.hasMatch()) << lines.last().toStdString();
        if (frame.captured(5).toInt() >= 1) break;
        pointer(QPointF(width / 2.0, height - 5));
        test::waitUntil([&] { return false; }, 1.5);
    }
    ASSERT_GE(frame.captured(5).toInt(), 1) << "the copied text reached the panel";

    // The clipboard row, laid out as the program lays it out for what it shows.
    NoNeighbours neighbours;
    QuickPanelState state(neighbours);
    state.shortcutHintVisible = false;
    state.clips = {ClipItem{QStringLiteral("X"), copied, 0, false}};
    UnfoldDriver driver;
    const double panelHeight = frame.captured(2).toDouble();
    std::optional<QuickPanelView::Layout> layout;
    // Readiness and the saved-time line depend on the machine: the panel's height tells.
    for (bool ready : {false, true})
        for (bool saved : {false, true}) {
            state.ready = ready;
            state.savedTime = saved ? QStringLiteral("≈ 1 мин сэкономлено за декабрь") : QString();
            const QuickPanelView view(state, driver, TOP_STRIP, 200, DropPlacement::top);
            if (std::ceil(view.fittingSize().height()) == panelHeight) layout = view.layout();
        }
    ASSERT_TRUE(layout) << "a panel " << panelHeight << " high";
    const QRectF row = layout->blocks[2].rows.front();
    const QPointF onRow(frame.captured(3).toDouble() + QuickPanelView::SIDE_PADDING + row.center().x(), row.center().y());
    test::waitUntil([&] { return false; }, 1.2);  // the unfold ends
    if (!shots.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(shots + "/quick-panel-open.png");
    // The pointer over the section's trigger shows the flyout window beside the panel.
    const int shownBefore = viewable();
    const QRectF more = layout->blocks[2].more;
    pointer(QPointF(frame.captured(3).toDouble() + QuickPanelView::SIDE_PADDING + more.center().x(), more.center().y()));
    EXPECT_TRUE(test::waitUntil([&] { return viewable() == shownBefore + 1; }, 10)) << "the flyout window";
    test::waitUntil([&] { return false; }, 0.3);
    if (!shots.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(shots + "/quick-panel-flyout.png");
    pointer(onRow);
    test::waitUntil([&] { return false; }, 0.3);
    click(1);
    EXPECT_TRUE(test::waitUntil([&] { return target.line() == copied; }, 10))
        << target.line().toStdString() << "\n" << program->log().toStdString();

    // Again, through the flyout: a click on its first row (the newest clip) pastes that clip.
    ASSERT_TRUE(target.command(QStringLiteral("clear")));
    ASSERT_TRUE(target.command(QStringLiteral("focus line")));
    pointer(QPointF(width / 2.0, height - 5));
    test::waitUntil([&] { return false; }, 1);
    const int reopened = opened();
    pointer(QPointF(width / 2.0, 10));
    ASSERT_TRUE(test::waitUntil([&] { return opened() > reopened; }, 10)) << program->log().toStdString();
    test::waitUntil([&] { return false; }, 1.2);  // the unfold ends
    const std::set<Window> shownNow = viewableWindows();
    pointer(QPointF(frame.captured(3).toDouble() + QuickPanelView::SIDE_PADDING + more.center().x(), more.center().y()));
    std::optional<QRect> flyout;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (Window w : viewableWindows())
                if (!shownNow.count(w)) {
                    XWindowAttributes a;
                    if (XGetWindowAttributes(d, w, &a)) flyout = QRect(a.x, a.y, a.width, a.height);
                }
            return flyout.has_value();
        },
        10))
        << "the flyout window";
    const double rowTop = QuickPanel::FLYOUT_PADDING + FlyoutView::PAD_V + FlyoutView::HEADER_HEIGHT;
    const QPointF onFlyoutRow(flyout->x() + QuickPanel::FLYOUT_PADDING + FlyoutView::SIDE + 40,
                              flyout->y() + rowTop + FlyoutView::ROW_HEIGHT / 2);
    // Along the flyout to its row, as a hand moves, so that the panel stays open.
    pointer(QPointF(flyout->x() + flyout->width() / 2.0, onFlyoutRow.y()));
    test::waitUntil([&] { return false; }, 0.3);
    pointer(onFlyoutRow);
    test::waitUntil([&] { return false; }, 0.3);
    // The button held as a hand holds it: the program sees the press well before the release.
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, 90);
    XFlush(d);
    EXPECT_TRUE(test::waitUntil([&] { return target.line() == copied; }, 10))
        << "the flyout's row acted: " << target.line().toStdString() << "\n" << program->log().toStdString();

    // Pointer and a right click on the zone in one go: the application menu, no panel.
    pointer(QPointF(width / 2.0, height - 5));
    test::waitUntil([&] { return false; }, 1);
    const int before = opened();
    const int windows = viewable();
    XTestFakeMotionEvent(d, -1, int(width / 2), 10, CurrentTime);
    XTestFakeButtonEvent(d, 3, True, CurrentTime);
    XTestFakeButtonEvent(d, 3, False, CurrentTime);
    XFlush(d);
    EXPECT_TRUE(test::waitUntil([&] { return viewable() == windows + 1; }, 10)) << program->log().toStdString();
    if (!shots.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(shots + "/quick-panel-menu.png");
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), True, CurrentTime);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), False, CurrentTime);
    XFlush(d);
    EXPECT_TRUE(test::waitUntil([&] { return viewable() == windows; }, 10)) << "the menu went with Escape";
    EXPECT_EQ(opened(), before) << "the menu, not the panel";
    pointer(QPointF(width / 2.0, height - 5));
}

}  // namespace

// The quick panel on the real desktop: the program as the user starts it, with a compositor and
// a top panel's reserved strip written where a window manager would put it (the test desktop
// has none). The pointer, moved by XTest onto the invisible zone over the drop, opens the panel;
// a click on its clipboard row pastes into the target's line, a click on a meeting row opens that
// meeting in the meetings window, whose notes tab asks before the transcript goes to the cloud;
// a right click on the zone shows the application menu.
#include "DesktopHarness.h"
#include "dictation/ModelSetupReport.h"
#include "StandIns.h"
#include "base/Plural.h"
#include "linux/SecretKeyStore.h"
#include "meetings/MeetingNotes.h"
#include "meetings/MeetingStore.h"
#include "meetings/MeetingsState.h"
#include "meetings/MeetingsView.h"
#include "meetings/MeetingsWindow.h"
#include "presence/FlyoutView.h"
#include "presence/QuickPanel.h"
#include "presence/QuickPanelTestSupport.h"
#include "presence/QuickPanelView.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QDateTime>
#include <QImage>
#include <QLineF>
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

#include "X11Windows.h"

using namespace murmelo;

namespace {

constexpr long TOP_STRIP = 28;

// The layout of the panel as the program drew it. Readiness and the saved-time line depend on
// the machine: the panel's height tells which of the four it was.
std::optional<QuickPanelView::Layout> layoutOfHeight(QuickPanelState& state, double height) {
    UnfoldDriver driver;
    std::optional<QuickPanelView::Layout> layout;
    // Not ready, the panel shows one of the model's notices, a long one on two lines.
    const ModelSetupReport none;
    const QStringList notices{modelNoticeText(none, true, false), modelNoticeText(none, true, true),
                              modelNoticeText(none, false, false)};
    for (bool ready : {false, true})
        for (const QString& notice : ready ? QStringList{QString()} : notices)
            for (bool saved : {false, true}) {
                state.ready = ready;
                state.notice = notice;
                state.savedTime = saved ? QStringLiteral("≈ 1 мин сэкономлено за декабрь") : QString();
                const QuickPanelView view(state, driver, TOP_STRIP, 200, DropPlacement::top);
                if (std::ceil(view.fittingSize().height()) == height) layout = view.layout();
            }
    return layout;
}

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
        if (rooted) MeetingStore::setRootsForTesting(std::nullopt);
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
    // The write trace (on in every start here) says when the card has stopped growing and when
    // its windows are gone.
    // Whether the trace's line came after the last opening.
    bool sinceOpened(const char* line) const {
        const QString log = program->log();
        return log.lastIndexOf(QString::fromUtf8(line)) > log.lastIndexOf(QStringLiteral("панель: открыта "));
    }
    // Until the last opening's unfold has ended: a pointer that moves on before aims at a card
    // still growing.
    bool waitUnfolded() { return test::waitUntil([&] { return sinceOpened("панель/раскрытие: окончено"); }, 20); }
    // The pointer goes onto the zone and rests there until the panel opens. Right after a row's
    // click closed the panel at once, the zone lets no entry open it until the pointer has left
    // (the trace says so): then the pointer leaves and comes back, as a person's hand would.
    bool hoverUntilOpened() {
        const int before = opened();
        const auto refused = [&] { return program->log().count(QStringLiteral("панель/вход: подавлен")); };
        for (int attempt = 0; attempt < 500; ++attempt) {
            const int refusedBefore = refused();
            pointer(QPointF(width / 2.0, 10));
            if (!test::waitUntil([&] { return opened() > before || refused() > refusedBefore; }, 10)) return false;
            if (opened() > before) return true;
            pointer(QPointF(width / 2.0, height - 5));
        }
        return false;
    }
    // The pointer goes away from the zone and the panel until the panel has closed.
    bool leaveUntilClosed() {
        pointer(QPointF(width / 2.0, height - 5));
        return test::waitUntil([&] { return sinceOpened("панель/закрытие: окна убраны"); }, 20);
    }
    // The pointer moves there in steps of about 24 px, each `stepMs` after the one before in
    // the X server's time, as a hand moves; returns once the server has taken them all.
    void travel(QPointF from, QPointF to, int stepMs) {
        const int steps = std::max(1, int(QLineF(from, to).length() / 24));
        for (int i = 1; i <= steps; ++i) {
            const QPointF at = from + (to - from) * (double(i) / steps);
            XTestFakeMotionEvent(d, -1, int(at.x()), int(at.y()), stepMs);
        }
        XSync(d, False);
    }

    // Two meetings with transcripts, written by the store's own code into the folder the
    // program reads: the older one first. The store points there until the fixture ends.
    void writeMeetings(std::vector<MeetingStore::Folder>& folders) {
        MeetingStore::setRootsForTesting(test::meetingsRoot(program->home()));
        rooted = true;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const auto& [minutesAgo, title] : {std::pair{90, QStringLiteral("Планёрка")}, {20, QStringLiteral("Созвон по релизу")}}) {
            const std::optional<MeetingStore::Folder> folder = MeetingStore::create(now.addSecs(-60 * minutesAgo), QStringLiteral("Zoom"));
            ASSERT_TRUE(folder);
            MeetingStore::update(*folder, [&](MeetingStore::Meta& m) {
                m.title = title;
                m.seconds = 600;
                m.transcribed = true;
            });
            ASSERT_TRUE(MeetingStore::writePrivateFile(folder->transcript(), "**Вы** (00:05): " + title.toUtf8() + "\n"));
            folders.push_back(*folder);
        }
    }

    // Starts the program with these settings, opens the quick panel over the zone and clicks
    // the older meeting's row as a hand does.
    void clickOlderMeetingRow(const std::vector<MeetingStore::Folder>& folders, const QByteArray& defaults) {
        const MeetingStore::Folder& older = folders.front();
        ASSERT_TRUE(program->start(defaults))
            << program->log().toStdString();
        ASSERT_TRUE(test::waitUntil(
            [&] { return program->log().contains(QStringLiteral("панель: зон наведения 1 - по мониторам, top")); }, 30))
            << program->log().toStdString();
        ASSERT_FALSE(test::shownWindow(d, QStringLiteral("Встречи")));

        const QPointF inZone(width / 2.0, 10);
        pointer(inZone);
        ASSERT_TRUE(test::waitUntil([&] { return opened() > 0; }, 10)) << program->log().toStdString();
        const QString opening = program->log().split(QLatin1Char('\n')).filter(QStringLiteral("панель: открыта ")).last();
        const QRegularExpressionMatch frame =
            QRegularExpression(QStringLiteral("панель: открыта (\\d+)x(\\d+) в \\((-?\\d+), (-?\\d+)\\).*надиктовок (\\d+), буфер (\\d+)"))
                .match(opening);
        ASSERT_TRUE(frame.hasMatch()) << opening.toStdString();

        // The meetings row, laid out as the program lays it out for what it shows.
        test::NoNeighbours neighbours;
        QuickPanelState state(neighbours);
        state.shortcutHintVisible = false;
        for (int i = 0; i < frame.captured(5).toInt(); ++i) state.history << QStringLiteral("надиктовка");
        for (int i = 0; i < frame.captured(6).toInt(); ++i) state.clips.push_back(ClipItem{QString::number(i), QStringLiteral("клип"), 0, false});
        state.meetings = int(folders.size());
        state.meetingRows = {QuickPanelState::meetingRow(folders.back()), QuickPanelState::meetingRow(older)};
        const auto layout = layoutOfHeight(state, frame.captured(2).toDouble());
        ASSERT_TRUE(layout) << "a panel " << frame.captured(2).toStdString() << " high";
        const auto meetings = std::find_if(layout->blocks.begin(), layout->blocks.end(),
                                           [](const auto& b) { return b.kind == QuickPanelState::FlyoutKind::meetings; });
        ASSERT_NE(meetings, layout->blocks.end());
        ASSERT_EQ(meetings->rows.size(), 2u);
        const QRectF row = meetings->rows[1];
        // The card hangs from the screen's top edge (the log counts y from the bottom).
        const QPointF onRow(frame.captured(3).toDouble() + QuickPanelView::SIDE_PADDING + row.center().x(), row.center().y());

        ASSERT_TRUE(waitUnfolded()) << program->log().toStdString();
        // Down the middle of the card and across to the row, a step every few hundredths of a
        // second, and a rest on it before the press.
        const QPointF turn(inZone.x(), onRow.y());
        travel(inZone, turn, 30);
        travel(turn, onRow, 30);
        XTestFakeMotionEvent(d, -1, int(onRow.x()), int(onRow.y()), 300);
        XSync(d, False);
        const QString shots = qEnvironmentVariable("MURMELO_GRAB_DIR");
        if (!shots.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(shots + "/quick-panel-meetings.png");
        // Held as a hand holds it.
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, 90);
        XFlush(d);

    }

    // Where a point of a top-level window lies on the screen.
    QPoint onScreen(Window w, QPoint inside) {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), inside.x(), inside.y(), &x, &y, &child);
        return {x, y};
    }
    // The pointer travels there in steps and the button is held as a hand holds it.
    void clickAt(QPoint at) {
        Window rootRet, childRet;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(d, DefaultRootWindow(d), &rootRet, &childRet, &rx, &ry, &wx, &wy, &mask);
        travel(QPointF(rx, ry), at, 20);
        // A rest on the spot before the press.
        XTestFakeButtonEvent(d, 1, True, 200);
        XTestFakeButtonEvent(d, 1, False, 90);
        XFlush(d);
    }
    bool rooted = false;
    Display* d = nullptr;
    long width = 0, height = 0;
    QProcess compositor;
    std::unique_ptr<test::DesktopProgram> program = std::make_unique<test::DesktopProgram>();
    test::DesktopTarget target;
};

TEST_F(DesktopPanelHover, HoverOnTheTopZoneOpensThePanelAndItsClipboardRowPastesIntoTheTarget) {
    ASSERT_TRUE(program->start(R"({"presenceStyle":"drop","quickPanel.shortcutHintDismissed":true,"textWriteTrace":true})"))
        << program->log().toStdString();
    ASSERT_TRUE(test::waitUntil(
        [&] { return program->log().contains(QStringLiteral("панель: зон наведения 1 - по мониторам, top")); }, 30))
        << program->log().toStdString();

    // One zone: an InputOnly window over the drop, 272 wide, over the strip and not below it.
    std::vector<Window> zones;
    ASSERT_TRUE(test::waitUntil([&] { return (zones = windowsNamed("murmelo hover zone")).size() == 1; }, 10));
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, zones.front(), &a));
    EXPECT_EQ(a.c_class, InputOnly);
    EXPECT_EQ(QRect(a.x, a.y, a.width, a.height), QRect(int(width / 2 - 136), 0, 272, int(TOP_STRIP)));
    const QRect zone(a.x, a.y, a.width, a.height);

    // Nothing of it shows: the screen over the zone is the same with the zone taken away. The
    // drop (with no tray here it stays at rest, and its water moves) is put aside meanwhile.
    const std::vector<Window> drops = windowsNamed("Ondrix");
    for (Window w : drops) XUnmapWindow(d, w);
    XSync(d, False);
    // Once the compositor has painted the screen without it: the same picture twice running.
    QImage shown;
    ASSERT_TRUE(test::waitUntil([&] {
        const QImage before = shown;
        shown = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(zone);
        return shown == before;
    }, 20));
    XUnmapWindow(d, zones.front());
    XSync(d, False);
    const QImage without = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(zone);
    XMapRaised(d, zones.front());
    for (Window w : drops) XMapRaised(d, w);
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
        ASSERT_TRUE(hoverUntilOpened()) << program->log().toStdString();
        const QStringList lines = program->log().split(QLatin1Char('\n')).filter(QStringLiteral("панель: открыта "));
        frame = line.match(lines.last());
        ASSERT_TRUE(frame.hasMatch()) << lines.last().toStdString();
        if (frame.captured(5).toInt() >= 1) break;
        ASSERT_TRUE(leaveUntilClosed()) << program->log().toStdString();
    }
    ASSERT_GE(frame.captured(5).toInt(), 1) << "the copied text reached the panel";

    // The clipboard row, laid out as the program lays it out for what it shows.
    test::NoNeighbours neighbours;
    QuickPanelState state(neighbours);
    state.shortcutHintVisible = false;
    state.clips = {ClipItem{QStringLiteral("X"), copied, 0, false}};
    const double panelHeight = frame.captured(2).toDouble();
    const auto layout = layoutOfHeight(state, panelHeight);
    ASSERT_TRUE(layout) << "a panel " << panelHeight << " high";
    const QRectF row = layout->blocks[2].rows.front();
    const QPointF onRow(frame.captured(3).toDouble() + QuickPanelView::SIDE_PADDING + row.center().x(), row.center().y());
    ASSERT_TRUE(waitUnfolded()) << program->log().toStdString();
    if (!shots.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(shots + "/quick-panel-open.png");
    // The pointer over the section's trigger shows the flyout window beside the panel.
    const int shownBefore = viewable();
    const QRectF more = layout->blocks[2].more;
    pointer(QPointF(frame.captured(3).toDouble() + QuickPanelView::SIDE_PADDING + more.center().x(), more.center().y()));
    EXPECT_TRUE(test::waitUntil([&] { return viewable() == shownBefore + 1; }, 10)) << "the flyout window";
    if (!shots.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(shots + "/quick-panel-flyout.png");
    // A hand's move to the row, and a rest on it before the click.
    XTestFakeMotionEvent(d, -1, int(onRow.x()), int(onRow.y()), 300);
    XTestFakeButtonEvent(d, 1, True, 300);
    XTestFakeButtonEvent(d, 1, False, 90);
    XSync(d, False);
    EXPECT_TRUE(test::waitUntil([&] { return target.line() == copied; }, 10))
        << target.line().toStdString() << "\n" << program->log().toStdString();

    // Again, through the flyout: a click on its first row (the newest clip) pastes that clip.
    ASSERT_TRUE(target.command(QStringLiteral("clear")));
    ASSERT_TRUE(target.command(QStringLiteral("focus line")));
    ASSERT_TRUE(leaveUntilClosed()) << program->log().toStdString();
    ASSERT_TRUE(hoverUntilOpened()) << program->log().toStdString();
    ASSERT_TRUE(waitUnfolded()) << program->log().toStdString();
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
    XTestFakeMotionEvent(d, -1, int(flyout->x() + flyout->width() / 2.0), int(onFlyoutRow.y()), 300);
    XTestFakeMotionEvent(d, -1, int(onFlyoutRow.x()), int(onFlyoutRow.y()), 300);
    // The button held as a hand holds it, after a rest: the program sees the press well before
    // the release.
    XTestFakeButtonEvent(d, 1, True, 300);
    XTestFakeButtonEvent(d, 1, False, 90);
    XFlush(d);
    EXPECT_TRUE(test::waitUntil([&] { return target.line() == copied; }, 10))
        << "the flyout's row acted: " << target.line().toStdString() << "\n" << program->log().toStdString();

    // Pointer and a right click on the zone in one go: the application menu, no panel.
    ASSERT_TRUE(leaveUntilClosed()) << program->log().toStdString();
    const int before = opened();
    const int windows = viewable();
    XTestFakeMotionEvent(d, -1, int(width / 2), 10, CurrentTime);
    XTestFakeButtonEvent(d, 3, True, CurrentTime);
    XTestFakeButtonEvent(d, 3, False, CurrentTime);
    XFlush(d);
    EXPECT_TRUE(test::waitUntil([&] { return viewable() == windows + 1; }, 10)) << program->log().toStdString();
    if (!shots.isEmpty()) QGuiApplication::primaryScreen()->grabWindow(0).toImage().save(shots + "/quick-panel-menu.png");
    // A person sees the menu before pressing Escape; a key sent the instant it maps can reach
    // the window below before the menu holds the keyboard: until it does.
    EXPECT_TRUE(test::waitUntil([&] {
        if (XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime) == AlreadyGrabbed)
            return true;
        XUngrabKeyboard(d, CurrentTime);
        XSync(d, False);
        return false;
    }, 10)) << "the menu never took the keyboard";
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), True, CurrentTime);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), False, CurrentTime);
    XFlush(d);
    EXPECT_TRUE(test::waitUntil([&] { return viewable() == windows; }, 10)) << "the menu went with Escape";
    EXPECT_EQ(opened(), before) << "the menu, not the panel";
    pointer(QPointF(width / 2.0, height - 5));
}

// Two meetings in the program's store; a hand goes down the open panel to the older one's row
// and clicks it: the meetings window comes up on that meeting, not on the newest.
TEST_F(DesktopPanelHover, AClickOnAMeetingRowOpensThatMeetingInTheMeetingsWindow) {
    std::vector<MeetingStore::Folder> folders;
    ASSERT_NO_FATAL_FAILURE(writeMeetings(folders));
    const MeetingStore::Folder& older = folders.front();
    ASSERT_NO_FATAL_FAILURE(clickOlderMeetingRow(folders, R"({"presenceStyle":"drop","quickPanel.shortcutHintDismissed":true,"textWriteTrace":true})"));

    std::optional<XWindowAttributes> shown;
    EXPECT_TRUE(test::waitUntil([&] { return (shown = test::shownWindow(d, QStringLiteral("Встречи"))).has_value(); }, 15))
        << "the meetings window\n" << program->log().toStdString();
    if (shown) EXPECT_EQ(QSize(shown->width, shown->height), QSize(MeetingsWindow::WIDTH, MeetingsWindow::HEIGHT));
    EXPECT_TRUE(test::waitUntil(
        [&] { return program->log().contains(QStringLiteral("встречи: открыта «") + older.name() + QStringLiteral("»")); }, 10))
        << program->log().toStdString();
    EXPECT_FALSE(program->log().contains(QStringLiteral("встречи: открыта «") + folders.back().name()));
    if (const QString shots = qEnvironmentVariable("MURMELO_GRAB_DIR"); !shots.isEmpty()) {
        // Once drawn: the same picture twice running.
        QImage shot;
        test::waitUntil([&] {
            const QImage before = shot;
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return shot == before;
        }, 20);
        shot.save(shots + "/meetings-window.png");
    }
    pointer(QPointF(width / 2.0, height - 5));
}


// The notes tab with cloud notes allowed: the question comes first, naming how much would go,
// and nothing reaches the cloud until the user says yes; "not now" sends nothing and the next
// press asks again; yes sends the transcript once.
TEST_F(DesktopPanelHover, TheNotesTabAsksBeforeAnythingLeavesForTheCloud) {
    auto* bus = QDBusConnection::sessionBus().interface();
    if (!bus || !bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))) GTEST_SKIP() << "needs a keyring";
    linuxdesktop::SecretKeyStore keys;
    ASSERT_EQ(keys.write("com.local.murmelo.openai", "api-key", "Ondrix - ключ OpenAI", "sk-desktop-test-0123456789abcdef"),
              KeyStore::OK);
    struct Forget {
        linuxdesktop::SecretKeyStore& keys;
        ~Forget() { keys.remove("com.local.murmelo.openai", "api-key"); }
    } forget{keys};
    QTemporaryDir records;
    ASSERT_TRUE(records.isValid());
    const test::ResponsesStandIn cloud = test::startResponsesStandIn(records.filePath("record.jsonl"));
    ASSERT_TRUE(cloud.running());
    // The program's environment is this process's own with the test home laid over it.
    qputenv("MURMELO_AI_HOST", cloud.base().toUtf8());
    struct Unset {
        ~Unset() { qunsetenv("MURMELO_AI_HOST"); }
    } unset;

    std::vector<MeetingStore::Folder> folders;
    ASSERT_NO_FATAL_FAILURE(writeMeetings(folders));
    const MeetingStore::Folder& older = folders.front();
    ASSERT_NO_FATAL_FAILURE(clickOlderMeetingRow(
        folders, R"({"presenceStyle":"drop","quickPanel.shortcutHintDismissed":true,"meetingNotesCloud":true,"textWriteTrace":true})"));
    Window meetingsWindow = 0;
    std::optional<XWindowAttributes> shown;
    ASSERT_TRUE(test::waitUntil([&] { return (shown = test::shownWindow(d, QStringLiteral("Встречи"), &meetingsWindow)).has_value(); }, 15))
        << program->log().toStdString();
    ASSERT_TRUE(test::waitUntil(
        [&] { return program->log().contains(QStringLiteral("встречи: открыта «") + older.name() + QStringLiteral("»")); }, 10))
        << program->log().toStdString();
    pointer(QPointF(width / 2.0, height - 5));  // the panel folds away

    // The notes tab, laid out as the program lays it out for this meeting and window size.
    MeetingsState state;
    state.reload();
    state.selected = older.name();
    state.syncSelection();
    ASSERT_TRUE(state.current());
    const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    MeetingsView view(state, Water{dark, false});
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(shown->width, shown->height);
    view.show();
    QCoreApplication::processEvents();
    auto* notesTab = view.findChild<QWidget*>(QStringLiteral("tabNotes"));
    ASSERT_NE(notesTab, nullptr);
    const QPoint tab = onScreen(meetingsWindow, notesTab->mapTo(&view, notesTab->rect().center()));
    view.hide();

    const MeetingNotes::Draft draft = *MeetingNotes::draft(older, MeetingNotes::Kind::notes, nullptr);
    const auto asked = [&] {
        const QString log = program->log();
        return log.count(QStringLiteral("встреча/notes: владелец не разрешил отправку")) +
               log.count(QStringLiteral("встреча/notes: отправка разрешена владельцем"));
    };
    for (const bool agree : {false, true}) {
        const int before = asked();
        // The question: a new window of the program's own name (some of its others carry it too).
        const std::vector<Window> others = windowsNamed("Ondrix");
        const auto newQuestion = [&]() -> Window {
            for (Window w : windowsNamed("Ondrix"))
                if (std::find(others.begin(), others.end(), w) == others.end()) return w;
            return 0;
        };
        Window dialog = 0;
        XWindowAttributes attributes;
        clickAt(tab);
        ASSERT_TRUE(test::waitUntil([&] { return (dialog = newQuestion()) != 0; }, 15))
            << "the question\n" << program->log().toStdString();
        ASSERT_TRUE(XGetWindowAttributes(d, dialog, &attributes));
        const std::optional<XWindowAttributes> question = attributes;
        EXPECT_TRUE(cloud.requests().isEmpty()) << "sent before the answer";

        // Its answer button, placed as the question with this meeting's count lays it out here;
        // the same size tells that the program's dialog carries the same texts.
        QMessageBox box;
        box.setAttribute(Qt::WA_DontShowOnScreen);
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Ondrix"));
        box.setText(QStringLiteral("Сделать заметки по встрече?"));
        // The count's sentence takes the count's form ("уйдёт 21 символ", "уйдут 3 символа").
        box.setInformativeText(QStringLiteral("Расшифровка уйдёт языковой модели, и рядом ляжет notes.md: о чём говорили, "
                                              "решения, задачи, открытые вопросы.\n\n") +
                               Plural::format(draft.characters(), QStringLiteral("meeting.notes.ask.size"),
                                              QStringLiteral("Наружу уйдёт %d символ текста встречи."),
                                              QStringLiteral("Наружу уйдут %d символа текста встречи."),
                                              QStringLiteral("Наружу уйдёт %d символов текста встречи."),
                                              {QVariant::fromValue(draft.characters())}) +
                               QStringLiteral("\nНа встрече говорили и другие люди. Расшифровка уйдёт целиком."));
        QList<QAbstractButton*> made;
        for (const QString& text : {QStringLiteral("Сделать заметки"), QStringLiteral("Не сейчас"), QStringLiteral("Показать, что уйдёт")})
            made << box.addButton(text, made.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        box.setDefaultButton(qobject_cast<QPushButton*>(made.first()));
        box.show();
        QCoreApplication::processEvents();
        ASSERT_EQ(box.size(), QSize(question->width, question->height)) << "the same question";
        QAbstractButton* button = made[agree ? 0 : 1];
        const QPoint on = onScreen(dialog, button->mapTo(&box, button->rect().center()));
        box.hide();
        EXPECT_TRUE(cloud.requests().isEmpty()) << "sent before the answer";
        clickAt(on);
        ASSERT_TRUE(test::waitUntil([&] { return asked() > before; }, 15)) << program->log().toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return newQuestion() == 0; }, 10));
        if (!agree) {
            EXPECT_TRUE(program->log().contains(QStringLiteral("встреча/notes: владелец не разрешил отправку")));
            EXPECT_TRUE(cloud.requests().isEmpty()) << "sent after a no";
        }
    }
    // Yes: the transcript goes once, and the notes come back.
    ASSERT_TRUE(test::waitUntil([&] {
        const QString log = program->log();
        return log.contains(QStringLiteral("встреча/notes: готово")) || log.contains(QStringLiteral("⚠ встреча/notes"));
    }, 60)) << program->log().toStdString();
    EXPECT_TRUE(program->log().contains(QStringLiteral("встреча/notes: готово"))) << program->log().toStdString();
    const QList<QJsonObject> sent = cloud.requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.front().value("body").toString().contains(QStringLiteral("Планёрка")));
}

}  // namespace

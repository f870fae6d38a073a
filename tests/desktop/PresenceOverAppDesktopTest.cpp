// The program's presence over a real application (mousepad under openbox), as a person meets
// it: a compositing manager (xcompmgr) and a panel with a system tray (trayer) run beside it.
// The drop's windows must let every click and drag through to the editor, and some sign of the
// program must always show: the drop, or the status item docked in the tray.
#include "DesktopHarness.h"
#include "PersonKeyboard.h"
#include "RealApp.h"
#include "linux/X11Workspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <gtest/gtest.h>

// Last: Xlib's macros would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace murmelo;

namespace {

constexpr int TRAY_HEIGHT = 24;

Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

QString classOf(Display* d, Window w) {
    XClassHint hint{};
    if (!XGetClassHint(d, w, &hint)) return {};
    const QString out = QString::fromLocal8Bit(hint.res_name) + QLatin1Char('.') + QString::fromLocal8Bit(hint.res_class);
    XFree(hint.res_name);
    XFree(hint.res_class);
    return out.toLower();
}

std::vector<Window> childrenOf(Display* d, Window w) {
    Window rootRet, parent;
    Window* kids = nullptr;
    unsigned int count = 0;
    std::vector<Window> out;
    if (XQueryTree(d, w, &rootRet, &parent, &kids, &count) && kids) out.assign(kids, kids + count);
    if (kids) XFree(kids);
    return out;
}

bool viewable(Display* d, Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// Our icon window docked inside the tray's panel, if one is viewable there. A window manager
// may frame the panel: it is looked for at any depth.
std::optional<Window> dockedIcon(Display* d) {
    std::vector<Window> todo{DefaultRootWindow(d)};
    std::vector<Window> panels;
    while (!todo.empty()) {
        const Window w = todo.back();
        todo.pop_back();
        if (classOf(d, w).contains(QLatin1String("trayer"))) panels.push_back(w);
        else for (Window c : childrenOf(d, w)) todo.push_back(c);
    }
    for (Window panel : panels) {
        if (!viewable(d, panel)) continue;
        std::vector<Window> inside = childrenOf(d, panel);
        while (!inside.empty()) {
            const Window w = inside.back();
            inside.pop_back();
            if (classOf(d, w).contains(QLatin1String("murmelo")) && viewable(d, w)) return w;
            for (Window c : childrenOf(d, w)) inside.push_back(c);
        }
    }
    return std::nullopt;
}

bool statusItemDocked(Display* d) { return dockedIcon(d).has_value(); }

// What the X server shows of a window, pixel by pixel (empty when it cannot be read).
QByteArray pixelsOf(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable || a.width <= 0 || a.height <= 0) return {};
    XImage* image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return {};
    QByteArray out;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            out.append(reinterpret_cast<const char*>(&p), 3);
        }
    XDestroyImage(image);
    return out;
}

// The viewable top-level window that is one of the drop's (override-redirect, named Ondrix).
std::optional<QRect> dropWindow(Display* d) {
    for (Window w : childrenOf(d, DefaultRootWindow(d))) {
        XWindowAttributes a;
        char* name = nullptr;
        if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable || !a.override_redirect) continue;
        const bool ours = XFetchName(d, w, &name) && name && QByteArray(name) == "Ondrix";
        if (name) XFree(name);
        if (ours && a.width >= 200) return QRect(a.x, a.y, a.width, a.height);
    }
    return std::nullopt;
}

class DesktopPresenceOverApp : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::RealApp::available() || app.name() != QLatin1String("mousepad"))
            GTEST_SKIP() << "needs the test desktop with mousepad (scripts/desktop-session --app mousepad)";
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        width = DisplayWidth(d, DefaultScreen(d));
        height = DisplayHeight(d, DefaultScreen(d));
    }
    void TearDown() override {
        program.reset();
        for (QProcess* p : {&compositor, &tray})
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                p->waitForFinished(10000);
            }
        if (d) XCloseDisplay(d);
    }

    bool compositing() { return XGetSelectionOwner(d, atom(d, "_NET_WM_CM_S0")) != 0; }
    void startCompositor() {
        compositor.start(QStringLiteral("xcompmgr"), {});
        ASSERT_TRUE(compositor.waitForStarted(10000));
        ASSERT_TRUE(test::waitUntil([&] { return compositing(); }, 10));
    }
    void stopCompositor() {
        compositor.terminate();
        ASSERT_TRUE(compositor.waitForFinished(10000));
        ASSERT_TRUE(test::waitUntil([&] { return !compositing(); }, 10));
    }
    // A panel with a system tray along one edge; at the top it reserves its strip, as a
    // desktop's top panel does.
    void startTray(const char* edge, int height = TRAY_HEIGHT) {
        tray.start(QStringLiteral("trayer"), {"--edge", edge, "--align", "right", "--SetDockType", "true",
                                              "--SetPartialStrut", "true", "--widthtype", "pixel", "--width", "120",
                                              "--height", QString::number(height), "--transparent", "false"});
        ASSERT_TRUE(tray.waitForStarted(10000));
        ASSERT_TRUE(test::waitUntil([&] { return XGetSelectionOwner(d, atom(d, "_NET_SYSTEM_TRAY_S0")) != 0; }, 10));
    }
    // The editor's top-level client window (the one holding the focus).
    Window editorWindow() {
        Window focused;
        int revert;
        XGetInputFocus(d, &focused, &revert);
        Window w = focused, rootRet, parent;
        Window* kids = nullptr;
        unsigned int n;
        while (XQueryTree(d, w, &rootRet, &parent, &kids, &n)) {
            if (kids) XFree(kids);
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char* data = nullptr;
            const bool client = XGetWindowProperty(d, w, atom(d, "WM_STATE"), 0, 2, False, AnyPropertyType, &type,
                                                   &format, &items, &after, &data) == Success && data;
            if (data) XFree(data);
            if (client || parent == rootRet) break;
            w = parent;
        }
        return w;
    }
    // The editor moved up past the top edge, its menu and tool bars above the screen, so that
    // the lines of its text lie under the top drop (it does not cover the whole screen, which
    // would put the resting drop away).
    void placeEditorUnderTheDrop() {
        ASSERT_TRUE(app.focus()) << app.why().toStdString();
        editor = editorWindow();
        XMoveResizeWindow(d, editor, 140, -90, 1000, 700);
        XSync(d, False);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                Window child;
                int x = 0, y = 0;
                XTranslateCoordinates(d, editor, DefaultRootWindow(d), 0, 0, &x, &y, &child);
                return y < -40;
            },
            10))
            << "the window manager kept the editor on the screen";
    }
    // Whether the top-level window holding the rectangle stands above the editor's frame.
    bool dropAboveEditor(const QRect& drop) {
        Window frame = editor, rootRet, parent;
        Window* kids = nullptr;
        unsigned int n;
        while (XQueryTree(d, frame, &rootRet, &parent, &kids, &n) && parent != rootRet) {
            if (kids) XFree(kids);
            frame = parent;
        }
        if (kids) XFree(kids);
        int frameAt = -1, dropAt = -1, i = 0;
        for (Window w : childrenOf(d, DefaultRootWindow(d))) {
            XWindowAttributes a;
            if (w == frame) frameAt = i;
            if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && a.override_redirect &&
                QRect(a.x, a.y, a.width, a.height) == drop)
                dropAt = i;
            ++i;
        }
        return frameAt >= 0 && dropAt > frameAt;
    }
    void type(const QString& text) {
        QList<test::PersonStep> steps;
        for (QChar c : text) {
            if (c == QLatin1Char('\n')) steps.append({test::PersonStep::Kind::key, {test::PersonKeyboard::kReturn, false}, 0});
            else if (const auto k = person.keyFor(c, 0)) steps.append({test::PersonStep::Kind::key, *k, 0});
        }
        person.perform(steps);
    }
    // Ctrl with a key, held as a person holds them.
    void chord(unsigned long keysym) {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), True, 0);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, keysym), True, 70);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, keysym), False, 90);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Control_L), False, 50);
        XSync(d, False);
    }
    // A person's click or drag with the left button: the pointer travels, the button is held.
    void drag(QPoint from, QPoint to) {
        XTestFakeMotionEvent(d, -1, from.x(), from.y(), 0);
        XTestFakeButtonEvent(d, 1, True, 60);
        for (int i = 1; i <= 8; ++i) {
            const QPoint at = from + (to - from) * i / 8;
            XTestFakeMotionEvent(d, -1, at.x(), at.y(), 25);
        }
        XTestFakeButtonEvent(d, 1, False, 90);
        XSync(d, False);
    }
    // Text typed at the caret that lies where the last click put it.
    bool typedAtClick(const QString& before, const QString& mark) {
        const bool arrived = test::waitUntil([&] { return app.text().contains(mark); }, 10);
        const QString after = app.text();
        // The editor had its caret at the end: a mark typed anywhere else shows the click arrived.
        return arrived && !after.endsWith(mark) && after.size() <= before.size() + mark.size();
    }

    Display* d = nullptr;
    int width = 0, height = 0;
    Window editor = 0;
    test::RealApp app;
    test::PersonKeyboard person;
    QProcess compositor, tray;
    std::unique_ptr<test::DesktopProgram> program = std::make_unique<test::DesktopProgram>();
};

TEST_F(DesktopPresenceOverApp, ClicksAndADragOverTheDropReachTheEditorAtRestAndWhileRecording) {
    startTray("top");
    startCompositor();
    placeEditorUnderTheDrop();
    // One line wider than the drop, typed; then copied and pasted as a person would, to 16 lines.
    type(QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho "
                        "sigma tau upsilon phi chi psi omega\n"));
    for (int round = 0; round < 4; ++round) {
        chord(XK_a);
        chord(XK_c);
        chord(XK_End);
        chord(XK_v);
        const int expected = 2 << round;
        ASSERT_TRUE(test::waitUntil([&] { return app.text().count(QLatin1Char('\n')) >= expected; }, 20))
            << app.text().toStdString();
    }

    // At rest the water drop's window stands (the light's is put away); recording from the
    // start, the light's wide window (a calibration run keeps the drop out).
    for (const bool recording : {false, true}) {
        SCOPED_TRACE(recording ? "recording" : "at rest");
        if (recording) qputenv("MURMELO_SOLAR_CALIBRATION", "1");
        const QSize size = recording ? QSize(560, 340) : QSize(214, 127);
        ASSERT_TRUE(program->start(recording ? R"({"presenceStyle":"drop","orbStyle":"light"})"
                                             : R"({"presenceStyle":"drop","orbStyle":"water"})"))
            << program->log().toStdString();
        qunsetenv("MURMELO_SOLAR_CALIBRATION");
        std::optional<QRect> drop;
        ASSERT_TRUE(test::waitUntil([&] { return (drop = dropWindow(d)).has_value(); }, 30)) << program->log().toStdString();
        EXPECT_EQ(*drop, QRect(QPoint(width / 2 - size.width() / 2, 0), size));
        ASSERT_TRUE(app.focus()) << app.why().toStdString();
        // The window manager raised the editor to focus it: the drop is back above it.
        EXPECT_TRUE(test::waitUntil([&] { return dropAboveEditor(*drop); }, 10));
        // The caret goes to the end; a click in the middle of the drop's rectangle moves it.
        chord(XK_End);
        QString before = app.text();
        const QPoint centre = drop->center();
        drag(centre, centre);
        EXPECT_TRUE(test::waitUntil([&] { return dropAboveEditor(*drop); }, 10)) << "a click raised the editor";
        type(recording ? QStringLiteral("Q") : QStringLiteral("K"));
        EXPECT_TRUE(typedAtClick(before, recording ? QStringLiteral("Q") : QStringLiteral("K"))) << app.text().toStdString();

        // A drag across the drop selects words of a line; what is typed then replaces them.
        before = app.text();
        drag(QPoint(drop->left() + 20, centre.y() + 30), QPoint(drop->right() - 20, centre.y() + 30));
        type(QStringLiteral("W"));
        ASSERT_TRUE(test::waitUntil([&] { return app.text().contains(QLatin1Char('W')); }, 10));
        EXPECT_LT(app.text().size(), before.size() - 10) << "the drag selected text: " << app.text().toStdString();
        EXPECT_TRUE(program->end());
    }
}

TEST_F(DesktopPresenceOverApp, TheSignFollowsTheCompositorBothWays) {
    startTray("top");
    startCompositor();
    // The water drop stays visible at rest: it alone is the sign while a compositor runs.
    ASSERT_TRUE(program->start(R"({"presenceStyle":"drop","orbStyle":"water"})")) << program->log().toStdString();
    auto dropShown = [&] { return dropWindow(d).has_value(); };
    ASSERT_TRUE(test::waitUntil(dropShown, 30)) << program->log().toStdString();
    EXPECT_FALSE(statusItemDocked(d));

    stopCompositor();
    EXPECT_TRUE(test::waitUntil([&] { return statusItemDocked(d) && !dropShown(); }, 20)) << program->log().toStdString();
    startCompositor();
    EXPECT_TRUE(test::waitUntil([&] { return !statusItemDocked(d) && dropShown(); }, 20)) << program->log().toStdString();

    const QString log = program->log();
    EXPECT_EQ(log.count(QStringLiteral("нет композитного менеджера окон")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("композитный менеджер окон появился - снова капля")), 1) << log.toStdString();
}

TEST_F(DesktopPresenceOverApp, WithoutAReservedTopStripTheDefaultStyleDocksTheStatusItem) {
    // The panel along the bottom, as some desktops have it: nothing to hang a top drop from.
    startTray("bottom");
    startCompositor();
    ASSERT_TRUE(program->start("{}")) << program->log().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return statusItemDocked(d); }, 30)) << program->log().toStdString();
    EXPECT_FALSE(dropWindow(d).has_value());
    EXPECT_FALSE(program->log().contains(QStringLiteral("панель: зон наведения")));
}

// No compositor, a tray: the status item is the only sign, and a held dictation key lights it
// while the microphone is open; after the dictation it returns to its rest look.
TEST_F(DesktopPresenceOverApp, WithoutACompositorTheTrayIconShowsTheHeldDictation) {
    startTray("top");
    ASSERT_FALSE(compositing());
    ASSERT_TRUE(program->start(R"({"presenceStyle":"drop"})")) << program->log().toStdString();
    std::optional<Window> icon;
    ASSERT_TRUE(test::waitUntil([&] { return (icon = dockedIcon(d)).has_value(); }, 30)) << program->log().toStdString();
    // At rest: the same picture twice in a row, once the tray has drawn it.
    QByteArray rest;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QByteArray before = pixelsOf(d, *icon);
            test::waitUntil([] { return false; }, 0.4);
            rest = pixelsOf(d, *icon);
            return !rest.isEmpty() && rest == before;
        },
        20));
    ASSERT_TRUE(app.focus()) << app.why().toStdString();

    // Right Ctrl held as a person holds it to speak, and let go.
    const int ctrl = XKeysymToKeycode(d, XK_Control_R);
    XTestFakeKeyEvent(d, ctrl, True, 0);
    XFlush(d);
    QElapsedTimer held;
    held.start();
    EXPECT_TRUE(test::waitUntil([&] { return program->log().contains(QStringLiteral("=== старт записи ===")); }, 15))
        << program->log().toStdString();
    QByteArray recording;
    const bool lit = test::waitUntil([&] { return !(recording = pixelsOf(d, *icon)).isEmpty() && recording != rest; }, 10);
    test::waitUntil([&] { return held.elapsed() >= 1500; }, 5);
    // Still the recording look while the key is down.
    const QByteArray stillHeld = pixelsOf(d, *icon);
    XTestFakeKeyEvent(d, ctrl, False, 0);
    XFlush(d);
    EXPECT_TRUE(lit) << "the icon did not change while the key was held\n" << program->log().toStdString();
    EXPECT_EQ(stillHeld, recording) << "the recording look held as long as the key";
    EXPECT_TRUE(test::waitUntil([&] { return pixelsOf(d, *icon) == rest; }, 20))
        << "the icon did not return to rest\n" << program->log().toStdString();
}

// A 28 px top panel reserves its strip; the quick panel's invisible zone lies over that strip
// only. The pointer resting 12 px below it, over the editor's text, opens nothing, and the
// click there reaches the editor; resting on the strip itself still opens the panel.
TEST_F(DesktopPresenceOverApp, ThePointerRestingBelowTheStripReachesTheApplication) {
    constexpr int strip = 28;
    startTray("top", strip);
    startCompositor();
    placeEditorUnderTheDrop();
    type(QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho "
                        "sigma tau upsilon phi chi psi omega\n"));
    for (int round = 0; round < 3; ++round) {
        chord(XK_a);
        chord(XK_c);
        chord(XK_End);
        chord(XK_v);
        const int expected = 2 << round;
        ASSERT_TRUE(test::waitUntil([&] { return app.text().count(QLatin1Char('\n')) >= expected; }, 20))
            << app.text().toStdString();
    }
    ASSERT_TRUE(program->start(R"({"presenceStyle":"drop","quickPanel.shortcutHintDismissed":true})"))
        << program->log().toStdString();
    ASSERT_TRUE(test::waitUntil(
        [&] { return program->log().contains(QStringLiteral("панель: зон наведения 1 - по мониторам, top")); }, 30))
        << program->log().toStdString();
    ASSERT_TRUE(app.focus()) << app.why().toStdString();
    const auto opened = [&] { return program->log().count(QStringLiteral("панель: открыта ")); };

    // Down from the bottom of the screen to 12 px below the strip, and a rest there.
    const QPoint below(width / 2, strip + 12);
    const QPoint from(width / 2, height - 40);
    for (int i = 1; i <= 12; ++i) {
        const QPoint at = from + (below - from) * i / 12;
        XTestFakeMotionEvent(d, -1, at.x(), at.y(), 30);
    }
    // A rest there of a second and a half in the server's time: nothing the person does next
    // comes sooner.
    XTestFakeMotionEvent(d, -1, below.x(), below.y(), 1500);
    XSync(d, False);
    EXPECT_EQ(opened(), 0) << "the panel opened over the editor\n" << program->log().toStdString();
    chord(XK_End);
    const QString before = app.text();
    drag(below, below);
    type(QStringLiteral("J"));
    EXPECT_TRUE(typedAtClick(before, QStringLiteral("J"))) << "the click went elsewhere: " << app.text().toStdString();
    EXPECT_EQ(opened(), 0);

    // On the strip the zone still answers.
    XTestFakeMotionEvent(d, -1, width / 2, strip / 2, 40);
    XSync(d, False);
    EXPECT_TRUE(test::waitUntil([&] { return opened() > 0; }, 10)) << program->log().toStdString();
    XTestFakeMotionEvent(d, -1, width / 2, height - 40, 40);
    XSync(d, False);
}

// The process a window belongs to, by its _NET_WM_PID; 0 when it names none.
qint64 pidOf(Display* d, Window w) {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    qint64 pid = 0;
    if (XGetWindowProperty(d, w, atom(d, "_NET_WM_PID"), 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
            Success &&
        data && n == 1 && format == 32)
        pid = qint64(*reinterpret_cast<const long*>(data));
    if (data) XFree(data);
    return pid;
}

// The process whose window holds the X keyboard focus (the _NET_WM_PID of it or of the window
// it lies in); 0 for none.
qint64 processWithKeyboard(Display* d) {
    Window w = 0, rootRet = 0, parent = 0;
    int revert = 0;
    XGetInputFocus(d, &w, &revert);
    while (w > PointerRoot && w != DefaultRootWindow(d)) {
        if (const qint64 pid = pidOf(d, w)) return pid;
        Window* kids = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(d, w, &rootRet, &parent, &kids, &n)) return 0;
        if (kids) XFree(kids);
        w = parent;
    }
    return 0;
}

// Under a window manager the editor's window is a client inside a frame. With the keyboard in
// another window, asked to bring the editor back (as a closing panel does), the workspace finds
// it there and the window manager gives it the keyboard.
TEST_F(DesktopPresenceOverApp, TheKeyboardGoesBackIntoAFramedApplication) {
    ASSERT_TRUE(app.focus()) << app.why().toStdString();
    const qint64 editorPid = qEnvironmentVariable("MURMELO_APP_PID").toLongLong();
    linuxdesktop::X11Workspace workspace;
    const auto editor = workspace.runningApplication(editorPid);
    ASSERT_TRUE(editor.has_value());
    const Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 200, 200, 300, 200, 0, 0, 0xffffff);
    XClassHint hint{const_cast<char*>("other"), const_cast<char*>("Other")};
    XSetClassHint(d, other, &hint);
    const long pid = long(QCoreApplication::applicationPid());
    XChangeProperty(d, other, atom(d, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(d, other);
    XSync(d, False);
    ASSERT_TRUE(test::waitUntil([&] {
        if (!viewable(d, other)) return false;
        XSetInputFocus(d, other, RevertToParent, CurrentTime);
        XSync(d, False);
        return processWithKeyboard(d) == pid;
    }, 10)) << "the other window never got the keyboard";
    EXPECT_TRUE(workspace.activate(*editor));
    EXPECT_TRUE(test::waitUntil([&] { return processWithKeyboard(d) == editorPid; }, 10));
    XDestroyWindow(d, other);
    XSync(d, False);
}

// Twenty clicks on the status item docked in the tray, over the editor that holds the keyboard,
// with and without a compositor, at places all over the icon (its edges too). Each click opens
// the panel; the Tab the person presses as soon as it shows walks its places, and so do the
// Tab and Return pressed after the pointer went back over the editor and rested there: the
// panel stays, and the editor gets none of the keys. Escape closes it before the next click.
// The pointer's first coming onto the icon has the panel made ready ahead of the press.
TEST_F(DesktopPresenceOverApp, EveryTrayClickOpensAPanelThatStaysAndTakesTheKeys) {
    startTray("top");
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "with a compositor" : "without a compositor");
        if (composited) startCompositor();
        program = std::make_unique<test::DesktopProgram>();
        // The status item alone, whatever the compositor; the shortcut hint already dismissed,
        // so that the second place is the dictations' list.
        ASSERT_TRUE(program->start(
            R"({"presenceStyle":"barIcon","textWriteTrace":true,"quickPanel.shortcutHintDismissed":true})"))
            << program->log().toStdString();
        std::optional<Window> icon;
        ASSERT_TRUE(test::waitUntil([&] { return (icon = dockedIcon(d)).has_value(); }, 30)) << program->log().toStdString();
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(d, *icon, &a));
        int iconX = 0, iconY = 0;
        Window child = 0;
        XTranslateCoordinates(d, *icon, DefaultRootWindow(d), 0, 0, &iconX, &iconY, &child);
        // The centre, the four corners and the middles of the edges, one pixel inside.
        std::vector<QPoint> spots;
        for (const int fy : {1, 0, 2})
            for (const int fx : {1, 0, 2})
                spots.emplace_back(iconX + (fx == 0 ? 1 : fx == 1 ? a.width / 2 : a.width - 2),
                                   iconY + (fy == 0 ? 1 : fy == 1 ? a.height / 2 : a.height - 2));
        ASSERT_TRUE(app.focus()) << app.why().toStdString();
        const QString text = app.text();
        const auto count = [&](const char* line) { return int(program->log().count(QString::fromUtf8(line))); };
        // A key held as a person holds it; the hold is the server's time.
        const auto key = [&](KeySym sym, unsigned long hold) {
            const KeyCode code = XKeysymToKeycode(d, sym);
            XTestFakeKeyEvent(d, code, True, 30);
            XTestFakeKeyEvent(d, code, False, hold);
            XSync(d, False);
        };
        // The panel's window as the X server shows it: the program's, override-redirect,
        // viewable, the card's width.
        const auto panelShows = [&] {
            for (Window w : childrenOf(d, DefaultRootWindow(d))) {
                XWindowAttributes p;
                if (XGetWindowAttributes(d, w, &p) && p.map_state == IsViewable && p.override_redirect && p.width >= 400 &&
                    pidOf(d, w) == program->pid())
                    return true;
            }
            return false;
        };
        // The X keyboard focus is in a window of the program.
        const auto panelHasKeyboard = [&] {
            Window focused = 0;
            int revert = 0;
            XGetInputFocus(d, &focused, &revert);
            return focused > PointerRoot && pidOf(d, focused) == program->pid();
        };
        const qint64 editorPid = qEnvironmentVariable("MURMELO_APP_PID").toLongLong();
        const auto focusedProcess = [&] { return processWithKeyboard(d); };
        // The last opened panel's frame, from its log line (bottom-left origin), on the screen.
        const auto lastPanelFrame = [&] {
            static const QRegularExpression line(QStringLiteral("панель: открыта (\\d+)x(\\d+) в \\((-?\\d+), (-?\\d+)\\)"));
            QRegularExpressionMatch m;
            for (const QString& l : program->log().split(u'\n'))
                if (const auto found = line.match(l); found.hasMatch()) m = found;
            const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
            return QRect(m.captured(3).toInt(), height - m.captured(4).toInt() - h, w, h);
        };
        int stayed = 0;
        QStringList failures;
        for (int i = 0; i < 20; ++i) {
            const int opened = count("панель: открыта "), walked = count("панель: клавиатура на ");
            const int closes = count("панель/закрытие: окна убраны"), flyouts = count("панель/флайаут: ");
            const QPoint at = spots[size_t(i) % spots.size()];
            XTestFakeMotionEvent(d, -1, at.x(), at.y(), 40);
            XSync(d, False);
            // The pointer's coming onto the icon has the panel made ready before any press.
            if (i == 0)
                EXPECT_TRUE(test::waitUntil([&] { return count("панель/кадр: ahead ") > 0; }, 10))
                    << "nothing made ready as the pointer came onto the icon\n" << program->log().toStdString();
            XTestFakeButtonEvent(d, 1, True, 30);
            XTestFakeButtonEvent(d, 1, False, 40 + 10 * (i % 8));
            XSync(d, False);
            ASSERT_TRUE(test::waitUntil([&] { return count("панель: открыта ") > opened && panelShows(); }, 20))
                << "click " << i + 1 << " opened no panel\n" << program->log().toStdString();
            // The person sees it and presses Tab at once.
            key(XK_Tab, 60 + 7 * (i % 5));
            // The pointer goes down onto the card's band, rests, and goes on over the editor,
            // where it rests 0.6 s of the server's time (twice the grace a hovered panel gives
            // a pointer that left); then Tab and Return: the dictations' list opens in the
            // panel's side window.
            const QRect card = lastPanelFrame();
            XTestFakeMotionEvent(d, -1, card.left() + 40, card.top() + 6, 40);
            XTestFakeMotionEvent(d, -1, card.left() + 42, card.top() + 7, 250);
            XTestFakeMotionEvent(d, -1, width / 3, height / 2, 40);
            XTestFakeMotionEvent(d, -1, width / 3 + 4, height / 2 + 3, 600);
            key(XK_Tab, 90);
            key(XK_Return, 70 + 11 * (i % 4));
            const auto closed = [&] { return count("панель/закрытие: окна убраны") > closes; };
            test::waitUntil(
                [&] { return closed() || (count("панель: клавиатура на ") >= walked + 2 && count("панель/флайаут: ") > flyouts); },
                10);
            const int walks = count("панель: клавиатура на ") - walked;
            const bool listed = count("панель/флайаут: ") > flyouts, held = panelHasKeyboard(), open = !closed();
            if (walks == 2 && listed && held && open) ++stayed;
            else
                failures << QStringLiteral("click %1 at (%2, %3): Tab walked %4 of 2, list %5, keyboard %6, open %7")
                                .arg(i + 1).arg(at.x()).arg(at.y()).arg(walks).arg(listed).arg(held).arg(open);
            key(XK_Escape, 80);
            ASSERT_TRUE(test::waitUntil(closed, 20)) << "click " << i + 1 << ": Escape left the panel open\n"
                                                     << program->log().toStdString();
            // The keyboard is back in the editor.
            if (!test::waitUntil([&] { return focusedProcess() == editorPid; }, 10))
                failures << QStringLiteral("click %1: the keyboard did not come back to the editor").arg(i + 1);
        }
        EXPECT_EQ(stayed, 20);
        EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString() << "\n" << program->log().toStdString();
        // Nothing meant for the panel reached the editor; what is typed now does.
        EXPECT_EQ(app.text().toStdString(), text.toStdString());
        type(QStringLiteral("ok "));
        EXPECT_TRUE(test::waitUntil([&] { return app.text().contains(QStringLiteral("ok ")); }, 10)) << app.text().toStdString();
        EXPECT_TRUE(program->end());
    }
}

}  // namespace

// The drop on the real desktop: the program as the user starts it, with and without a
// compositing manager, and the drop windows stepping aside for a full-screen window that
// the stacking list names (the test desktop has no window manager: the test writes it).
#include "DesktopHarness.h"
#include "TrayHost.h"
#include "base/Defaults.h"
#include "presence/DropDrawing.h"
#include "presence/DropPresenceWindows.h"
#include "presence/Ladder.h"
#include "linux/QtScreens.h"
#include "linux/X11WindowInput.h"
#include "linux/X11Workspace.h"
#include "platform/QtMainQueue.h"
#include "platform/Service.h"
#include "ui/RecordingSign.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

// Last: Xlib's macros would break the headers above.
#include "CompositedDesktop.h"
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace murmelo;

namespace {

QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// The viewable top-level windows of that size and place (top-left origin).
int windowsAt(Display* d, int x, int y, int w, int h) {
    Window rootRet, parent;
    Window* kids = nullptr;
    unsigned int count = 0;
    int found = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &rootRet, &parent, &kids, &count) && kids) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable && a.x == x && a.y == y &&
                a.width == w && a.height == h)
                ++found;
        }
    }
    if (kids) XFree(kids);
    return found;
}

// The work area of the 1280 × 800 screen as a window manager announces it, with a top panel's
// strip of the given height; taken away again at the end.
class WorkArea {
public:
    explicit WorkArea(Display* d) : d_(d), atom_(XInternAtom(d, "_NET_WORKAREA", False)) {
        XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&atom_), 1);
        XSync(d, False);
    }
    ~WorkArea() {
        XDeleteProperty(d_, DefaultRootWindow(d_), atom_);
        XDeleteProperty(d_, DefaultRootWindow(d_), XInternAtom(d_, "_NET_SUPPORTED", False));
        XSync(d_, False);
    }
    void setStrip(long height) {
        const long area[4] = {0, height, 1280, 800 - height};
        XChangeProperty(d_, DefaultRootWindow(d_), atom_, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(area), 4);
        XSync(d_, False);
    }

private:
    Display* d_;
    Atom atom_;
};

// The water drop's window in the bottom-right corner of the 1280 × 800 screen: its centre 94 pt
// beyond the edge, moved back 45 pt.
const QRect WATER_CORNER(1280 + 94 - 45 - 107, 800 - 127, 214, 127);

class DesktopPresence : public test::CompositedDesktopTest {
protected:
    // Runs the program with the bottom-right water drop chosen (it shows at rest) until the line
    // is in its log.
    QString runProgram(const QString& awaited) {
        QTemporaryDir home;
        const QProcessEnvironment env = test::programEnvironment(home.path());
        {
            Defaults defaults(home.filePath("config/Murmelo/defaults.json"));
            defaults.set(QStringLiteral("presenceStyle"), QStringLiteral("dropBottomRight"));
            defaults.set(QStringLiteral("orbStyle"), QStringLiteral("water"));
        }
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QCoreApplication::applicationDirPath() + "/murmelo", {});
        EXPECT_TRUE(app.waitForStarted(30000));
        const QString log = home.filePath("state/Murmelo/murmelo.log");
        EXPECT_TRUE(test::waitUntil([&] { return readAll(log).contains(awaited); }, 60)) << readAll(log).toStdString();
        // Start-up runs on; the presence is in place once the menu's refresh was built too.
        test::waitUntil([&] { return readAll(log).contains(QStringLiteral("event-tap")); }, 20);
        shown = windowsAt(d, WATER_CORNER.x(), WATER_CORNER.y(), WATER_CORNER.width(), WATER_CORNER.height());
        maps = readAll(QStringLiteral("/proc/%1/maps").arg(app.processId()));
        app.terminate();
        if (!app.waitForFinished(20000)) app.kill();
        return readAll(log);
    }

    int shown = 0;
    // The libraries and mappings of the program while its drop showed.
    QString maps;
};

TEST_F(DesktopPresence, WithACompositorOneDropStandsAtTheBottomRight) {
    startCompositor();
    const QString log = runProgram(QStringLiteral("капля: окно 214x127 капля справа снизу, выезд 45 px, показана"));
    EXPECT_EQ(shown, 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("капля: окно ")), 1);
    EXPECT_FALSE(log.contains(QStringLiteral("нет композитного менеджера")));
    // The presence's own entries are built.
    for (const char* entry : {"заглушка: presenceStyleApply", "заглушка: ladderPresenceShow", "заглушка: beadDropPrewarm"})
        EXPECT_FALSE(log.contains(QString::fromUtf8(entry))) << entry;
    // Without a graphics processor the drop is drawn by the raster painter, and OpenGL's
    // software renderer (its compiler alone some sixty megabytes) never enters the program.
    if (!DropDrawing::hasRenderNode()) {
        EXPECT_TRUE(log.contains(QStringLiteral("капля: рисую процессором"))) << log.toStdString();
        ASSERT_FALSE(maps.isEmpty());
        for (const char* library : {"libLLVM", "_dri.so"}) EXPECT_FALSE(maps.contains(QString::fromLatin1(library))) << library;
    }
}

// The drop as the user sees it: the real program in a calibration run (recording from the
// start), in the light and in the water design, the screen grabbed before and while it shows.
TEST_F(DesktopPresence, TheCalibrationDropShowsAtTheTopCentreOverTheScreen) {
    auto grab = [] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); };
    auto brightness = [](const QImage& image, QRect r) {
        double sum = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb p = image.pixel(x, y);
                sum += qRed(p) + qGreen(p) + qBlue(p);
            }
        return sum / (r.width() * r.height());
    };
    auto difference = [](const QImage& a, const QImage& b, QRect r) {
        double sum = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            }
        return sum / (r.width() * r.height());
    };
    // The corners are small: the build's own card stands just inside the bottom-right one.
    const QRect bottomLeft(0, 780, 20, 20), bottomRight(1268, 788, 12, 12), topCentre(600, 4, 80, 66);
    // The top drop hangs only from a top panel's strip.
    WorkArea workArea(d);
    workArea.setStrip(28);
    // A tray at the top left, away from every region compared: with it the light is drawn as
    // chosen (with none it would give way at rest to the water drop, the only sign left).
    test::TrayHost tray;
    ASSERT_TRUE(tray.start());
    ASSERT_TRUE(test::waitUntil([&] { return XGetSelectionOwner(d, XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False)) != 0; }, 10));
    const QImage bare = grab();
    ASSERT_EQ(bare.size(), QSize(1280, 800));
    startCompositor();
    // The compositing manager owns its selection before it has painted a frame: until then
    // the screen is still the bare root (black), which it then paints over (grey). The
    // picture to compare with is the painted one: both corners repainted, and the regions
    // compared below alike in two grabs in a row.
    QImage before, previous;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            before = grab();
            bool settled = !previous.isNull();
            for (const QRect& r : {bottomLeft, bottomRight, topCentre})
                settled = settled && difference(before, previous, r) == 0;
            previous = before;
            return settled && difference(before, bare, bottomLeft) > 0 && difference(before, bare, bottomRight) > 0;
        },
        20))
        << "the compositor never painted the screen";
    struct Case {
        const char* design;
        QRect topCentre;
        const char* window;
    };
    // The light shines into a wide field; the water drop hangs 43 pt under the top edge.
    for (const Case& c : {Case{"light", QRect(600, 10, 80, 60), "капля: окно 560x340 у верхней кромки"},
                          Case{"water", QRect(610, 4, 60, 30), "капля: окно 214x127 у верхней кромки"}}) {
        const QString design = QString::fromLatin1(c.design);
        QTemporaryDir home;
        QProcessEnvironment env = test::programEnvironment(home.path());
        env.insert(QStringLiteral("MURMELO_SOLAR_CALIBRATION"), QStringLiteral("1"));
        {
            Defaults defaults(home.filePath("config/Murmelo/defaults.json"));
            defaults.set(QStringLiteral("orbStyle"), design);
        }
        QProcess app;
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QCoreApplication::applicationDirPath() + "/murmelo", {});
        ASSERT_TRUE(app.waitForStarted(30000));
        const QString logPath = home.filePath("state/Murmelo/murmelo.log");
        QImage during;
        const bool shows = test::waitUntil(
            [&] {
                during = grab();
                return design == QStringLiteral("light")
                           ? brightness(during, c.topCentre) > brightness(before, c.topCentre) + 40
                           : difference(during, before, c.topCentre) > 30;
            },
            90);
        // The bead images are warmed up off the main thread once start-up is through.
        test::waitUntil([&] { return readAll(logPath).contains(QStringLiteral("event-tap")); }, 20);
        if (const QString dir = qEnvironmentVariable("MURMELO_GRAB_DIR"); !dir.isEmpty())
            during.save(dir + QStringLiteral("/calibration-%1.png").arg(design));
        app.terminate();
        if (!app.waitForFinished(20000)) app.kill();
        const QString log = readAll(logPath);

        EXPECT_TRUE(shows) << c.design << log.toStdString();
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.window))) << log.toStdString();
        EXPECT_EQ(brightness(during, bottomLeft), brightness(before, bottomLeft)) << c.design;
        EXPECT_EQ(brightness(during, bottomRight), brightness(before, bottomRight)) << c.design;
        for (const char* failure : {"OpenGL недоступен", "шейдер не собрался", "нет композитного менеджера",
                                    "заглушка: beadDropPrewarm", "бусина: "})
            EXPECT_FALSE(log.contains(QString::fromUtf8(failure))) << c.design << ": " << failure;
    }
}

TEST_F(DesktopPresence, WithoutACompositorTheStatusItemStandsInOnce) {
    const QString log = runProgram(QStringLiteral("нет композитного менеджера"));
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(log.count(QStringLiteral("нет композитного менеджера")), 1) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("капля: окно ")));
}

// A compositor, no tray host and no top panel's strip (a bare window manager with a compositing
// manager): the drop has nothing to hang from and the status item nowhere to show. While the
// person holds the dictation key, the program's own dot shows the live microphone, and goes
// with the recording.
TEST_F(DesktopPresence, WithNeitherTrayNorStripAnOpenMicrophoneShowsItsOwnDot) {
    if (qEnvironmentVariableIsEmpty("MURMELO_MIC_FIFO")) GTEST_SKIP() << "needs the session's FIFO microphone";
    startCompositor();
    ASSERT_EQ(XGetSelectionOwner(d, XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False)), 0UL) << "a tray host runs";
    // The dot's place: 18 px, 8 px in from the top right of the 1280 × 800 screen.
    const QRect dot(1280 - 8 - 18, 8, 18, 18);
    QTemporaryDir home;
    QProcess app;
    app.setProcessEnvironment(test::programEnvironment(home.path()));
    test::putRecognitionModel(home.path());
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QCoreApplication::applicationDirPath() + "/murmelo", {});
    ASSERT_TRUE(app.waitForStarted(30000));
    const QString logPath = home.filePath("state/Murmelo/murmelo.log");
    ASSERT_TRUE(test::waitUntil([&] { return readAll(logPath).contains(QStringLiteral("event-tap установлен")); }, 60))
        << readAll(logPath).toStdString();
    const auto dots = [&] { return windowsAt(d, dot.x(), dot.y(), dot.width(), dot.height()); };
    EXPECT_EQ(dots(), 0) << "at rest";

    constexpr unsigned kRightCtrl = 105;
    XTestFakeKeyEvent(d, kRightCtrl, True, 0);
    XFlush(d);
    const bool recording = test::waitUntil([&] { return readAll(logPath).contains(QStringLiteral("=== старт записи ===")); }, 30);
    const bool shown = recording && test::waitUntil([&] { return dots() == 1; }, 10);
    XTestFakeKeyEvent(d, kRightCtrl, False, 0);
    XFlush(d);
    const bool gone = test::waitUntil([&] { return dots() == 0; }, 30);
    app.terminate();
    if (!app.waitForFinished(20000)) app.kill();
    const QString log = readAll(logPath);
    EXPECT_TRUE(recording) << log.toStdString();
    EXPECT_TRUE(shown) << "no sign of the live microphone\n" << log.toStdString();
    EXPECT_TRUE(gone) << "the dot outlived the recording";
    EXPECT_EQ(log.count(QStringLiteral("открытый микрофон показывает своя красная точка")), 1) << log.toStdString();
}

// The recording sign over an ordinary managed window, with and without a compositor: a click
// at the dot's centre reaches the window below, as one beside it does. A frame the window
// manager put around the dot would take it.
TEST_F(DesktopPresence, ClicksOnTheRecordingSignReachTheWindowBelow) {
    linuxdesktop::X11WindowInput input;
    ScopedService<WindowInput> inputScope{input};
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "with a compositor" : "without a compositor");
        if (composited) startCompositor();
        const Window below = XCreateSimpleWindow(d, DefaultRootWindow(d), 400, 300, 300, 200, 0, 0, 0xffffff);
        XSelectInput(d, below, ButtonPressMask | StructureNotifyMask);
        XMapWindow(d, below);
        XSync(d, False);
        const auto drain = [&](int type) {
            bool seen = false;
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                seen = seen || (e.type == type && e.xany.window == below);
            }
            return seen;
        };
        ASSERT_TRUE(test::waitUntil([&] { return drain(MapNotify); }, 10));
        int x = 0, y = 0;
        Window child = 0;
        // Where the window manager put its client area.
        ASSERT_TRUE(test::waitUntil([&] {
            XTranslateCoordinates(d, below, DefaultRootWindow(d), 0, 0, &x, &y, &child);
            return x > 0 || y > 0;
        }));
        const QPoint centre(x + 150, y + 100);
        RecordingSign sign;
        sign.showAt(QRect(centre - QPoint(9, 9), QSize(RecordingSign::DIAMETER, RecordingSign::DIAMETER)));
        ASSERT_TRUE(test::waitUntil([&] {
            return windowsAt(d, centre.x() - 9, centre.y() - 9, RecordingSign::DIAMETER, RecordingSign::DIAMETER) == 1;
        }, 10)) << "the sign did not show unframed where it was put";
        for (const QPoint at : {centre, centre + QPoint(40, 0)}) {
            drain(ButtonPress);
            XTestFakeMotionEvent(d, -1, at.x(), at.y(), CurrentTime);
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            XSync(d, False);
            EXPECT_TRUE(test::waitUntil([&] { return drain(ButtonPress); }, 10))
                << "a click at (" << at.x() << ", " << at.y() << ") did not reach the window below";
        }
        XDestroyWindow(d, below);
        XSync(d, False);
    }
}

// The services a drop uses, over the real desktop, with a window-list cache that follows the
// window system's changes as the program's own does.
struct DropServices {
    DropServices() {
        cache.setChangeSource([this](std::function<void()> changed) {
            return workspace.watchWindowFrames(std::move(changed)) != 0;
        });
    }
    QtMainQueue queue;
    ScopedService<MainQueue> queueScope{queue};
    linuxdesktop::QtScreens screens;
    ScopedService<Screens> screensScope{screens};
    linuxdesktop::X11Workspace workspace;
    ScopedService<Workspace> workspaceScope{workspace};
    QTemporaryDir home;
    Defaults defaults{home.filePath("defaults.json")};
    ScopedService<Defaults> defaultsScope{defaults};
    WindowBoundsCache cache{[this] { return workspace.onScreenWindowFrames(); },
                            [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; },
                            [](std::function<void()> fn) { fn(); }, [] { return true; }};
    ScopedService<WindowBoundsCache> cacheScope{cache};
};

TEST_F(DesktopPresence, AFullScreenWindowInTheStackingListHidesTheCornerDropUntilItCloses) {
    DropServices services;
    Defaults& defaults = services.defaults;
    ASSERT_TRUE(services.cache.followsChanges());
    defaults.set(QStringLiteral("orbStyle"), QStringLiteral("water"));
    DropPresenceWindows drop;
    drop.show(DropPlacement::bottomRight);
    ASSERT_EQ(drop.screenSlots().size(), 1u);
    QWindow* win = drop.screenSlots()[0].win();
    ASSERT_TRUE(test::waitUntil([&] { return win->isVisible() && windowsAt(d, WATER_CORNER.x(), WATER_CORNER.y(), WATER_CORNER.width(), WATER_CORNER.height()) == 1; }));

    QWidget full;
    full.setGeometry(0, 0, 1280, 800);
    full.show();
    ASSERT_TRUE(test::waitUntil([&] { return full.windowHandle()->isExposed(); }));
    Window listed = full.winId();
    const Atom stacking = XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False);
    XChangeProperty(d, DefaultRootWindow(d), stacking, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&listed), 1);
    XSync(d, False);
    EXPECT_TRUE(test::waitUntil([&] { return !win->isVisible(); }, 10));
    EXPECT_TRUE(test::waitUntil([&] { return windowsAt(d, WATER_CORNER.x(), WATER_CORNER.y(), WATER_CORNER.width(), WATER_CORNER.height()) == 0; }, 10));

    full.close();
    EXPECT_TRUE(test::waitUntil([&] { return win->isVisible(); }, 10));
    XDeleteProperty(d, DefaultRootWindow(d), stacking);
    XSync(d, False);
}

// The water drop at the top hangs from the top panel's strip: it steps aside when the work
// area no longer leaves one, and comes back with it.
TEST_F(DesktopPresence, TheTopDropFollowsThePanelsStripAsTheWorkAreaChanges) {
    DropServices services;
    services.defaults.set(QStringLiteral("orbStyle"), QStringLiteral("water"));
    WorkArea workArea(d);
    const QRect top(640 - 107, 0, 214, 127);
    const auto shownAtTop = [&] { return windowsAt(d, top.x(), top.y(), top.width(), top.height()) == 1; };
    workArea.setStrip(28);
    ASSERT_TRUE(test::waitUntil([] { return QGuiApplication::primaryScreen()->availableGeometry().top() == 28; }));
    DropPresenceWindows drop;
    drop.show(DropPlacement::top);
    EXPECT_TRUE(test::waitUntil(shownAtTop, 10));

    workArea.setStrip(0);
    EXPECT_TRUE(test::waitUntil([&] { return !shownAtTop(); }, 10)) << "no strip to hang from";
    workArea.setStrip(28);
    EXPECT_TRUE(test::waitUntil(shownAtTop, 10));
}

}  // namespace

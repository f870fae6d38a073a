// The settings window of the real program: opened by the start-up for a first model, closed,
// and shown again when a second copy asks the live one.
#include "DesktopHarness.h"
#include "TestEnvironment.h"

#include "layout/LayoutSwitcherTestSupport.h"
#include "linux/QtScreens.h"
#include "input/HotkeyDef.h"
#include "linux/LinuxPower.h"
#include "settings/application/PrefsAppPage.h"
#include "settings/controls/PrefsSettingsRow.h"
#include "settings/home/PrefsHomeCards.h"
#include "settings/home/PrefsHomePage.h"
#include "settings/controls/PrefsLayoutPieces.h"
#include "settings/window/PrefsView.h"
#include "settings/window/PrefsWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QScrollArea>
#include <QTimer>
#include <QDir>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

// Last: Xlib's macros would break the headers above.
#include "X11Windows.h"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace murmelo;
using test::shownWindow;

namespace {

// Asks the window to close, as a window manager's close button does.
void requestClose(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

}  // namespace

TEST(DesktopSettings, ASecondCopyShowsTheLiveCopysSettingsWindowInTheStoredTheme) {
    if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    test::DesktopProgram program;
    // A user who went through onboarding before: with no model on disk the start-up opens the
    // settings for a download; closed, the window stays in the program for the next request.
    ASSERT_TRUE(program.start(R"({"appearance": "dark", "onboarding.firstRun.started.v1": true,
                                  "onboarding.firstRun.completed.v1": true})",
                              test::DesktopProgram::Model::none))
        << program.log().toStdString();
    Window window = 0;
    ASSERT_TRUE(test::waitUntil([&] { return shownWindow(d, QStringLiteral("Настройки"), &window).has_value(); }, 30))
        << program.log().toStdString();
    requestClose(d, window);
    ASSERT_TRUE(test::waitUntil([&] { return !shownWindow(d, QStringLiteral("Настройки")).has_value(); }, 30));

    QProcess second;
    second.setProcessEnvironment(test::programEnvironment(program.home()));
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QCoreApplication::applicationDirPath() + QStringLiteral("/murmelo"), {});
    ASSERT_TRUE(second.waitForStarted(30000));
    EXPECT_TRUE(second.waitForFinished(60000));

    ASSERT_TRUE(test::waitUntil([&] { return shownWindow(d, QStringLiteral("Настройки"), &window).has_value(); }, 30))
        << program.log().toStdString();
    const XWindowAttributes a = *shownWindow(d, QStringLiteral("Настройки"));
    EXPECT_EQ(a.width, 1040);
    // The frame's height on the 1280 x 800 test screen: its visible height less 90.
    EXPECT_EQ(a.height, std::min(DisplayHeight(d, DefaultScreen(d)) - 90, 736));
    // The stored dark theme: the rail is drawn dark, once the window has its first paint.
    int lightness = 255;
    test::waitUntil(
        [&] {
            XImage* image = XGetImage(d, window, 5, 5, 1, 1, AllPlanes, ZPixmap);
            if (!image) return false;
            const unsigned long pixel = XGetPixel(image, 0, 0);
            XDestroyImage(image);
            lightness = int(((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff)) / 3;
            return lightness < 100;
        },
        15);
    EXPECT_LT(lightness, 100);

    const QString log = program.log();
    EXPECT_TRUE(log.contains(QStringLiteral("повторный запуск — показываю настройки живого экземпляра")));
    EXPECT_TRUE(log.contains(QStringLiteral("оформление: при старте dark")));
    for (const char* gone : {"заглушка: appearanceApply", "настроек оформления в сборке ещё нет",
                             "заглушка: prefsWindowShow", "меню: «Настройки…» — этой части в сборке ещё нет",
                             "буфер: окна настроек в этой сборке нет"})
        EXPECT_FALSE(log.contains(QString::fromUtf8(gone))) << gone;
    XCloseDisplay(d);
}

// The home page in the window on the test desktop's X server: the window fits the screen by the
// frame's height rule, and what the server holds is the frame as drawn. With
// MURMELO_SCREENSHOT_DIR set the picture is saved there as settings-home.png, for a person.
TEST(DesktopSettings, TheHomePageIsDrawnIntoTheWindowOnTheServer) {
    if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
    test::TestEnvironment env;
    test::PartSlots steps;
    test::SlotParts parts{steps};
    LayoutSwitcher engine{parts};
    LayoutSwitcher::install(&engine);
    linuxdesktop::QtScreens screens;
    ScopedService<Screens> screensScope(screens);
    {
        LivePrefsOwners owners;
        PrefsWindow prefs{owners};
        prefs.show(PrefsTab::home);
        QWidget* window = prefs.window();
        ASSERT_TRUE(window);
        ASSERT_TRUE(test::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 30));
        env.runPending();
        const QRect screen = window->screen()->availableGeometry();
        EXPECT_EQ(window->height(), std::min(screen.height() - 90, 736));
        EXPECT_TRUE(screen.contains(window->geometry())) << "the whole window is on the screen";
        auto* home = dynamic_cast<PrefsHomePage*>(prefs.host()->pageBody());
        ASSERT_TRUE(home);

        // The home entry's fill against the dictation entry's rail, read back from the server
        // once it has the paint.
        auto centre = [window](PrefsNavRow* row) { return row->mapTo(window, QPoint(6, row->height() / 2)); };
        const QPoint selected = centre(prefs.host()->railRow(PrefsTab::home));
        const QPoint plain = centre(prefs.host()->railRow(PrefsTab::dictation));
        QPixmap shot;
        QColor got, rail;
        const bool drawn = test::waitUntil(
            [&] {
                shot = window->screen()->grabWindow(window->winId());
                if (shot.isNull()) return false;
                const QImage image = shot.toImage();
                got = image.pixelColor(selected * image.devicePixelRatio());
                rail = image.pixelColor(plain * image.devicePixelRatio());
                return got != rail && std::abs(got.red() - rail.red()) + std::abs(got.green() - rail.green()) +
                                              std::abs(got.blue() - rail.blue()) >
                                          15;
            },
            10);
        EXPECT_TRUE(drawn) << got.name().toStdString() << " on " << rail.name().toStdString();
        if (const QString dir = qEnvironmentVariable("MURMELO_SCREENSHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(dir).filePath(QStringLiteral("settings-home.png")));
        window->hide();
    }
    LayoutSwitcher::install(nullptr);
}

// The key picker of the home page on the test desktop's X server: a real click on the face opens
// the list below it, a click on a row picks that key, and a click outside closes the list
// without a pick.
TEST(DesktopSettings, TheKeyPopoverTakesRealClicksAndClosesOnAClickOutside) {
    if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
    test::TestEnvironment env;
    resetHotkeyCacheForTesting();
    test::PartSlots steps;
    test::SlotParts parts{steps};
    LayoutSwitcher engine{parts};
    LayoutSwitcher::install(&engine);
    linuxdesktop::QtScreens screens;
    ScopedService<Screens> screensScope(screens);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    auto click = [d](QPoint at) {
        XTestFakeMotionEvent(d, -1, at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XFlush(d);
    };
    {
        LivePrefsOwners owners;
        PrefsWindow prefs{owners};
        prefs.show(PrefsTab::home);
        QWidget* window = prefs.window();
        ASSERT_TRUE(test::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 30));
        env.runPending();
        PrefsVoiceCard* voice = dynamic_cast<PrefsHomePage*>(prefs.host()->pageBody())->voiceCard();
        PrefsKeyFace* face = voice->face(true);
        auto centre = [](QWidget* w) { return w->mapToGlobal(w->rect().center()); };

        click(centre(face));
        ASSERT_TRUE(test::waitUntil([&] { return voice->popover(true) && voice->popover(true)->isVisible(); }, 15));
        PrefsKeyPopover* popover = voice->popover(true);
        EXPECT_TRUE(prefs.host()->homeCommandPickerOpen);
        EXPECT_GT(popover->geometry().top(), face->mapToGlobal(QPoint(0, 0)).y());
        ASSERT_TRUE(test::waitUntil([&] { return popover->windowHandle() && popover->windowHandle()->isExposed(); }, 15));
        click(centre(popover->option(60)));
        ASSERT_TRUE(test::waitUntil([&] { return !voice->popover(true); }, 15));
        EXPECT_EQ(currentCommandHotkey()->code, 60);
        EXPECT_EQ(face->text(), QStringLiteral("правый Shift"));
        EXPECT_FALSE(prefs.host()->homeCommandPickerOpen);

        click(centre(face));
        ASSERT_TRUE(test::waitUntil([&] { return voice->popover(true) && voice->popover(true)->isVisible(); }, 15));
        popover = voice->popover(true);
        ASSERT_TRUE(test::waitUntil([&] { return popover->windowHandle() && popover->windowHandle()->isExposed(); }, 15));
        // Outside: on the rail's logo corner.
        click(window->mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(test::waitUntil([&] { return !voice->popover(true); }, 15));
        EXPECT_FALSE(prefs.host()->homeCommandPickerOpen);
        EXPECT_EQ(currentCommandHotkey()->code, 60);
        window->hide();
    }
    XCloseDisplay(d);
    LayoutSwitcher::install(nullptr);
}

// The keep-awake switch on a desktop without logind (the test desktop's system bus has none): a
// real click turns it on, the hold is refused, and while the dialog says why in the desktop's
// words the switch under it is already off; it stays off once the dialog is answered.
TEST(DesktopSettings, AFailedKeepAwakeLeavesTheSwitchOffAndSaysWhy) {
    if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
    test::TestEnvironment env;
    test::PartSlots steps;
    test::SlotParts parts{steps};
    LayoutSwitcher engine{parts};
    LayoutSwitcher::install(&engine);
    linuxdesktop::QtScreens screens;
    ScopedService<Screens> screensScope(screens);
    linuxdesktop::LinuxPower power;
    ScopedService<Power> powerScope(power);
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    {
        LivePrefsOwners owners;
        PrefsWindow prefs{owners};
        prefs.show(PrefsTab::app);
        QWidget* window = prefs.window();
        ASSERT_TRUE(test::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 30));
        env.runPending();
        auto* page = dynamic_cast<PrefsAppPage*>(prefs.host()->pageBody());
        ASSERT_TRUE(page);
        PrefsSwitch* sw = page->stayAwakeCard()->mainSwitch();
        ASSERT_FALSE(sw->on());
        // Scrolled into view, as a person scrolls to it.
        for (QWidget* p = sw->parentWidget(); p; p = p->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(p)) scroll->ensureWidgetVisible(sw);
        ASSERT_TRUE(test::waitUntil([&] { return window->rect().contains(sw->mapTo(window, sw->rect().center())); }, 10))
            << "the switch in view";
        const QPoint at = sw->mapToGlobal(sw->rect().center());

        // The dialog runs its own loop inside the click: what it shows, and the switch under
        // it, are read from a timer within that loop, and it is answered with Return as a
        // person would once it is up.
        QString said;
        std::optional<bool> underDialog;
        QTimer watch;
        watch.setInterval(100);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || underDialog || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
            said = box->text() + QStringLiteral("\n") + box->informativeText();
            underDialog = sw->on();
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), True, 0);
            XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Return), False, 80);
            XFlush(d);
        });
        watch.start();
        XTestFakeMotionEvent(d, -1, at.x(), at.y(), 0);
        XTestFakeButtonEvent(d, 1, True, 40);
        XTestFakeButtonEvent(d, 1, False, 90);
        XFlush(d);
        ASSERT_TRUE(test::waitUntil([&] { return underDialog.has_value() && !QApplication::activeModalWidget(); }, 30))
            << "the failure dialog";
        watch.stop();
        EXPECT_FALSE(*underDialog) << "the switch stood on under the failure dialog";
        EXPECT_TRUE(said.contains(QStringLiteral("logind"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("Переключатель выключен"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("IOReturn"))) << said.toStdString();
        env.runPending();
        EXPECT_FALSE(sw->on());
        EXPECT_FALSE(owners.stayAwake().enabled);
        window->hide();
    }
    XCloseDisplay(d);
    LayoutSwitcher::install(nullptr);
}

// The settings window by the keyboard alone, on the test desktop's X server: Tab pressed on the
// server's keyboard walks every page's controls in reading order, each comes into view in the
// page column and has the ring drawn around it, as the server shows it.
#include "DesktopHarness.h"
#include "TestEnvironment.h"

#include "layout/LayoutSwitcherTestSupport.h"
#include "linux/QtScreens.h"
#include "input/HotkeyDef.h"
#include "settings/controls/PrefsLayoutPieces.h"
#include "settings/model/PrefsState.h"
#include "settings/window/PrefsView.h"
#include "settings/window/PrefsWindow.h"
#include "ui/FocusRing.h"

#include <QApplication>
#include <QDir>
#include <QFocusFrame>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>
#include <gtest/gtest.h>

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace murmelo;

namespace {

// What the server shows of the window now.
QImage serverShot(QWidget* window) {
    window->repaint();
    QApplication::sync();
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// How many pixels of the band around the control (three pixels out, one in) differ between two
// shots of its window.
int ringPixels(QWidget* control, const QImage& with, const QImage& without) {
    const QRect r(control->mapTo(control->window(), QPoint(0, 0)), control->size());
    const QRect outer = r.adjusted(-3, -3, 3, 3).intersected(with.rect());
    const QRect inner = r.adjusted(1, 1, -1, -1);
    int differ = 0;
    for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x) {
            if (inner.contains(x, y)) continue;
            const QRgb a = with.pixel(x, y), b = without.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 40) ++differ;
        }
    return differ;
}

QString describe(QWidget* w) {
    QString name = w->accessibleName();
    if (name.isEmpty()) name = QString::fromLatin1(typeid(*w).name());
    return name;
}

}  // namespace

TEST(DesktopSettingsKeyboard, TabWalksEveryPageInReadingOrderAndRingsEachControlInView) {
    if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
    test::TestEnvironment env;
    resetHotkeyCacheForTesting();
    test::PartSlots steps;
    test::SlotParts parts{steps};
    LayoutSwitcher engine{parts};
    LayoutSwitcher::install(&engine);
    linuxdesktop::QtScreens screens;
    ScopedService<Screens> screensScope(screens);
    FocusRing ring;
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const auto tab = [d] {
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Tab), True, CurrentTime);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Tab), False, CurrentTime);
        XFlush(d);
    };
    {
        LivePrefsOwners owners;
        PrefsWindow prefs{owners};
        prefs.show(PrefsTab::home);
        QWidget* window = prefs.window();
        ASSERT_TRUE(window);
        ASSERT_TRUE(test::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 30));
        window->activateWindow();
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == window; }, 30)) << "no keyboard";
        PrefsView* view = prefs.host();

        struct Page {
            QString name;
            std::function<void()> open;
        };
        std::vector<Page> pages;
        for (PrefsTab t : PrefsTabs::allCases) pages.push_back({PrefsTabs::title(t), [&prefs, t] { prefs.show(t); }});
        pages.push_back({QStringLiteral("statistics"), [&prefs] { prefs.showStatistics(); }});
        for (const Page& page : pages) {
            SCOPED_TRACE(page.name.toStdString());
            page.open();
            env.runPending();
            ASSERT_TRUE(test::waitUntil([&] {
                env.runPending();
                return view->page() && view->page()->isVisible();
            }, 15));
            // From the page itself, as after the rail's last entry.
            view->page()->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(test::waitUntil([&] { return view->page()->hasFocus(); }, 10));
            QList<QWidget*> walked;
            QWidget* last = view->page();
            QStringList faults;
            QString left;
            for (int step = 0; step < 200; ++step) {
                tab();
                ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() != last; }, 10))
                    << "Tab did not move on from " << describe(last).toStdString();
                QWidget* now = QApplication::focusWidget();
                last = now;
                if (!view->page()->isAncestorOf(now)) {
                    left = describe(now);
                    break;
                }
                walked << now;
                // In view: the whole control lies in the column's viewport.
                QWidget* viewport = view->pageColumn()->viewport();
                const QRect shown(now->mapTo(viewport, QPoint(0, 0)), now->size());
                if (!viewport->rect().contains(shown) && !(shown.height() > viewport->height() && shown.top() >= 0))
                    faults << describe(now) + QStringLiteral(": out of view at ") +
                                  QString::number(shown.top()) + u'/' + QString::number(viewport->height());
                // The ring: the band around it differs from the same shot with the ring hidden.
                QFocusFrame* frame = nullptr;
                for (QFocusFrame* f : window->findChildren<QFocusFrame*>())
                    if (f->widget() == now && f->isVisible()) frame = f;
                if (!frame) {
                    faults << describe(now) + QStringLiteral(": no ring");
                    continue;
                }
                const int perimeter = 2 * (now->width() + now->height());
                int seen = 0;
                test::waitUntil([&] {
                    frame->show();
                    const QImage with = serverShot(window);
                    frame->hide();
                    const QImage without = serverShot(window);
                    frame->show();
                    seen = ringPixels(now, with, without);
                    return seen >= perimeter / 4;
                }, 5);
                if (seen < perimeter / 4)
                    faults << describe(now) + QStringLiteral(": ring not drawn (%1 of %2 pixels)").arg(seen).arg(perimeter);
            }
            // The walk goes from the page's last control to the next control, never to a stop of
            // the scrolling column that holds the page.
            EXPECT_NE(last, view->pageColumn()) << "a dead stop on the page's column";
            EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
            // The page as it stands once walked: every control it shows, in reading order.
            const QList<QWidget*> expected = readingOrder(view->page());
            EXPECT_FALSE(expected.isEmpty());
            QStringList want, got;
            for (QWidget* w : expected) want << describe(w);
            for (QWidget* w : walked) got << describe(w);
            EXPECT_EQ(walked, expected) << "walked:\n" << got.join(u'\n').toStdString() << "\n\nreading order:\n"
                                        << want.join(u'\n').toStdString() << "\n\nthen left the page for " << left.toStdString();
        }
        // Escape closes the window, as a person expects of a settings window.
        window->activateWindow();
        ASSERT_TRUE(test::waitUntil([&] { return QApplication::activeWindow() == window; }, 30)) << "no keyboard";
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), True, CurrentTime);
        XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), False, 60);
        XFlush(d);
        EXPECT_TRUE(test::waitUntil([&] { return !window->isVisible(); }, 10)) << "Escape left the settings open";
        window->hide();
    }
    XCloseDisplay(d);
    LayoutSwitcher::install(nullptr);
}

// Settings controls on the real X server: typing through XTest into a text area with smart
// substitution, and what a screen reader hears of a switch and the search field over AT-SPI.
#include "linux/AtspiAccessibility.h"
#include "settings/controls/PrefsInputControls.h"

#include "DesktopHarness.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProcess>
#include <map>
#include <gtest/gtest.h>

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace murmelo;

namespace {

void key(Display* d, KeySym sym, bool down) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down ? True : False, CurrentTime);
}

// One key, with a modifier held around it when given.
void tap(Display* d, KeySym sym, KeySym modifier = NoSymbol) {
    if (modifier != NoSymbol) key(d, modifier, true);
    key(d, sym, true);
    key(d, sym, false);
    if (modifier != NoSymbol) key(d, modifier, false);
    XFlush(d);
}

TEST(DesktopSettingsControls, SmartTextAreaTypedOnTheKeyboardAndOneUndoTakesTheFormsBack) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    QString bound;
    PrefsTextArea area(QString(), Water{false, true}, false, true, true, [&](const QString& t) { bound = t; });
    area.resize(320, 120);
    area.show();
    area.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return area.hasFocus() && QApplication::activeWindow() == &area; }, 20))
        << "the area did not get the keyboard";

    // "hi" a--  as a person types it: Shift with the apostrophe key gives the double quote.
    tap(d, XK_apostrophe, XK_Shift_L);
    tap(d, XK_h);
    tap(d, XK_i);
    tap(d, XK_apostrophe, XK_Shift_L);
    tap(d, XK_space);
    tap(d, XK_a);
    tap(d, XK_minus);
    tap(d, XK_minus);
    const QString smart = QStringLiteral("“hi” a—");
    EXPECT_TRUE(test::waitUntil([&] { return area.toPlainText() == smart; }, 20)) << area.toPlainText().toStdString();
    EXPECT_EQ(bound, smart);

    tap(d, XK_z, XK_Control_L);
    const QString typed = QStringLiteral("“hi” a--");
    EXPECT_TRUE(test::waitUntil([&] { return area.toPlainText() == typed; }, 20)) << area.toPlainText().toStdString();
    EXPECT_EQ(bound, typed);
    XCloseDisplay(d);
}

// What the accessibility bus says of an element, by its name.
struct Heard {
    QString role;
    QVariant value;
};

// Every named element of the application's windows, at most 12 levels down.
std::map<QString, Heard> walk(linuxdesktop::AtspiAccessibility& ax, qint64 pid) {
    std::map<QString, Heard> out;
    std::vector<std::pair<AXElementPtr, int>> todo;
    if (AXElementPtr app = ax.applicationElement(pid)) todo.emplace_back(app, 0);
    while (!todo.empty()) {
        auto [el, depth] = todo.back();
        todo.pop_back();
        const QString name = ax.attribute(*el, QStringLiteral("AXTitle")).toString();
        if (!name.isEmpty())
            out[name] = {ax.attribute(*el, QStringLiteral("AXRole")).toString(), ax.attribute(*el, QStringLiteral("AXValue"))};
        if (depth < 12)
            for (const AXElementPtr& child : ax.children(*el)) todo.emplace_back(child, depth + 1);
    }
    return out;
}

TEST(DesktopSettingsControls, AScreenReaderHearsTheSwitchStateAndTheClearButtonByName) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    // Another process, as a screen reader reads one: the bus never asks the reader itself.
    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    window.setProcessEnvironment(env);
    window.start(QCoreApplication::applicationDirPath() + QStringLiteral("/murmelo_controls_window"), {});
    ASSERT_TRUE(window.waitForStarted(10000));
    ASSERT_TRUE(test::waitUntil([&] { return window.readAllStandardOutput().contains("ready"); }, 30));

    linuxdesktop::AtspiAccessibility ax;
    std::map<QString, Heard> heard;
    const QString sw = QStringLiteral("Звуки диктовки"), clear = QStringLiteral("Очистить поиск");
    const bool found = test::waitUntil([&] {
        heard = walk(ax, window.processId());
        return heard.count(sw) && heard.count(clear);
    }, 60);
    QStringList names;
    for (const auto& [name, h] : heard) names << name + QLatin1Char('/') + h.role;
    ASSERT_TRUE(found) << names.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(heard[sw].role, QStringLiteral("AXCheckBox"));
    EXPECT_EQ(heard[sw].value, QVariant(1)) << "checked while on";
    EXPECT_EQ(heard[clear].role, QStringLiteral("AXButton"));
    window.kill();
    window.waitForFinished(10000);
}

}  // namespace

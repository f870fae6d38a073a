// The cloud result card on the real X server: shown, it leaves the keyboard where it was; a
// click gives it the keyboard, typing lands in its text, Esc dismisses it, and the visibility
// probe follows it.
#include "ai/CloudActionHistory.h"
#include "ai/CloudResultWindow.h"
#include "ui/WindowVisibility.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextEdit>
#include <QWindow>
#include <gtest/gtest.h>

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace murmelo;

namespace {

void tap(Display* d, KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
}

void click(Display* d, QPoint at) {
    XTestFakeMotionEvent(d, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(d, 1, True, 40);
    XTestFakeButtonEvent(d, 1, False, 90);
    XFlush(d);
}

TEST(DesktopResultCard, LeavesTheKeyboardUntilClickedThenTypingLandsAndEscDismisses) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    test::TestEnvironment env;
    CloudActionHistory history(env.defaults());
    CloudResultWindow& card = CloudResultWindow::shared();
    card.useHistory(&history);
    QList<bool> seen;
    WindowVisibility probe([&](bool visible) { seen << visible; });

    int cancels = 0;
    QStringList delivered;
    CloudResultRequest request;
    request.title = QStringLiteral("Исправлено");
    request.text = QStringLiteral("привет");
    request.primaryTitle = QStringLiteral("Заменить");
    request.onCancel = [&] { ++cancels; };
    request.onPrimary = [&](const QString& t) { delivered << t; };
    card.show(request);
    probe.attach(card.panel()->windowHandle());
    EXPECT_TRUE(env.waitFor([&] { return !seen.isEmpty() && seen.last(); }, 20000));
    // The session has no compositing manager: the card's window takes the outline it paints,
    // so its rounded corners show what is beneath, not black squares.
    ASSERT_TRUE(env.waitFor([&] { return !card.panel()->mask().isEmpty(); }, 20000)) << "the card keeps square corners";
    EXPECT_FALSE(card.panel()->mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(card.panel()->mask().contains(QPoint(card.panel()->width() - 1, card.panel()->height() - 1)));
    EXPECT_TRUE(card.panel()->mask().contains(card.panel()->rect().center()));
    // Shown and settled, it has not taken the keyboard: whatever the program had still to do
    // done, and the X server's answers to all it asked until now handled.
    env.runPending();
    QGuiApplication::sync();
    QCoreApplication::processEvents();
    EXPECT_FALSE(card.isKey());

    QWidget* text = card.state().textView;
    ASSERT_NE(text, nullptr);
    click(display, text->mapToGlobal(text->rect().center()));
    ASSERT_TRUE(env.waitFor([&] { return card.isKey(); }, 20000)) << "a click did not give the card the keyboard";
    tap(display, XK_End);  // the click put the caret where it landed

    tap(display, XK_x);
    EXPECT_TRUE(env.waitFor([&] { return card.state().textView->toPlainText() == QStringLiteral("приветx"); }, 20000))
        << card.state().textView->toPlainText().toStdString();
    EXPECT_TRUE(card.state().edited);

    tap(display, XK_Escape);
    EXPECT_TRUE(env.waitFor([&] { return !card.isVisible(); }, 20000));
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_TRUE(env.waitFor([&] { return !seen.last(); }, 20000));

    card.useHistory(nullptr);
    XCloseDisplay(display);
}

}  // namespace

#include "ui/FocusRing.h"

#include "TestEnvironment.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace murmelo {
namespace {

// The ring follows the focus the keyboard moves, and goes when the pointer moves it.
TEST(FocusRingTest, RingsWhatTheKeyboardFocusesOnly) {
    test::TestEnvironment env;
    FocusRing ring;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* first = new QPushButton(QStringLiteral("first"), &window);
    auto* second = new QPushButton(QStringLiteral("second"), &window);
    column->addWidget(first);
    column->addWidget(second);
    window.show();
    const auto focusIn = [](QWidget* w, Qt::FocusReason reason) {
        QFocusEvent in(QEvent::FocusIn, reason);
        QCoreApplication::sendEvent(w, &in);
    };
    EXPECT_EQ(ring.ringed(), nullptr);
    focusIn(first, Qt::TabFocusReason);
    EXPECT_EQ(ring.ringed(), first);
    focusIn(second, Qt::BacktabFocusReason);
    EXPECT_EQ(ring.ringed(), second);
    focusIn(first, Qt::MouseFocusReason);
    EXPECT_EQ(ring.ringed(), nullptr);
    focusIn(&window, Qt::TabFocusReason);
    EXPECT_EQ(ring.ringed(), nullptr);
}

// A page whose parts were made out of order - a row remade after the rest, a column's button
// made before its heading's switch - is read, and tabbed, as it is seen: rows top to bottom,
// side-by-side parts left to right, each part whole before the next.
TEST(FocusRingTest, TabGoesInReadingOrderHoweverThePartsWereMade) {
    test::TestEnvironment env;
    QWidget window;
    // Outside the page: Tab comes from here.
    auto* before = new QPushButton(QStringLiteral("before"), &window);
    auto* page = new QWidget(&window);
    auto* around = new QVBoxLayout(&window);
    around->addWidget(before);
    around->addWidget(page);
    auto* rows = new QVBoxLayout(page);
    auto* top = new QWidget(page);
    auto* columns = new QWidget(page);
    rows->addWidget(top);
    rows->addWidget(columns);
    auto* side = new QHBoxLayout(columns);
    auto* left = new QWidget(columns);
    auto* right = new QWidget(columns);
    side->addWidget(left);
    side->addWidget(right);
    auto* leftColumn = new QVBoxLayout(left);
    auto* rightColumn = new QVBoxLayout(right);
    // Made in this order: the right column's lower button, the left column's two, the right
    // column's upper one, and last the top row's button (a remade row).
    auto* rightLower = new QPushButton(QStringLiteral("right lower"), right);
    auto* leftUpper = new QPushButton(QStringLiteral("left upper"), left);
    auto* leftLower = new QPushButton(QStringLiteral("left lower"), left);
    auto* rightUpper = new QPushButton(QStringLiteral("right upper"), right);
    auto* hidden = new QPushButton(QStringLiteral("hidden"), right);
    hidden->hide();
    auto* off = new QPushButton(QStringLiteral("disabled"), left);
    off->setEnabled(false);
    leftColumn->addWidget(leftUpper);
    leftColumn->addWidget(off);
    leftColumn->addWidget(leftLower);
    rightColumn->addWidget(rightUpper);
    rightColumn->addWidget(hidden);
    rightColumn->addWidget(rightLower);
    auto* topButton = new QPushButton(QStringLiteral("top"), top);
    (new QVBoxLayout(top))->addWidget(topButton);
    window.show();
    window.layout()->activate();

    const QList<QWidget*> reading{topButton, leftUpper, leftLower, rightUpper, rightLower};
    EXPECT_EQ(readingOrder(page), reading);
    setReadingTabOrder(before, page);
    QWidget* at = before;
    for (QWidget* w : reading) {
        at = at->nextInFocusChain();
        while (!(at->focusPolicy() & Qt::TabFocus) || !at->isEnabled() || !at->isVisible()) at = at->nextInFocusChain();
        EXPECT_EQ(at, w) << static_cast<QPushButton*>(w)->text().toStdString();
    }
}

// A control the keyboard focuses low in a scrolling page is scrolled into view with its ring.
TEST(FocusRingTest, AControlFocusedByTheKeyboardIsScrolledIntoView) {
    test::TestEnvironment env;
    FocusRing ring;
    QScrollArea area;
    area.resize(200, 120);
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    auto* first = new QPushButton(QStringLiteral("first"), column);
    rows->addWidget(first);
    rows->addSpacing(900);
    auto* last = new QPushButton(QStringLiteral("last"), column);
    rows->addWidget(last);
    area.setWidget(column);
    area.show();
    ASSERT_EQ(area.verticalScrollBar()->value(), 0);
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(last, &in);
    const QRect shown(last->mapTo(area.viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(area.viewport()->rect().contains(shown)) << shown.top() << " in " << area.viewport()->height();
    EXPECT_EQ(ring.ringed(), last);
}

// A button a widget paints itself: the stand-in over it is in the Tab order and named, hidden
// while there is no button, and presses the action; the pointer passes through it.
TEST(FocusRingTest, AStandInButtonIsNamedFocusableAndPresses) {
    test::TestEnvironment env;
    QWidget card;
    card.resize(200, 100);
    int pressed = 0;
    auto* retry = new StandInButton(QStringLiteral("Повторить"), [&] { ++pressed; }, &card);
    card.show();
    retry->place({});
    EXPECT_FALSE(retry->isVisible());
    retry->place(QRectF(120.5, 10, 60, 20));
    EXPECT_TRUE(retry->isVisible());
    EXPECT_EQ(retry->geometry(), QRect(120, 10, 61, 20));
    EXPECT_EQ(retry->accessibleName(), QStringLiteral("Повторить"));
    EXPECT_TRUE(retry->focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(retry->testAttribute(Qt::WA_TransparentForMouseEvents));
    retry->click();
    EXPECT_EQ(pressed, 1);
}

}  // namespace
}  // namespace murmelo

#include "ui/FocusRing.h"

#include "TestEnvironment.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPushButton>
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

}  // namespace
}  // namespace murmelo

#include "ui/NoticeCard.h"

#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <cerrno>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

// A write trouble told on screen: the title and the line with the folder, on a card that never
// takes the focus from where the person types; it goes after its time or at a click.
TEST(NoticeCardTest, TellsWithoutTakingTheFocusAndGoesByItself) {
    test::TestEnvironment env;
    NoticeCard card;
    const QString body = WriteTrouble::body(QStringLiteral("/home/anna/.local/state/Murmelo"), ENOSPC);
    card.tell(WriteTrouble::title(ENOSPC), body);
    ASSERT_TRUE(card.isShowing());
    QStringList texts;
    for (const QLabel* label : card.panel()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Нет места на диске"), body}));
    EXPECT_TRUE(body.contains(QStringLiteral("/home/anna/.local/state/Murmelo")));
    EXPECT_TRUE(card.panel()->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    env.advance(NoticeCard::LIFETIME - 0.1);
    EXPECT_TRUE(card.isShowing());
    env.advance(0.1);
    EXPECT_FALSE(card.isShowing());

    card.tell(WriteTrouble::title(EROFS), WriteTrouble::body(QStringLiteral("/data"), EROFS));
    EXPECT_EQ(card.panel()->findChildren<QLabel*>().front()->text(), QStringLiteral("Запись на диск запрещена"));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(card.panel(), &release);
    env.runPending();
    EXPECT_FALSE(card.isShowing());
}

}  // namespace

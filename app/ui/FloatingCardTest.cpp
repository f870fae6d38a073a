#include "ui/FloatingCard.h"

#include "platform/Service.h"
#include "sim/SimScreens.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

// A card laid out like the post-meeting one: a surface with a layout and a label on it.
struct Card {
    Card() : surface(Water{}) {
        surface.resize(240, 120);
        auto* layout = new QVBoxLayout(&surface);
        layout->addWidget(new QLabel(QStringLiteral("Запись готова"), &surface));
    }
    FloatingCardSurface surface;
};

// Without a compositing manager a card that has a layout still takes the outline it paints as
// its window shape: its rounded corners are cut away, the middle is kept.
TEST(FloatingCardTest, CardWithALayoutIsShapedByItsOutlineOnce) {
    sim::SimScreens screens;
    screens.setCompositing(false);
    ScopedService<Screens> installed(screens);
    Card card;
    FloatingCard::shapeByPaintedOutline(&card.surface);
    FloatingCard::shapeByPaintedOutline(&card.surface);
    int outlines = 0;
    for (QObject* child : card.surface.children()) outlines += child->objectName() == QLatin1String("murmelo-painted-outline");
    EXPECT_EQ(outlines, 1);
    EXPECT_TRUE(FloatingCard::hasPaintedOutline(&card.surface));

    card.surface.show();
    QCoreApplication::processEvents();
    const QRegion shape = card.surface.mask();
    ASSERT_FALSE(shape.isEmpty());
    EXPECT_TRUE(shape.contains(QPoint(120, 60)));
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(239, 119)));
}

}  // namespace

#include "presence/FlyoutView.h"

#include "base/Localization.h"

#include "TestEnvironment.h"
#include "presence/QuickPanelTestSupport.h"

#include <gtest/gtest.h>

namespace murmelo::test {
namespace {

using Kind = QuickPanelState::FlyoutKind;

class FlyoutViewTest : public ::testing::Test {
protected:
    void history(int n) {
        state.history.clear();
        for (int i = 0; i < n; ++i) state.history << QStringLiteral("строка %1").arg(i);
    }
    TestEnvironment env;
    NoNeighbours neighbours;
    QuickPanelState state{neighbours};
};

// Up to 14 rows show without scrolling; from the 15th the area stays 460 high and scrolls.
TEST_F(FlyoutViewTest, RowAreaGrowsWithTheListUpTo460ThenScrolls) {
    struct Case {
        int items;
        double area;
        double maxScroll;
    };
    for (const Case c : {Case{0, 0, 0}, Case{3, 93, 0}, Case{5, 155, 0}, Case{14, 434, 0}, Case{50, 460, 50 * 31 - 460}}) {
        SCOPED_TRACE(c.items);
        history(c.items);
        const FlyoutView view(state, Kind::history);
        EXPECT_EQ(view.rowArea().height(), c.area);
        EXPECT_EQ(view.maxScroll(), c.maxScroll);
        EXPECT_EQ(view.size().width(), 320);
        EXPECT_EQ(view.size().height(), 8 + FlyoutView::HEADER_HEIGHT + c.area + FlyoutView::FOOTER_HEIGHT + 8);
        EXPECT_EQ(view.rowTexts().size(), c.items);
    }
    history(50);
    const FlyoutView view(state, Kind::history);
    const QPointF firstRow = view.rowArea().topLeft() + QPointF(20, 5);
    EXPECT_EQ(view.rowAt(firstRow, 0), 0);
    EXPECT_EQ(view.rowAt(firstRow, view.maxScroll()), 35) << "scrolled to the end";
    EXPECT_EQ(view.rowAt(view.rowArea().bottomLeft() + QPointF(20, 2), 0), std::nullopt) << "below the area";
}

TEST_F(FlyoutViewTest, TitlesCountsAndHintsByKind) {
    history(3);
    state.clips = {ClipItem{}, ClipItem{}};
    state.meetings = 120;
    for (int i = 0; i < QuickPanelState::meetingsFlyoutRowCap; ++i)
        state.meetingRows.append(QuickMeetingItem{QString::number(i), MeetingStore::Folder(QString::number(i)), QStringLiteral("Встреча")});
    const QString insert = QStringLiteral("клик - вставить в активное поле");
    struct Case {
        Kind kind;
        QString title, subtitle, hint;
        int rows;
    };
    const std::vector<Case> cases{
        {Kind::history, QStringLiteral("Надиктовки"), QStringLiteral("3 последних"), insert, 3},
        {Kind::cloudActions, QStringLiteral("Облачные действия"), QStringLiteral("0 результатов"), insert, 0},
        {Kind::clips, QStringLiteral("Буфер обмена"), QStringLiteral("2 записи"), insert, 2},
        {Kind::meetings, QStringLiteral("Встречи"), QStringLiteral("120 последних"), QStringLiteral("клик - открыть встречу"), 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const FlyoutView view(state, c.kind);
        EXPECT_EQ(view.title(), c.title);
        EXPECT_EQ(view.subtitle(), c.subtitle);
        EXPECT_EQ(view.footerHint(), c.hint);
        EXPECT_EQ(view.rowTexts().size(), c.rows);
        const QImage image = view.render(1, true, 14, 0, std::nullopt);
        EXPECT_EQ(image.size(), (view.size() + QSizeF(28, 28)).toSize());
        EXPECT_EQ(image.pixelColor(14 + 160, 14 + 2).alpha(), 255) << "the card is opaque";
        EXPECT_LT(image.pixelColor(1, 1).alphaF(), 0.1) << "clear outside but for the shadow";
    }

    // One is "последняя"; the English interface reads English throughout.
    history(21);
    EXPECT_EQ(FlyoutView(state, Kind::history).subtitle(), QStringLiteral("21 последняя"));
    Localization::resetForTesting(QStringList{QStringLiteral("en")});
    const struct {
        Kind kind;
        const char *title, *subtitle, *hint;
    } english[] = {
        {Kind::history, "Dictations", "21 latest", "click - insert into the active field"},
        {Kind::clips, "Clipboard", "2 clips", "click - insert into the active field"},
        {Kind::meetings, "Meetings", "120 latest", "click - open the meeting"},
    };
    for (const auto& c : english) {
        const FlyoutView view(state, c.kind);
        EXPECT_EQ(view.title(), c.title);
        EXPECT_EQ(view.subtitle(), c.subtitle);
        EXPECT_EQ(view.footerHint(), c.hint);
    }
    Localization::resetForTesting(QStringList{QStringLiteral("ru")});
}

}  // namespace
}  // namespace murmelo::test

#include "presence/QuickPanelView.h"

#include "presence/QuickPanel.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace murmelo::test {
namespace {

struct NoNeighbours : QuickPanelNeighbours {
    bool layoutEnabled() override { return false; }
    bool spellEnabled() override { return false; }
    bool meetingRecording() override { return false; }
    bool meetingHotkeyEnabled() override { return true; }
    bool onboardingCanResume() override { return false; }
    void resumeOnboarding() override {}
    void toggleMeetingCapture() override {}
    void openMeeting(const MeetingStore::Folder&) override {}
};

class QuickPanelViewTest : public ::testing::Test {
protected:
    QuickPanelViewTest() { state.history = QStringList{QStringLiteral("первая"), QStringLiteral("вторая")}; }
    // Runs the unfold to progress t on the manual clock.
    void unfoldTo(double t) {
        driver.play();
        while (driver.t() < t && driver.isRunning()) env.advance(UnfoldDriver::FRAME_INTERVAL / 4);
    }

    TestEnvironment env;
    NoNeighbours neighbours;
    QuickPanelState state{neighbours};
    UnfoldDriver driver;
};

TEST_F(QuickPanelViewTest, RevealStaggersSectionsAndRestsOpaqueExceptTheFooter) {
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(QuickPanelView::reveal(i, 1.0), std::make_pair(1.0, 0.0));
        EXPECT_EQ(QuickPanelView::reveal(i, QuickPanelView::DELAYS[i]).first, 0.0);
    }
    const auto [footer, shift] = QuickPanelView::reveal(4, 1.0);
    EXPECT_NEAR(footer, 0.985, 0.005);
    EXPECT_NEAR(shift, -0.15, 0.05);
    EXPECT_EQ(QuickPanelView::reveal(7, 0.8), QuickPanelView::reveal(4, 0.8));
}

// Renders at the start, the end of the band phase and at rest, hanging from the top and in the
// bottom-right corner: the band is black, the outside of the outline stays clear.
TEST_F(QuickPanelViewTest, RendersClipTheCardToTheUnfoldAndKeepTheBandBlack) {
    struct Case {
        DropPlacement placement;
        double t;
    };
    for (const Case c : {Case{DropPlacement::top, 0}, Case{DropPlacement::top, 0.38}, Case{DropPlacement::top, 1},
                         Case{DropPlacement::bottomRight, 0}, Case{DropPlacement::bottomRight, 0.38},
                         Case{DropPlacement::bottomRight, 1}}) {
        SCOPED_TRACE(testing::Message() << "placement " << int(c.placement) << " t " << c.t);
        unfoldTo(c.t);
        QuickPanelView view(state, driver, 24, 200, c.placement);
        const QImage image = view.render(1, true);
        const QSizeF size = view.fittingSize();
        EXPECT_EQ(image.size(), size.toSize());
        EXPECT_EQ(size.width(), 408);
        const QRectF shown = view.outline().boundingRect();
        const int middle = int(QuickPanelView::SIDE_PADDING + 190);
        // A corner card opens upward from the drop: its band shows at the top only once unfolded.
        if (c.t == 1 || (c.t >= 0.38 && c.placement == DropPlacement::top)) {
            const QColor band = image.pixelColor(middle, 4);
            EXPECT_EQ(band.alpha(), 255);
            EXPECT_LT(band.red() + band.green() + band.blue(), 60) << "the band is black";
        }
        EXPECT_LT(image.pixelColor(1, int(size.height()) - 1).alphaF(), 0.05) << "outside the card: at most the shadow's edge";
        if (c.t == 1)
            EXPECT_EQ(image.pixelColor(middle, int(shown.bottom()) - 30).alpha(), 255) << "opaque at rest";
        else if (shown.bottom() + 40 < size.height())
            EXPECT_LT(image.pixelColor(middle, int(shown.bottom()) + 40).alphaF(), 0.05) << "clear below the outline";
    }
}

}  // namespace
}  // namespace murmelo::test

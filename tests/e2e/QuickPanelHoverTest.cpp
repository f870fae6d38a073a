// The quick panel opened by resting the pointer on the drop, after five real dictations: the
// held key, the simulated microphone, the stand-in recognition server and the delivery into the
// editor leave them in the history; the panel lists two, its flyout all five, and a flyout row
// goes back into the editor that was in front. The panel and flyout windows are the real ones,
// offscreen.
#include "Desk.h"
#include "DictationSupport.h"
#include "base/Graphemes.h"
#include "dictation/DictationHistory.h"
#include "dictation/DictationSeam.h"
#include "input/HotkeyDef.h"
#include "presence/FlyoutView.h"
#include "presence/QuickPanel.h"
#include "presence/QuickPanelView.h"
#include "shell/SubsystemLinks.h"
#include "sim/SimHoverZones.h"
#include "ui/AppState.h"
#include "vocabulary/VocabularySeam.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

using e2e::kCommand;
using e2e::kRightCtrl;

struct DeskNeighbours : QuickPanelNeighbours {
    QuickPanelLink link;
    bool layoutEnabled() override { return false; }
    bool spellEnabled() override { return false; }
    bool meetingRecording() override { return link.meetingRecording(); }
    bool meetingHotkeyEnabled() override { return link.meetingHotkeyEnabled(); }
    bool onboardingCanResume() override { return false; }
    void resumeOnboarding() override {}
    void toggleMeetingCapture() override { link.toggleMeetingCapture(); }
    void openMeeting(const MeetingStore::Folder& folder) override { link.openMeeting(folder); }
};

class QuickPanelHoverE2E : public e2e::RecognitionFixture {
protected:
    QuickPanelHoverE2E() {
        // As start-up does.
        VocabularySeam::shared().bindDictationNeighbours();
        DictationSeam::shared().tapDictationInstall();
        AppState::shared().ensureStatusItem();
        AppState::shared().frontAppBeforeMenu.reset();
        recordTakes();
        neighbours.reviveServer = [] {};
        // A 1440 × 900 screen under a 24 pt top panel.
        desk.screens.setScreens({sim::SimScreens::screen(QRectF(0, 0, 1440, 900), 1, 24)});
        panel.state.cloudHistory = [] { return QList<CloudActionHistoryItem>(); };
        attachQuickPanelWindow(panel, window);
        panel.windows.prepareFlyout = [this](QuickPanelState::FlyoutKind kind) { return flyout.prepare(kind); };
        panel.windows.setFlyoutFrame = [this](const QRectF& f) { flyout.place(f); };
        panel.windows.orderFlyoutFront = [this] { flyout.orderFront(); };
        panel.windows.orderFlyoutOut = [this] { flyout.orderOut(); };
    }
    ~QuickPanelHoverE2E() override { AppState::shared().frontAppBeforeMenu.reset(); }

    // The user dictates into the editor; the server hears this text.
    void dictate(const QString& text) {
        QFile script(Folders::join(desk.env.root(), "scripts/default.txt"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(text.toUtf8() + "\n");
        script.close();
        play(1.5);
        const size_t before = outcomes.size();
        desk.hold(kRightCtrl, 1.5, kCommand);
        desk.wait(0.3);
        ASSERT_TRUE(until([&] { return outcomes.size() > before; })) << "the dictation did not finish";
        desk.wait(1);
    }

    sim::SimHoverZones zones{desk.screens};
    ScopedService<HoverZones> zonesScope{zones};
    DeskNeighbours panelNeighbours;
    QuickPanel panel{panelNeighbours};
    QuickPanelWindow window{panel};
    FlyoutWindow flyout{panel};
    ScopedService<QuickPanelController> panelScope{panel};
};

TEST_F(QuickPanelHoverE2E, FiveDictationsShowAsTwoRowsAndAFlyoutRowGoesBackIntoTheEditor) {
    desk.setting("smartCleanup.mode.v1", "literal");
    const QString longest = QStringLiteral("Это очень длинная надиктованная фраза о планах на всю следующую неделю");
    ASSERT_GE(graphemeCount(longest), 70);
    const QStringList said{QStringLiteral("Первая фраза"), QStringLiteral("Вторая фраза"), QStringLiteral("Третья фраза"),
                           longest, QStringLiteral("Пятая фраза")};
    serve(said.front());
    e2e::Field field = desk.open(QStringLiteral("org.kde.kate"));
    for (const QString& text : said) {
        SCOPED_TRACE(text.toStdString());
        ASSERT_TRUE(desk.open(QStringLiteral("org.kde.kate"), QString()));
        dictate(text);
    }
    const QStringList history = dictationHistory();
    ASSERT_EQ(history.size(), 5) << history.join(" | ").toStdString();
    ASSERT_TRUE(history.at(1).startsWith(QStringLiteral("Это очень длинная"))) << "newest first";

    field = desk.open(QStringLiteral("org.kde.kate"));
    panel.installHoverZone(DropPlacement::top);
    zones.movePointer({720, 880});
    desk.wait(0.27);
    EXPECT_FALSE(panel.isOpen);
    desk.wait(0.02);
    ASSERT_TRUE(panel.isOpen) << "0.28 s on the zone";
    desk.wait(1);

    ASSERT_NE(window.view(), nullptr);
    const QuickPanelView::Layout shown = window.view()->layout();
    EXPECT_EQ(shown.blocks[0].texts, QStringList({history.at(0), history.at(1).left(57) + QStringLiteral("…")}));
    EXPECT_EQ(QuickPanelView::moreText(shown.blocks[0].count), QStringLiteral("Все 5"));

    // The pointer over the trigger opens the flyout beside the panel.
    window.pointerAt(shown.blocks[0].more.center() + QPointF(QuickPanelView::SIDE_PADDING, 0));
    desk.wait(0.05);
    ASSERT_EQ(panel.visibleFlyoutKind, QuickPanelState::FlyoutKind::history);
    ASSERT_NE(flyout.view(), nullptr);
    EXPECT_EQ(flyout.view()->rowTexts().size(), 5);
    EXPECT_EQ(flyout.view()->rowArea().height(), 155);
    EXPECT_TRUE(flyout.isVisible());
    EXPECT_EQ(panel.flyoutFrame.left(), panel.frame.left() + 390);

    const QPointF thirdRow = flyout.view()->rowArea().topLeft() + QPointF(40, 2 * 31 + 15) +
                             QPointF(QuickPanel::FLYOUT_PADDING, QuickPanel::FLYOUT_PADDING);
    flyout.clickAt(thirdRow);
    EXPECT_FALSE(panel.isOpen);
    EXPECT_EQ(panel.driver.t(), 1.0) << "closed without the fold";
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(flyout.isVisible());
    const QString before = field->value;
    desk.wait(0.14);
    EXPECT_EQ(field->value, before);
    desk.wait(0.2);
    EXPECT_EQ(field->value, before + history.at(2));

    // The hint names the keys as they are set now.
    desk.setting(HotkeyKeys::dictation, 61);
    desk.wait(1);
    panel.toggle(std::nullopt);
    ASSERT_TRUE(panel.isOpen);
    EXPECT_EQ(panel.state.dictationKeyTitle, QStringLiteral("правый Alt"));
    EXPECT_TRUE(window.view()->layout().hint.has_value());
    panel.hide(false);
}

}  // namespace

// The quick panel from the status item's click to the text in the editor.
#include "Desk.h"
#include "ai/CloudActionHistory.h"
#include "base/Graphemes.h"
#include "dictation/DictationHistory.h"
#include "input/HotkeyDef.h"
#include "presence/FlyoutView.h"
#include "presence/QuickPanel.h"
#include "presence/QuickPanelView.h"
#include "sim/SimHoverZones.h"
#include "shell/SubsystemLinks.h"
#include "ui/AppState.h"

#include <gtest/gtest.h>

namespace murmelo {
namespace {

// The program's joins, except the layout switcher's switches: the desk runs without a switcher.
struct DeskNeighbours : QuickPanelNeighbours {
    QuickPanelLink link;
    bool layoutEnabled() override { return false; }
    bool spellEnabled() override { return false; }
    bool meetingRecording() override { return link.meetingRecording(); }
    bool meetingHotkeyEnabled() override { return link.meetingHotkeyEnabled(); }
    bool onboardingCanResume() override { return link.onboardingCanResume(); }
    void toggleMeetingCapture() override { link.toggleMeetingCapture(); }
    void openMeeting(const MeetingStore::Folder& folder) override { link.openMeeting(folder); }
};

class QuickPanelE2E : public ::testing::Test {
protected:
    QuickPanelE2E() {
        AppState::shared().frontAppBeforeMenu.reset();
        panel.state.cloudHistory = [this] { return cloud.items; };
    }
    ~QuickPanelE2E() override { AppState::shared().frontAppBeforeMenu.reset(); }

    // The user copied two texts in the editor, then clicked the status item.
    e2e::Field openPanelOverEditor() {
        e2e::Field field = desk.open(QStringLiteral("org.kde.kate"));
        desk.copy(QStringLiteral("первый")).copy(QStringLiteral("второй"));
        desk.clickStatusItem();
        return field;
    }
    const ClipItem& clipRow(const QString& text) {
        for (const ClipItem& item : panel.state.clips)
            if (item.text == text) return item;
        ADD_FAILURE() << "no clipboard row " << text.toStdString();
        static ClipItem none;
        return none;
    }

    e2e::Desk desk;
    CloudActionHistory cloud{desk.env.defaults()};
    DeskNeighbours neighbours;
    QuickPanel panel{neighbours};
    ScopedService<QuickPanelController> panelScope{panel};
};

TEST_F(QuickPanelE2E, AClipboardRowGoesToTheTopAndIntoTheEditor) {
    e2e::Field field = openPanelOverEditor();
    ASSERT_TRUE(panel.isOpen);
    ASSERT_EQ(panel.state.clips.size(), 2u) << "the panel's state was refreshed on opening";
    EXPECT_EQ(panel.state.clips.front().text, QStringLiteral("второй"));
    desk.wait(0.3);

    panel.tapClip(clipRow(QStringLiteral("первый")));
    EXPECT_EQ(desk.clipboardHistory().front().text, QStringLiteral("первый"));
    EXPECT_FALSE(panel.isOpen);
    EXPECT_EQ(panel.driver.t(), 1.0) << "hidden without the fold";
    EXPECT_FALSE(panel.driver.closing());
    desk.wait(0.14);
    EXPECT_EQ(field->value, QString());
    // 0.15 s after the tap the paste starts; the clipboard owner settles before Ctrl+V.
    desk.wait(0.2);
    EXPECT_EQ(field->value, QStringLiteral("первый"));
    EXPECT_TRUE(desk.logHas(QStringLiteral("из буфера вставлено")));
}

TEST_F(QuickPanelE2E, NothingIsPastedWhenTheEditorQuitMeanwhile) {
    e2e::Field field = openPanelOverEditor();
    ASSERT_TRUE(panel.isOpen);
    const int pastes = desk.pastesPosted();
    panel.tapClip(clipRow(QStringLiteral("первый")));
    desk.desktop.quit(QStringLiteral("org.kde.kate"));
    desk.wait(0.5);
    EXPECT_EQ(desk.pastesPosted(), pastes);
    EXPECT_EQ(field->value, QString());
    EXPECT_TRUE(desk.logHas(QStringLiteral("вставка из буфера: впереди не то приложение — ничего не вставляю")));
    EXPECT_FALSE(desk.logHas(QStringLiteral("из буфера вставлено")));
}

// Five dictations, the pointer resting on the drop's zone, the dictations' flyout, and a row of
// it back into the editor that was in front; the real panel and flyout windows, offscreen.
TEST_F(QuickPanelE2E, HoverShowsTheDictationsAndAFlyoutRowGoesBackIntoTheEditor) {
    desk.screens.setScreens({sim::SimScreens::screen(QRectF(0, 0, 1440, 900), 1, 24)});
    sim::SimHoverZones zones{desk.screens};
    ScopedService<HoverZones> zonesScope{zones};
    QuickPanelWindow window(panel);
    FlyoutWindow flyout(panel);
    panel.windows.prepare = [&](double bandH, double notchW, DropPlacement p) { return window.prepare(bandH, notchW, p); };
    panel.windows.setFrame = [&](const QRectF& f) { window.place(f); };
    panel.windows.orderFront = [&] { window.orderFront(); };
    panel.windows.orderOut = [&] { window.orderOut(); };
    panel.windows.prepareFlyout = [&](QuickPanelState::FlyoutKind kind) { return flyout.prepare(kind); };
    panel.windows.setFlyoutFrame = [&](const QRectF& f) { flyout.place(f); };
    panel.windows.orderFlyoutFront = [&] { flyout.orderFront(); };
    panel.windows.orderFlyoutOut = [&] { flyout.orderOut(); };

    const QString longest = QString(70, QChar(u'ж'));
    const QStringList said{QStringLiteral("первая"), QStringLiteral("вторая"), QStringLiteral("третья"), longest,
                           QStringLiteral("пятая")};
    for (const QString& text : said) addToHistory(text);
    e2e::Field field = desk.open(QStringLiteral("org.kde.kate"));
    panel.installHoverZone(DropPlacement::top);
    zones.movePointer({720, 880});
    desk.wait(0.27);
    EXPECT_FALSE(panel.isOpen);
    desk.wait(0.02);
    ASSERT_TRUE(panel.isOpen);
    desk.wait(1);

    ASSERT_NE(window.view(), nullptr);
    const QuickPanelView::Layout shown = window.view()->layout();
    EXPECT_EQ(shown.blocks[0].texts, QStringList({QStringLiteral("пятая"), longest.left(57) + QStringLiteral("…")}));
    EXPECT_EQ(graphemeCount(shown.blocks[0].texts[1]), 58);
    EXPECT_EQ(QuickPanelView::moreText(shown.blocks[0].count), QStringLiteral("Все 5"));

    // The pointer over the trigger opens the flyout beside the panel.
    const QPointF trigger = shown.blocks[0].more.center() + QPointF(QuickPanelView::SIDE_PADDING, 0);
    window.pointerAt(trigger);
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
    desk.wait(0.14);
    EXPECT_EQ(field->value, QString());
    desk.wait(0.2);
    EXPECT_EQ(field->value, QStringLiteral("третья"));

    // The hint names the keys as they are set now.
    desk.setting(HotkeyKeys::dictation, 61);
    desk.wait(1);
    panel.toggleOn(std::nullopt);
    ASSERT_TRUE(panel.isOpen);
    EXPECT_EQ(panel.state.dictationKeyTitle, QStringLiteral("правый Alt"));
    EXPECT_TRUE(window.view()->layout().hint.has_value());
}

}  // namespace
}  // namespace murmelo

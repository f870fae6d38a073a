// The quick panel from the status item's click to the text in the editor.
#include "Desk.h"
#include "ai/CloudActionHistory.h"
#include "presence/QuickPanel.h"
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

}  // namespace
}  // namespace murmelo

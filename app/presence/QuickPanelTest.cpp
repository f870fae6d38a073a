#include "presence/QuickPanel.h"

#include "input/InputTestFixture.h"
#include "ui/AppState.h"

#include <QDir>

namespace murmelo::test {
namespace {

struct FakeNeighbours : QuickPanelNeighbours {
    bool recording = false;
    QStringList calls;
    bool layoutEnabled() override { return false; }
    bool spellEnabled() override { return false; }
    bool meetingRecording() override { return recording; }
    bool meetingHotkeyEnabled() override { return true; }
    bool onboardingCanResume() override { return false; }
    void toggleMeetingCapture() override {
        calls << QStringLiteral("toggle");
        recording = !recording;
    }
    void openMeeting(const MeetingStore::Folder& folder) override { calls << QStringLiteral("open ") + folder.name(); }
};

class QuickPanelTest : public SimInputTest {
protected:
    QuickPanelTest() {
        MeetingStore::setRootsForTesting(env.root() + "/meetings");
        panel.state.cloudHistory = [] { return QList<CloudActionHistoryItem>(); };
        panel.orderWindowsFront = [this] { windows << QStringLiteral("front"); };
        panel.orderWindowsOut = [this] { windows << QStringLiteral("out"); };
        AppState::shared().frontAppBeforeMenu.reset();
    }
    ~QuickPanelTest() override {
        AppState::shared().frontAppBeforeMenu.reset();
        MeetingStore::setRootsForTesting(std::nullopt);
    }
    // The editor in front, then the panel opened over it as the status item's click does.
    std::shared_ptr<sim::SimField> openOverEditor() {
        auto field = frontField(QStringLiteral("org.example.editor"));
        AppState::shared().frontAppBeforeMenu = desktop.frontmostApplication();
        panel.show();
        env.advance(0.3);  // part-way through the unfold
        return field;
    }

    ClipboardManager clipboard{&pasteboard};
    ScopedService<ClipboardManager> clipboardScope{clipboard};
    FakeNeighbours neighbours;
    QuickPanel panel{neighbours};
    QStringList windows;
};

TEST_F(QuickPanelTest, OpeningRefreshesAndUnfoldsClosingFoldsThenOrdersOut) {
    env.defaults().set(QStringLiteral("dictationHistory"), QStringList{QStringLiteral("привет")});
    panel.state.openFlyout(QuickPanelState::FlyoutKind::history);
    panel.toggle(nullptr);
    EXPECT_TRUE(panel.isOpen);
    EXPECT_EQ(panel.state.history, QStringList{QStringLiteral("привет")});
    EXPECT_EQ(panel.state.flyout, std::nullopt) << "each opening starts without a flyout";
    EXPECT_EQ(panel.driver.t(), 0.0);
    env.advance(1);
    EXPECT_EQ(panel.driver.t(), 1.0);

    panel.toggle(nullptr);
    EXPECT_FALSE(panel.isOpen);
    EXPECT_TRUE(panel.driver.closing());
    EXPECT_EQ(windows, QStringList{QStringLiteral("front")}) << "the windows stay while the card folds";
    env.advance(0.6);
    EXPECT_EQ(windows, QStringList({QStringLiteral("front"), QStringLiteral("out")}));
    EXPECT_EQ(panel.driver.t(), 0.0);
    panel.hide(false);
    EXPECT_EQ(windows.size(), 2) << "a closed panel does nothing";
}

// Every row leaves the panel at once, without the fold, and blocks the drop's hover briefly;
// the text goes back to the application that was in front before.
TEST_F(QuickPanelTest, RowTapsCloseAtOnceAndInsertIntoTheEditorWithTheirSource) {
    clipboard.capture(QStringLiteral("старый"));
    clipboard.capture(QStringLiteral("новый"));
    const ClipItem older = clipboard.items().back();
    struct Case {
        const char* name;
        std::function<void()> tap;
        QString text;
        QString source;
    };
    const std::vector<Case> cases{
        {"history", [&] { panel.tapHistory(QStringLiteral("надиктовано")); }, QStringLiteral("надиктовано"),
         QStringLiteral("истории")},
        {"cloud action",
         [&] { panel.tapCloudAction({QStringLiteral("ID"), QStringLiteral("Перевод"), QStringLiteral("Hello"), 1}); },
         QStringLiteral("Hello"), QStringLiteral("облачных действий")},
        {"clipboard", [&] { panel.tapClip(older); }, QStringLiteral("старый"), QStringLiteral("буфера")},
    };
    for (const Case& c : cases) {
        auto field = openOverEditor();
        windows.clear();
        c.tap();
        EXPECT_FALSE(panel.isOpen) << c.name;
        EXPECT_EQ(panel.driver.t(), 1.0) << c.name << ": no fold";
        EXPECT_FALSE(panel.driver.closing()) << c.name;
        EXPECT_EQ(windows, QStringList{QStringLiteral("out")}) << c.name;
        EXPECT_GE(panel.presenceEntryBlockedUntil, env.clock().uptime() + 0.6 - 1e-9) << c.name;
        env.advance(0.14);
        EXPECT_EQ(field->value, QString()) << c.name << ": the paste waits 0.15 s";
        env.advance(1);
        EXPECT_EQ(field->value, c.text) << c.name;
        EXPECT_TRUE(env.logContains(QStringLiteral("из ") + c.source + QStringLiteral(" вставлено"))) << c.name;
        desktop.quit(QStringLiteral("org.example.editor"));
    }
    EXPECT_EQ(clipboard.items().front().text, QStringLiteral("старый")) << "a tapped clip moves to the top";
}

TEST_F(QuickPanelTest, AMeetingRowClosesThePanelAndOpensThatMeeting) {
    QDir().mkpath(MeetingStore::root() + "/2026-03-14 09-30 Zoom");
    openOverEditor();
    ASSERT_EQ(panel.state.meetingRows.size(), 1);
    panel.tapMeeting(panel.state.meetingRows.front());
    EXPECT_FALSE(panel.isOpen);
    EXPECT_EQ(panel.driver.t(), 1.0);
    EXPECT_EQ(neighbours.calls, QStringList{QStringLiteral("open 2026-03-14 09-30 Zoom")});
}

// The switch shows the recorder's answer at once and again 0.4 s later, with the lists reread
// (a stopped recording's folder shows up among the meetings).
TEST_F(QuickPanelTest, TheMeetingSwitchRereadsTheRecorderAndRefreshes) {
    openOverEditor();
    EXPECT_EQ(panel.state.meetings, 0);
    panel.toggleMeetingRecording();
    EXPECT_TRUE(panel.state.meetingRecording);
    neighbours.recording = false;  // the start failed after a moment
    QDir().mkpath(MeetingStore::root() + "/2026-03-14 09-30");
    env.advance(0.39);
    EXPECT_TRUE(panel.state.meetingRecording);
    EXPECT_EQ(panel.state.meetings, 0);
    env.advance(0.01);
    EXPECT_FALSE(panel.state.meetingRecording);
    EXPECT_EQ(panel.state.meetings, 1);
    EXPECT_TRUE(panel.isOpen) << "the panel stays open";
    EXPECT_EQ(neighbours.calls, QStringList{QStringLiteral("toggle")});
}

}  // namespace
}  // namespace murmelo::test

// The quick panel from the status item's click to the text in the editor: opened on the
// screen under the icon, folded by a click elsewhere, Escape or a quit request, and the row
// that brings back an onboarding closed before it finished.
#include "Desk.h"
#include "ai/CloudActionHistory.h"
#include "onboarding/OnboardingTestSupport.h"
#include "presence/PresenceSeam.h"
#include "presence/QuickPanel.h"
#include "presence/QuickPanelView.h"
#include "shell/AppQuit.h"
#include "shell/SubsystemLinks.h"
#include "ui/AppState.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

namespace murmelo {
namespace {

// The program's joins, except the layout switcher's switches (the desk runs without a
// switcher) and onboarding, whose controller here runs on fakes.
struct DeskNeighbours : QuickPanelNeighbours {
    explicit DeskNeighbours(PermissionsOnboarding& onboarding) : onboarding(onboarding) {}
    QuickPanelLink link;
    PermissionsOnboarding& onboarding;
    bool layoutEnabled() override { return false; }
    bool spellEnabled() override { return false; }
    bool meetingRecording() override { return link.meetingRecording(); }
    bool meetingHotkeyEnabled() override { return link.meetingHotkeyEnabled(); }
    bool onboardingCanResume() override { return onboarding.canResume(); }
    void resumeOnboarding() override { onboarding.resume(); }
    void toggleMeetingCapture() override { link.toggleMeetingCapture(); }
    void openMeeting(const MeetingStore::Folder& folder) override { link.openMeeting(folder); }
};

class QuickPanelE2E : public ::testing::Test {
protected:
    QuickPanelE2E() {
        AppState::shared().frontAppBeforeMenu.reset();
        panel.state.cloudHistory = [this] { return cloud.items; };
        // As the program joins them: its window, the status item's click and the quit's fold.
        attachQuickPanelWindow(panel, window);
        linkQuickPanel(panel);
        fakeOnboarding.controller = &onboarding;
    }
    ~QuickPanelE2E() override {
        AppQuit::resetForTesting();
        AppState::shared().frontAppBeforeMenu.reset();
    }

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
    // A window-system point (top-left origin) of a point in the screens' model.
    QPointF native(QPointF at) const { return desk.screens.toNative(QRectF(at, QSizeF())).topLeft(); }

    e2e::Desk desk;
    CloudActionHistory cloud{desk.env.defaults()};
    test::FakeOnboardingNeighbours fakeOnboarding;
    PermissionsOnboarding onboarding{fakeOnboarding, desk.env.defaults()};
    DeskNeighbours neighbours{onboarding};
    QuickPanel panel{neighbours};
    QuickPanelWindow window{panel};
    PresenceSeam presence;
    ScopedService<PresenceSeam> presenceScope{presence};
    ScopedService<QuickPanelController> panelScope{panel};
};

// Two screens side by side, each with a top panel; the status item stands in both.
class QuickPanelScreensE2E : public QuickPanelE2E {
protected:
    QuickPanelScreensE2E() { desk.screens.setScreens({screenA, screenB}); }
    const ScreenInfo screenA = sim::SimScreens::screen(QRectF(0, 0, 1440, 900));
    const ScreenInfo screenB = sim::SimScreens::screen(QRectF(1440, 0, 1280, 800));
};

TEST_F(QuickPanelScreensE2E, TheStatusItemOpensThePanelUnderItMovesItToAnotherScreenAndFoldsIt) {
    desk.open(QStringLiteral("org.kde.kate"));
    desk.clickStatusItem(screenA);
    ASSERT_TRUE(panel.isOpen);
    EXPECT_EQ(panel.targetScreen->name, screenA.name);
    EXPECT_TRUE(window.isVisible());
    // The icon near the right edge: the panel keeps 2 pt inside it, and hangs under the 22 pt
    // icon at the top edge, clear of the tray.
    EXPECT_EQ(panel.frame.x(), 1440 - 408 - 2);
    EXPECT_EQ(panel.frame.width(), 408);
    EXPECT_EQ(panel.frame.bottom(), 900 - 22);
    EXPECT_EQ(window.geometry(), desk.screens.toNative(panel.frame).toAlignedRect());
    EXPECT_EQ(desk.logCount(QStringLiteral("панель: открыта 408x")), 1);
    desk.wait(1);

    // A click on the other screen's item: the panel leaves at once and opens there, unfolding anew.
    desk.clickStatusItem(screenB);
    ASSERT_TRUE(panel.isOpen);
    EXPECT_EQ(panel.targetScreen->name, screenB.name);
    EXPECT_FALSE(panel.driver.closing());
    EXPECT_EQ(panel.driver.t(), 0.0);
    EXPECT_GE(panel.frame.left(), 1440 + 2);
    EXPECT_LE(panel.frame.right(), 1440 + 1280 - 2);
    EXPECT_EQ(panel.frame.bottom(), 800 - 22);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(desk.logCount(QStringLiteral(", экран ") + screenB.name), 1);
    desk.wait(1);

    // Again on the same screen: the card folds, and the window goes once the fold is over.
    desk.clickStatusItem(screenB);
    EXPECT_FALSE(panel.isOpen);
    EXPECT_TRUE(panel.driver.closing());
    EXPECT_TRUE(window.isVisible());
    desk.wait(1);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(QuickPanelScreensE2E, AClickElsewhereOrEscapeInAnotherApplicationFoldsItOtherInputDoesNot) {
    desk.open(QStringLiteral("org.kde.kate"));
    desk.clickStatusItem(screenA);
    desk.wait(1);
    ASSERT_TRUE(panel.isOpen);

    desk.type(QStringLiteral("ab")).press(36);
    // Near its top and its lower edge: the tap's points and the panel's frame agree on the screens.
    desk.click(native(QPointF(panel.frame.left() + 3, panel.frame.bottom() - 3)));
    desk.click(native(QPointF(panel.frame.right() - 3, panel.frame.top() + 3)));
    EXPECT_TRUE(panel.isOpen) << "keys other than Escape and clicks on the panel leave it open";

    desk.click(native(QPointF(200, 300)));
    EXPECT_FALSE(panel.isOpen);
    EXPECT_TRUE(panel.driver.closing());
    desk.wait(1);

    desk.clickStatusItem(screenB);
    desk.wait(1);
    ASSERT_TRUE(panel.isOpen);
    desk.open(QStringLiteral("org.gnome.Terminal"));
    desk.press(QuickPanel::ESCAPE_KEY_CODE);
    EXPECT_FALSE(panel.isOpen);
    EXPECT_TRUE(panel.driver.closing());
    desk.wait(1);
    EXPECT_FALSE(window.isVisible());
    // Closed, the panel no longer listens: a later Escape or click changes nothing.
    desk.press(QuickPanel::ESCAPE_KEY_CODE).click(native(QPointF(200, 300)));
    EXPECT_FALSE(panel.isOpen);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(QuickPanelE2E, AQuitRequestFoldsThePanelBeforeItsDialog) {
    openPanelOverEditor();
    desk.wait(1);
    ASSERT_TRUE(panel.isOpen);
    std::optional<bool> openAtDialog;
    AppQuit::setDialogRunner([&](const QuitConfirmation&) {
        openAtDialog = panel.isOpen;
        return QuitConfirmation::Button::cancel;
    });
    EXPECT_EQ(AppQuit::reply(), AppQuit::Reply::cancel);
    EXPECT_EQ(openAtDialog, false);
    EXPECT_TRUE(panel.driver.closing());
}

// Onboarding closed on its third page offers itself in the panel; the row brings it back there.
TEST_F(QuickPanelE2E, TheResumeRowBringsBackAnOnboardingClosedBeforeItFinished) {
    fakeOnboarding.quickPanel = [this] { panel.show(); };
    desk.open(QStringLiteral("org.kde.kate"));
    onboarding.showAtLaunchIfNeeded();
    fakeOnboarding.actions.next();
    fakeOnboarding.actions.next();
    ASSERT_EQ(onboarding.state().step(), OnboardingStep::selection);
    // The pointer rests where the panel opens (one the pointer has left folds by itself).
    const QRectF screen = desk.screens.screens().front().frame;
    desk.screens.setMouse(QPointF(screen.center().x(), screen.bottom() - 1));
    fakeOnboarding.actions.close();
    desk.wait(0.5);
    ASSERT_TRUE(panel.isOpen) << "closing the window offers the panel";
    EXPECT_TRUE(panel.state.onboardingNeedsResume);

    panel.resumeOnboarding();
    EXPECT_FALSE(panel.isOpen);
    EXPECT_FALSE(panel.driver.closing()) << "closed without the fold";
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(fakeOnboarding.visible);
    EXPECT_EQ(onboarding.state().step(), OnboardingStep::selection);
    desk.clickStatusItem();
    EXPECT_FALSE(panel.state.onboardingNeedsResume) << "nothing to resume while the window shows";
}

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

// Each frame of the unfold works the layout out once and keeps it for that frame only: a row
// that came in while the card unfolds is there at the next frames, to see and to click.
TEST_F(QuickPanelE2E, ARowThatComesInWhileTheCardUnfoldsIsThereAtTheNextFrames) {
    openPanelOverEditor();
    ASSERT_TRUE(panel.isOpen);
    desk.wait(0.3);
    ASSERT_TRUE(panel.driver.isRunning());
    const auto named = [this](const QString& name) {
        for (const auto& [hit, text] : window.places())
            if (text == name) return true;
        return false;
    };
    const QString dictated = QStringLiteral("только что надиктовано");
    EXPECT_FALSE(named(dictated));
    panel.state.history.prepend(dictated);
    emit panel.state.changed();
    EXPECT_TRUE(named(dictated));
    desk.wait(0.1);
    ASSERT_TRUE(panel.driver.isRunning());
    EXPECT_TRUE(named(dictated));
    desk.wait(1);
    EXPECT_TRUE(named(dictated));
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

// Opened for a notice of the program's, the panel leaves the keyboard with the editor; opened
// from the status item, it takes it: Tab walks its places in the order they are drawn, round
// the end and back with Shift+Tab, Return presses the place walked to, and the keyboard goes
// back to the editor, which gets the row. Escape folds a panel that has the keyboard.
TEST_F(QuickPanelE2E, TabWalksThePanelFromTheStatusItemAndReturnPastesTheRowIntoTheEditor) {
    const auto key = [this](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QCoreApplication::sendEvent(&window, &press);
    };
    e2e::Field field = desk.open(QStringLiteral("org.kde.kate"));
    panel.showUntilVisited();
    ASSERT_TRUE(panel.isOpen);
    EXPECT_FALSE(window.hasKeyboard()) << "a panel the person did not ask for takes nothing";
    key(Qt::Key_Tab);
    EXPECT_FALSE(window.focusedPlace());
    panel.hide(false);

    field = openPanelOverEditor();
    ASSERT_TRUE(panel.isOpen);
    desk.wait(1);
    ASSERT_TRUE(window.hasKeyboard());
    const auto places = window.places();
    ASSERT_GE(places.size(), 4u);
    EXPECT_FALSE(window.focusedPlace()) << "no ring before the first Tab";
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(window.focusedPlace());
    EXPECT_TRUE(window.focusedPlace()->samePlace(places.back().first)) << "Shift+Tab starts from the end";
    key(Qt::Key_Tab);
    EXPECT_TRUE(window.focusedPlace()->samePlace(places.front().first)) << "Tab goes round the end";
    const QuickPanelHit first{QuickPanelHit::Target::row, QuickPanelState::FlyoutKind::clips, 1, {}};
    size_t at = 0;
    while (!window.focusedPlace()->samePlace(first) && at + 1 < places.size()) {
        key(Qt::Key_Tab);
        ASSERT_TRUE(window.focusedPlace()->samePlace(places[++at].first)) << "step " << at;
    }
    ASSERT_EQ(window.places()[at].second, QStringLiteral("первый"));

    key(Qt::Key_Return);
    EXPECT_FALSE(panel.isOpen);
    EXPECT_FALSE(window.hasKeyboard());
    EXPECT_TRUE(desk.logHas(QStringLiteral("панель: клавиатура возвращена в")));
    desk.wait(0.4);
    EXPECT_EQ(field->value, QStringLiteral("первый"));

    desk.clickStatusItem();
    desk.wait(1);
    ASSERT_TRUE(window.hasKeyboard());
    key(Qt::Key_Escape);
    EXPECT_FALSE(panel.isOpen);
}

}  // namespace
}  // namespace murmelo

#include "settings/dictation/PrefsKeysCard.h"

#include "TestEnvironment.h"
#include "ai/QuickActionsController.h"
#include "input/HotkeyDef.h"
#include "input/HotkeySign.h"
#include "layout/LayoutSwitcherTestSupport.h"
#include "settings/home/PrefsHomeCards.h"
#include "settings/controls/PrefsKeycap.h"
#include "settings/controls/PrefsSettingsRow.h"
#include "settings/window/PrefsWindow.h"

#include <QCoreApplication>
#include <QMenu>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

QStringList rows(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

QAction* row(QMenu* menu, const QString& title) {
    for (QAction* a : menu->actions())
        if (a->text() == title) return a;
    return nullptr;
}

}  // namespace

// Each menu says which key the other role holds: the commands cannot take the dictation's key,
// and the dictation's menu says what taking the commands' key costs. Taken, the commands are
// off, on the card and in the settings file, until the user gives them a key again.
TEST(PrefsKeysCard, MenusSayWhichKeyTheOtherRoleHoldsAndATakenKeyTurnsTheCommandsOff) {
    test::TestEnvironment env;
    test::PartSlots steps;
    test::SlotParts parts{steps};
    LayoutSwitcher engine{parts};
    LayoutSwitcher::install(&engine);
    resetHotkeyCacheForTesting();
    LivePrefsOwners owners;
    PrefsWindow ctl(owners);
    ctl.refreshKeys();
    PrefsKeysCard card(ctl.state(), ctl, Water{false, true});

    const qint64 dictation = ctl.state().dictationKey();
    const qint64 command = ctl.state().commandKey();
    ASSERT_NE(dictation, command);
    QStringList dictationRows, commandRows;
    for (qint64 code : homeHotkeyCodes()) {
        dictationRows << keyChoiceTitle(code, false, dictation, command);
        commandRows << keyChoiceTitle(code, true, dictation, command);
    }
    EXPECT_FALSE(dictationRows.contains(settingsHotkeyTitle(63)));  // Fn reaches no X11 program
    EXPECT_EQ(rows(card.menu(false)), dictationRows);
    EXPECT_TRUE(dictationRows.contains(settingsHotkeyTitle(command) + QStringLiteral(" — сейчас у команд, команды останутся без клавиши")));
    EXPECT_EQ(rows(card.menu(true)), commandRows + QStringList({"---", settingsHotkeyTitle(COMMAND_HOTKEY_OFF)}));
    QAction* taken = row(card.menu(true), settingsHotkeyTitle(dictation) + QStringLiteral(" — занята диктовкой"));
    ASSERT_NE(taken, nullptr);
    EXPECT_FALSE(taken->isEnabled()) << "no choice for the commands";

    // The dictation takes the commands' key: the commands are off, and stay off after it moves on.
    row(card.menu(false), keyChoiceTitle(command, false, dictation, command))->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(card.keycap(false)->sign(), hotkeySign(command));
    EXPECT_EQ(card.keycap(true)->sign(), hotkeySign(COMMAND_HOTKEY_OFF));
    EXPECT_EQ(env.defaults().integerValue(HotkeyKeys::command), COMMAND_HOTKEY_OFF);
    row(card.menu(false), settingsHotkeyTitle(dictation))->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(card.keycap(true)->sign(), hotkeySign(COMMAND_HOTKEY_OFF));
    // A key given to the commands again.
    row(card.menu(true), settingsHotkeyTitle(command))->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(card.keycap(true)->sign(), hotkeySign(command));
    // The off row switches the command key off.
    row(card.menu(true), settingsHotkeyTitle(COMMAND_HOTKEY_OFF))->trigger();
    EXPECT_EQ(card.keycap(true)->sign(), hotkeySign(COMMAND_HOTKEY_OFF));
    LayoutSwitcher::install(nullptr);
}

TEST(PrefsKeysCard, TheCloudSwitchStandsInTheCommandColumnAndWritesTheSetting) {
    test::TestEnvironment env;
    test::PartSlots steps;
    test::SlotParts parts{steps};
    LayoutSwitcher engine{parts};
    LayoutSwitcher::install(&engine);
    resetHotkeyCacheForTesting();
    setQuickActionsCloudEnabled(false);
    LivePrefsOwners owners;
    PrefsWindow ctl(owners);
    ctl.refreshKeys();
    PrefsKeysCard card(ctl.state(), ctl, Water{false, true});
    PrefsSwitch* cloud = card.cloudSwitch();
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->accessibleName(), QStringLiteral("Диктовка с командами"));
    EXPECT_FALSE(cloud->on());

    cloud->click();
    EXPECT_TRUE(isQuickActionsCloudEnabled());
    EXPECT_TRUE(ctl.state().cloudOn());
    EXPECT_TRUE(cloud->on());
    cloud->click();
    EXPECT_FALSE(isQuickActionsCloudEnabled());
    EXPECT_FALSE(cloud->on());
    LayoutSwitcher::install(nullptr);
}

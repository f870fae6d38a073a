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

TEST(PrefsKeysCard, MenusAndACommandKeyEqualToTheDictationKeyShownAsOff) {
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

    QStringList keys;
    for (qint64 code : homeHotkeyCodes()) keys << settingsHotkeyTitle(code);
    EXPECT_FALSE(keys.contains(settingsHotkeyTitle(63)));  // Fn reaches no X11 program
    EXPECT_EQ(rows(card.menu(false)), keys);
    const QStringList commandRows = keys + QStringList{"---", settingsHotkeyTitle(COMMAND_HOTKEY_OFF)};
    EXPECT_EQ(rows(card.menu(true)), commandRows);

    // The command key on the dictation key: read back as off, and back once dictation moves.
    const qint64 dictation = ctl.state().dictationKey();
    const qint64 other = homeHotkeyCodes().back() == dictation ? homeHotkeyCodes().front() : homeHotkeyCodes().back();
    row(card.menu(true), settingsHotkeyTitle(dictation))->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(card.keycap(true)->sign(), hotkeySign(COMMAND_HOTKEY_OFF));
    row(card.menu(false), settingsHotkeyTitle(other))->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(card.keycap(false)->sign(), hotkeySign(other));
    EXPECT_EQ(card.keycap(true)->sign(), hotkeySign(dictation));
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

// The settings window's home page as the user reaches it from the status menu: the place
// of the drops, their design and the keep-awake row, over the real owners.

#include "Desk.h"

#include "base/Defaults.h"
#include "keepawake/StayAwake.h"
#include "layout/LayoutSwitcherTestSupport.h"
#include "platform/Power.h"
#include "presence/DropPresenceWindows.h"
#include "presence/Ladder.h"
#include "presence/PresenceStyle.h"
#include "input/HotkeyDef.h"
#include "input/TapConsumers.h"
#include "settings/home/PrefsHomeCards.h"
#include "settings/home/PrefsHomePage.h"
#include "settings/controls/PrefsPresenceMap.h"
#include "settings/window/PrefsView.h"
#include "settings/window/PrefsWindow.h"
#include "sim/SimPower.h"
#include "ui/AppState.h"

#include <gtest/gtest.h>

using namespace murmelo;
using namespace murmelo::e2e;

namespace {

class SettingsHomeTest : public ::testing::Test {
protected:
    SettingsHomeTest() {
        desk.screens.setScreens({sim::SimScreens::screen(QRectF(0, 0, 1280, 800)),
                                 sim::SimScreens::screen(QRectF(1280, 0, 1440, 900), 2)});
        power.setBattery(80, true);
        StayAwake::resetForTesting();
        LayoutSwitcher::install(&engine);
    }
    ~SettingsHomeTest() override {
        if (prefs && prefs->window()) prefs->window()->hide();
        StayAwake::resetForTesting();
        LayoutSwitcher::install(nullptr);
    }
    void open() {
        prefs = std::make_unique<PrefsWindow>(owners);
        prefsScope = std::make_unique<ScopedService<PrefsWindow>>(*prefs);
        ASSERT_TRUE(desk.choose(QStringLiteral("openPrefs")));
        ASSERT_TRUE(prefs->window() && prefs->window()->isVisible());
    }
    PrefsHomePage* home() { return dynamic_cast<PrefsHomePage*>(prefs->host()->pageBody()); }
    DropPresenceWindows& drops() { return static_cast<DropPresenceWindows&>(app.drop()); }
    int visibleDrops() {
        int n = 0;
        for (const auto& s : drops().screenSlots()) n += s.win()->isVisible() ? 1 : 0;
        return n;
    }

    Desk desk;
    QString path = desk.env.root() + QStringLiteral("/defaults.json");
    std::unique_ptr<Defaults> file = std::make_unique<Defaults>(path);
    std::unique_ptr<ScopedService<Defaults>> fileScope = std::make_unique<ScopedService<Defaults>>(*file);
    sim::SimPower power;
    ScopedService<Power> powerScope{power};
    WindowBoundsCache windows{[] { return std::vector<QRectF>{}; }, [] { return 0.0; },
                              [](std::function<void()> fn) { fn(); }, [] { return true; }};
    ScopedService<WindowBoundsCache> windowsScope{windows};
    AppState app{std::make_unique<LadderIndicator>(), std::make_unique<DropPresenceWindows>()};
    ScopedService<AppState> appScope{app};
    // The layout switch of the home page reads its engine's state.
    test::PartSlots steps;
    test::SlotParts parts{steps};
    LayoutSwitcher engine{parts};
    LivePrefsOwners owners;
    std::unique_ptr<PrefsWindow> prefs;
    std::unique_ptr<ScopedService<PrefsWindow>> prefsScope;
};

}  // namespace

TEST_F(SettingsHomeTest, ThePlaceChosenOnTheMapMovesTheDropsAndSurvivesARestart) {
    open();
    EXPECT_EQ(prefs->state().tab(), PrefsTab::home);
    ASSERT_TRUE(home());
    PrefsPresenceMap* map = home()->presenceMap();
    EXPECT_EQ(map->model().selected, PresenceStyle::drop);

    map->button(PresenceStyle::dropBottomLeft)->click();
    EXPECT_TRUE(desk.logHas(QStringLiteral("присутствие: выбрано dropBottomLeft")));
    EXPECT_EQ(file->stringValue(QStringLiteral("presenceStyle")), QStringLiteral("dropBottomLeft"));
    ASSERT_EQ(drops().screenSlots().size(), 2u);
    EXPECT_EQ(visibleDrops(), 0) << "the light design shows nothing at rest";
    EXPECT_EQ(drops().placement(), DropPlacement::bottomLeft);
    // The light design sits in the bottom-left corner of each screen, and shows while recording.
    app.recording(QStringLiteral("Editor"), {});
    EXPECT_EQ(visibleDrops(), 2);
    app.idle();
    EXPECT_EQ(drops().screenSlots()[0].frame, QRectF(0, 0, 360, 360));
    EXPECT_EQ(drops().screenSlots()[1].frame, QRectF(1280, 0, 360, 360));
    EXPECT_EQ(prefs->state().presence(), PresenceStyle::dropBottomLeft);
    EXPECT_EQ(map->model().selected, PresenceStyle::dropBottomLeft);
    EXPECT_EQ(map->button(PresenceStyle::dropBottomLeft)->accessibleDescription(), QStringLiteral("Выбрано"));

    // The settings store starts again from its file; a new window marks the stored place.
    prefs->window()->close();
    prefsScope.reset();
    prefs.reset();
    fileScope.reset();
    file = std::make_unique<Defaults>(path);
    fileScope = std::make_unique<ScopedService<Defaults>>(*file);
    open();
    EXPECT_EQ(home()->presenceMap()->model().selected, PresenceStyle::dropBottomLeft);
}

TEST_F(SettingsHomeTest, TheDesignButtonsSwitchTheDesignAndRebuildTheDrops) {
    open();
    home()->presenceMap()->button(PresenceStyle::dropBottomRight)->click();
    ASSERT_EQ(drops().screenSlots().size(), 2u);
    EXPECT_EQ(drops().screenSlots()[0].frame.size(), QSizeF(360, 360)) << "light is the default design";

    home()->designButton(AppOrbStyle::water)->click();
    EXPECT_EQ(file->stringValue(QStringLiteral("orbStyle")), QStringLiteral("water"));
    EXPECT_TRUE(desk.logHas(QStringLiteral("дизайн Ondrix: water")));
    EXPECT_EQ(drops().screenSlots()[0].frame.size(), QSizeF(214, 127)) << "the water drop's window";
    EXPECT_EQ(visibleDrops(), 2);
    EXPECT_TRUE(home()->designButton(AppOrbStyle::water)->selected());
    EXPECT_FALSE(home()->designButton(AppOrbStyle::light)->selected());

    home()->designButton(AppOrbStyle::light)->click();
    EXPECT_EQ(file->stringValue(QStringLiteral("orbStyle")), QStringLiteral("light"));
    EXPECT_EQ(drops().screenSlots()[0].frame.size(), QSizeF(360, 360));
}

TEST_F(SettingsHomeTest, TheKeepAwakeRowShowsOnlyWhileKeepAwakeIsOn) {
    open();
    EXPECT_EQ(home()->stayAwakeRow(), nullptr);

    StayAwake::setEnabled(true);
    std::optional<StayAwake::ArmResult> armed;
    StayAwake::arm([&armed](const StayAwake::ArmResult& r) { armed = r; });
    desk.wait(0.1);
    ASSERT_TRUE(armed && armed->kind == StayAwake::ArmResult::Kind::armed);
    prefs->refreshStayAwake();
    ASSERT_TRUE(home()->stayAwakeRow());
    EXPECT_EQ(home()->stayAwakeRow()->text(), StayAwake::statusText());
    EXPECT_FALSE(home()->stayAwakeRow()->text().isEmpty());

    // The row leads to the application page.
    home()->stayAwakeRow()->click();
    EXPECT_EQ(prefs->state().tab(), PrefsTab::app);
    prefs->state().setTab(PrefsTab::home);

    StayAwake::setEnabled(false);
    StayAwake::release();
    prefs->refreshStayAwake();
    EXPECT_EQ(home()->stayAwakeRow(), nullptr);
}

namespace {

// Stands in for dictation behind the tap: what the held keys started.
struct HeldKeys : TapDictation {
    QStringList calls;
    void startRec(bool command) override { calls << (command ? "startRec(command)" : "startRec"); }
    void stopRec() override { calls << "stopRec"; }
};

}  // namespace

TEST_F(SettingsHomeTest, KeysPickedOnTheHomePageReachTheTapAndSurviveARestart) {
    // The tap's cached keys are the process's: the next test starts from its own settings.
    struct FreshKeys {
        FreshKeys() { resetHotkeyCacheForTesting(); }
        ~FreshKeys() { resetHotkeyCacheForTesting(); }
    } freshKeys;
    HeldKeys held;
    ScopedService<TapDictation> heldScope{held};
    open();
    PrefsVoiceCard* voice = home()->voiceCard();
    auto pick = [&](bool command, qint64 code) {
        voice->face(command)->click();
        PrefsKeyPopover* popover = voice->popover(command);
        ASSERT_TRUE(popover);
        QAbstractButton* row = code == COMMAND_HOTKEY_OFF ? popover->offEntry() : popover->option(code);
        ASSERT_TRUE(row && row->isEnabled()) << code;
        row->click();
        EXPECT_EQ(voice->popover(command), nullptr);
    };
    const struct {
        const char* name;
        bool command;
        qint64 code;
        const char* dictationFace;
        const char* commandFace;
        qint64 storedCommand;
    } steps[] = {
        {"right Alt for dictation: the command key, also right Alt, resolves to none", false, 61, "правый Alt",
         "без клавиши", -2},
        {"right Shift for commands", true, 60, "правый Alt", "правый Shift", 60},
        {"dictation takes the command key: commands are stored as off", false, 60, "правый Shift", "без клавиши", -1},
        {"dictation moves away: commands stay off until chosen again", false, 61, "правый Alt", "без клавиши", -1},
        {"right Shift for commands again", true, 60, "правый Alt", "правый Shift", 60},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        pick(s.command, s.code);
        EXPECT_EQ(voice->face(false)->text(), QString::fromUtf8(s.dictationFace));
        EXPECT_EQ(voice->face(true)->text(), QString::fromUtf8(s.commandFace));
        if (s.storedCommand != -2) {
            EXPECT_EQ(file->integerValue(HotkeyKeys::command), s.storedCommand);
        }
    }
    EXPECT_TRUE(desk.logHas(QStringLiteral("горячая клавиша → правый Alt")));

    // The command list bars the dictation key's row.
    voice->face(true)->click();
    EXPECT_FALSE(voice->popover(true)->option(61)->isEnabled());
    voice->popover(true)->close();

    // The tap uses the new key at once: right Alt records, right Ctrl no longer does.
    desk.open(QStringLiteral("org.kde.kate"));
    desk.hold(61, 1.5, 0x80000);
    EXPECT_EQ(held.calls, (QStringList{"startRec", "stopRec"}));
    held.calls.clear();
    desk.hold(54, 1.5, 0x100000);
    EXPECT_TRUE(held.calls.isEmpty()) << held.calls.join(", ").toStdString();

    // Both keys come back from the settings file.
    prefs->window()->close();
    prefsScope.reset();
    prefs.reset();
    fileScope.reset();
    file = std::make_unique<Defaults>(path);
    fileScope = std::make_unique<ScopedService<Defaults>>(*file);
    resetHotkeyCacheForTesting();
    open();
    EXPECT_EQ(home()->voiceCard()->face(false)->text(), QStringLiteral("правый Alt"));
    EXPECT_EQ(home()->voiceCard()->face(true)->text(), QStringLiteral("правый Shift"));
}

// A switch of the settings home page after the status menu flipped its setting behind the
// page's back: the press means what the page shows, over the real owners.

#include "InstalledCorrector.h"
#include "PolishSupport.h"

#include "input/HotkeyDef.h"
#include "input/TapConsumers.h"
#include "polish/PolishSettings.h"
#include "polish/PolishTapConsumer.h"
#include "settings/home/PrefsHomeCards.h"
#include "settings/home/PrefsHomePage.h"
#include "settings/controls/PrefsSettingsRow.h"
#include "settings/window/PrefsView.h"
#include "settings/window/PrefsWindow.h"

#include <gtest/gtest.h>

using namespace murmelo;

namespace {

class SettingsSwitchTest : public e2e::PolishDesk {
protected:
    SettingsSwitchTest() {
        desk.setting("polishEnabled", false);
        resetHotkeyCacheForTesting();
        LayoutSwitcher::install(&engine);
    }
    ~SettingsSwitchTest() override {
        if (prefs.window()) prefs.window()->hide();
        LayoutSwitcher::install(nullptr);
    }
    PrefsSwitch* correction() {
        auto* home = dynamic_cast<PrefsHomePage*>(prefs.host()->pageBody());
        return home ? home->tools()->tile(HomeFeature::correction)->toggle() : nullptr;
    }

    PolishTapConsumer polishTap;
    ScopedService<TapPolish> polishTapScope{polishTap};
    // Switching polish on starts the corrector stand-in, as the application's switch does.
    struct StandInSwitch : PolishSwitchSteps {
        SettingsSwitchTest& t;
        int starts = 0, stops = 0;
        explicit StandInSwitch(SettingsSwitchTest& test) : t(test) {}
        void startCorrector(bool) override {
            ++starts;
            if (!t.corrector) t.startCorrector("привет как дела\tПривет, как дела\n");
        }
        void stopCorrector() override {
            ++stops;
            t.corrector.reset();
        }
        void hideCard() override {}
    } switchSteps{*this};
    ScopedService<PolishSwitchSteps> switchScope{switchSteps};
    // A corrector is installed: the switches that need it work.
    e2e::InstalledCorrector installed{desk.env.root()};
    LivePrefsOwners owners;
    PrefsWindow prefs{owners};
    ScopedService<PrefsWindow> prefsScope{prefs};
};

}  // namespace

TEST_F(SettingsSwitchTest, AStaleCorrectionSwitchLeavesPolishOnWhenPressed) {
    ASSERT_TRUE(desk.choose(QStringLiteral("openPrefs")));
    ASSERT_TRUE(correction());
    EXPECT_FALSE(correction()->on());

    // The status menu turns polish on; the open page still shows it off.
    ASSERT_TRUE(desk.choose(QStringLiteral("togglePolish")));
    ASSERT_TRUE(TapPolish::isPolishEnabled());
    EXPECT_EQ(switchSteps.starts, 1);
    EXPECT_FALSE(correction()->on());
    const int before = desk.logCount(QStringLiteral("полировка: "));

    // The user presses the switch to turn on what they see off.
    correction()->click();
    EXPECT_TRUE(TapPolish::isPolishEnabled());
    EXPECT_TRUE(correction()->on());
    EXPECT_EQ(switchSteps.stops, 0);
    EXPECT_EQ(desk.logCount(QStringLiteral("полировка: ")), before + 1);
    EXPECT_EQ(desk.logCount(QStringLiteral("полировка: выкл")), 0);

    // Polish works: the corrector the switch keeps running polishes the line.
    desk.open(QStringLiteral("org.kde.kate"));
    desk.type(QStringLiteral("привет как дела"));
    tapPolishKey();
    EXPECT_TRUE(fieldBecomes(QStringLiteral("Привет, как дела"))) << desk.env.logText().toStdString();
}

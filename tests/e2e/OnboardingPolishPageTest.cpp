// The polish page of the introduction as the program joins it: the key picked there (no key
// included) and its switch go through the controller to the hotkey store and the polish
// switch, land in the settings file and are what a fresh start reads back.
#include "InstalledCorrector.h"
#include "Desk.h"
#include "OnboardingPreview.h"
#include "onboarding/OnboardingTestSupport.h"

#include "input/HotkeyDef.h"
#include "layout/LayoutSwitcher.h"
#include "layout/LayoutSwitcherTestSupport.h"
#include "onboarding/OnboardingControls.h"
#include "onboarding/OnboardingKeyMenu.h"
#include "onboarding/OnboardingSidePages.h"
#include "polish/PolishSettings.h"

#include <QCoreApplication>
#include <QMenu>
#include <gtest/gtest.h>
#include <memory>

using namespace murmelo;

namespace {

class OnboardingPolishPageTest : public ::testing::Test {
protected:
    OnboardingPolishPageTest() {
        resetHotkeyCacheForTesting();
        // The flow reads the layout switch too, through its engine.
        LayoutSwitcher::install(&engine);
    }
    ~OnboardingPolishPageTest() override {
        // The keys picked here are kept process-wide; the next test reads its own settings.
        resetHotkeyCacheForTesting();
        LayoutSwitcher::install(nullptr);
    }

    // What a fresh start reads back into the flow: the polish key and switch.
    std::pair<std::optional<qint64>, bool> readBack() {
        Defaults restarted(preview.settingsFile);
        ScopedService<Defaults> scope(restarted);
        resetHotkeyCacheForTesting();
        OnboardingLink link;
        OnboardingState st(link);
        st.refreshHotkeys();
        st.refreshSettings();
        return {st.polishKey(), st.polishOn()};
    }

    e2e::Desk desk;
    // A corrector is installed: the polish switch works.
    e2e::InstalledCorrector corrector{desk.env.root()};
    test::PartSlots steps;
    test::SlotParts parts{steps};
    LayoutSwitcher engine{parts};
    // The corrector is not started: only that the switch asked for it counts here.
    struct WatchedSwitch : PolishSwitchSteps {
        int starts = 0, stops = 0;
        void startCorrector(bool) override { ++starts; }
        void stopCorrector() override { ++stops; }
        void hideCard() override {}
        void polishUnderlineClear() override {}
    } switchSteps;
    ScopedService<PolishSwitchSteps> switchScope{switchSteps};
    e2e::OnboardingPreview preview{desk.env.root()};
};

}  // namespace

TEST_F(OnboardingPolishPageTest, NoKeyAndTheSwitchPickedOnThePageOutliveARestart) {
    preview.show();
    auto* page = preview.page<OnboardingPolishPage>(OnboardingStep::polish);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->picker().selected(), 60);
    EXPECT_FALSE(page->toggle()->on());

    EXPECT_TRUE(test::choose(page->picker(), QStringLiteral("без клавиши")));
    EXPECT_EQ(page->picker().selected(), std::nullopt);
    test::press(page->toggle());
    EXPECT_TRUE(page->toggle()->on());
    EXPECT_EQ(switchSteps.starts, 1);
    EXPECT_EQ(Defaults(preview.settingsFile).integerValue(HotkeyKeys::polish), -1);
    EXPECT_EQ(readBack(), std::make_pair(std::optional<qint64>(), true));

    // Back in the running flow, whose hotkeys are read from its own settings again: another
    // key, and polish off again.
    resetHotkeyCacheForTesting();
    EXPECT_TRUE(test::choose(page->picker(), QStringLiteral("левый Ctrl")));
    test::press(page->toggle());
    EXPECT_FALSE(page->toggle()->on());
    EXPECT_EQ(page->picker().selected(), 55);
    EXPECT_EQ(switchSteps.stops, 1);
    EXPECT_EQ(Defaults(preview.settingsFile).integerValue(HotkeyKeys::polish), 55);
    EXPECT_EQ(readBack(), std::make_pair(std::optional<qint64>(55), false));
}

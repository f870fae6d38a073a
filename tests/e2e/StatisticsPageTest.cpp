// The statistics page after real dictations: spoken on the desk, counted by the statistics,
// shown by the settings window's page, which redraws once per counted change.
#include "Desk.h"
#include "DictationSupport.h"

#include "dictation/DictationSeam.h"
#include "layout/LayoutSwitcherTestSupport.h"
#include "settings/window/PrefsWindow.h"
#include "settings/stats/StatsPrefsView.h"
#include "stats/MonthlyStats.h"
#include "stats/StatsFormat.h"
#include "ui/AppState.h"

#include <gtest/gtest.h>

using namespace murmelo;

namespace {

using e2e::kCommand;
using e2e::kRightCtrl;

class StatisticsPageTest : public e2e::RecognitionFixture {
protected:
    StatisticsPageTest() {
        MonthlyStats::resetForTesting();
        LayoutSwitcher::install(&engine);
        DictationSeam::shared().tapDictationInstall();
        AppState::shared().ensureStatusItem();
        recordTakes();
    }
    ~StatisticsPageTest() override {
        if (prefs.window()) prefs.window()->hide();
        LayoutSwitcher::install(nullptr);
        MonthlyStats::resetForTesting();
    }

    bool dictate(double seconds) {
        const size_t before = outcomes.size();
        play(seconds);
        desk.hold(kRightCtrl, seconds, kCommand);
        desk.wait(0.3);
        return until([&] { return outcomes.size() > before; });
    }

    StatsPrefsView* page() const {
        return prefs.window() ? prefs.window()->findChild<StatsPrefsView*>() : nullptr;
    }

    // The settings window reads the layout switch from its engine.
    test::PartSlots steps;
    test::SlotParts parts{steps};
    LayoutSwitcher engine{parts};
    LivePrefsOwners owners;
    PrefsWindow prefs{owners};
    ScopedService<PrefsWindow> prefsScope{prefs};
};

}  // namespace

TEST_F(StatisticsPageTest, ThePageNamesThisMonthCountsTheDictationAndRedrawsOncePerChange) {
    serve("привет мир");
    desk.setting("smartCleanup.mode.v1", "literal");
    desk.open("org.kde.kate");
    ASSERT_TRUE(dictate(2.0));
    ASSERT_EQ(desk.fieldText(), "привет мир");
    desk.wait(1);

    prefs.showStatistics();
    StatsPrefsView* shown = page();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->title()->text(), "Итоги за " + StatsFormat::month(Clock::shared().now()));
    EXPECT_EQ(shown->snapshot().record.dictations, 1);
    EXPECT_FALSE(shown->forwardArrow()->isEnabled());

    const int redraws = shown->redraws();
    const qint64 revision = prefs.state().statsRevision();
    ASSERT_TRUE(dictate(2.0));
    ASSERT_TRUE(until([&] { return prefs.state().statsRevision() > revision; }));
    desk.wait(1);
    EXPECT_EQ(shown->snapshot().record.dictations, 2);
    EXPECT_EQ(prefs.state().statsRevision(), revision + 1);
    EXPECT_EQ(shown->redraws(), redraws + 1);
    EXPECT_EQ(page(), shown);
}

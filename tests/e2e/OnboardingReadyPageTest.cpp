// The permissions and ready pages of the introduction as the program joins them: a permission
// granted outside the window shows on its card at the next poll, and the keys and switches
// the ready page shows go through their owners into the settings file, where a fresh start
// reads the same page back.
#include "Desk.h"
#include "InstalledCorrector.h"
#include "OnboardingPreview.h"
#include "OnboardingSwitches.h"
#include "onboarding/OnboardingTestSupport.h"

#include "input/HotkeyDef.h"
#include "layout/LayoutSwitcher.h"
#include "layout/LayoutSwitcherTestSupport.h"
#include "onboarding/OnboardingControls.h"
#include "onboarding/OnboardingCorePages.h"
#include "onboarding/OnboardingKeyMenu.h"
#include "polish/PolishSettings.h"
#include "sim/SimInputSources.h"

#include <QCoreApplication>
#include <QMenu>
#include <gtest/gtest.h>
#include <memory>

using namespace murmelo;

namespace {

class OnboardingReadyPageTest : public ::testing::Test {
protected:
    OnboardingReadyPageTest() {
        resetHotkeyCacheForTesting();
        LayoutSwitcher::install(&switches.engine);
    }
    ~OnboardingReadyPageTest() override {
        resetHotkeyCacheForTesting();
        LayoutSwitcher::install(nullptr);
    }

    struct Shown {
        QStringList caps, names;
        bool layout, polish, meetings, clipboard;
        bool operator==(const Shown&) const = default;
    };
    static Shown shown(const OnboardingReadyPage& page) {
        return {page.tileSymbols(),
                page.tileKeyNames(),
                page.layoutOption()->toggle()->on(),
                page.polishOption()->toggle()->on(),
                page.meetingsOption()->toggle()->on(),
                page.clipboardOption()->toggle()->on()};
    }

    e2e::Desk desk;
    // A corrector is installed: the polish switch works.
    e2e::InstalledCorrector corrector{desk.env.root()};
    e2e::OnboardingSwitches switches;
    e2e::OnboardingPreview preview{desk.env.root()};
};

TEST_F(OnboardingReadyPageTest, AGrantOutsideTheWindowTurnsItsCardWithinOnePollTick) {
    preview.show();
    auto* page = preview.page<OnboardingPermissionsPage>(OnboardingStep::permissions);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->micCard()->requestButton()->text(), QStringLiteral("Разрешить"));

    // The microphone is refused in the dialog the card's button brings up.
    preview.system.userAllows = false;
    test::press(page->micCard()->requestButton());
    desk.wait(0.1);
    EXPECT_EQ(page->micCard()->requestButton()->text(), QStringLiteral("Открыть настройки…"));

    // Then both are granted in the system's settings, with no click in the window.
    const struct {
        const char* what;
        std::function<void()> grant;
        std::function<PermissionCard*()> card;
    } grants[] = {
        {"microphone", [&] { preview.system.microphone = MicrophoneAuthorization::authorized; },
         [&] { return page->micCard(); }},
        {"accessibility", [&] { preview.system.trusted = true; }, [&] { return page->axCard(); }},
    };
    for (const auto& g : grants) {
        desk.wait(0.3);
        g.grant();
        EXPECT_NE(g.card()->badgeText(), QStringLiteral("✓")) << g.what;
        desk.wait(1.0);
        EXPECT_EQ(g.card()->badgeText(), QStringLiteral("✓")) << g.what;
        EXPECT_EQ(g.card()->requestButton(), nullptr) << g.what;
    }
    EXPECT_EQ(preview.link.window()->view().primaryButton()->text(), QStringLiteral("Дальше"));
}

TEST_F(OnboardingReadyPageTest, TheKeysAndSwitchesOfTheReadyPageOutliveARestart) {
    ASSERT_TRUE(LayoutSwitcher::typingFixLanguagesAvailable());
    preview.show();
    EXPECT_TRUE(
        test::choose(preview.page<OnboardingVoicePage>(OnboardingStep::voice)->picker(), QStringLiteral("левый Ctrl")));
    EXPECT_TRUE(test::choose(preview.page<OnboardingCommandPage>(OnboardingStep::command)->picker(),
                             QStringLiteral("правый Shift")));
    auto* page = preview.page<OnboardingReadyPage>(OnboardingStep::ready);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->tileSymbols(), (QStringList{"Ctrl", "Shift", "Aa"}));
    EXPECT_EQ(page->tileKeyNames(), (QStringList{"левый Ctrl", "правый Shift"}));
    // Each switch flipped from what the preview found.
    const Shown before = shown(*page);
    for (OnboardingOption* (OnboardingReadyPage::*option)() const :
         {&OnboardingReadyPage::layoutOption, &OnboardingReadyPage::polishOption, &OnboardingReadyPage::meetingsOption,
          &OnboardingReadyPage::clipboardOption})
        test::press((page->*option)()->toggle());
    const Shown after = shown(*page);
    EXPECT_EQ(after.layout, !before.layout);
    EXPECT_EQ(after.polish, !before.polish);
    EXPECT_EQ(after.meetings, !before.meetings);
    EXPECT_EQ(after.clipboard, !before.clipboard);

    // A fresh start reads the settings file into a new flow and draws the same page.
    Defaults restarted(preview.settingsFile);
    ScopedService<Defaults> scope(restarted);
    resetHotkeyCacheForTesting();
    OnboardingLink link;
    OnboardingState st(link);
    st.refreshHotkeys();
    st.refreshSettings();
    EXPECT_EQ(restarted.integerValue(HotkeyKeys::dictation), 55);
    EXPECT_EQ(restarted.integerValue(HotkeyKeys::command), 60);
    OnboardingReadyPage again(st, {{}, {}, {}, [] { return LayoutSwitcher::typingFixLanguagesAvailable(); }, {}},
                              OnboardingActions::noop(), false);
    EXPECT_EQ(shown(again), after);
}

}  // namespace

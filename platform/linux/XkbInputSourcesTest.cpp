#include "linux/XkbInputSources.h"

#include "DesktopHarness.h"
#include "linux/OwnEventLedger.h"
#include "platform/MainQueue.h"
#include "sim/SimInputSources.h"

#include <QCoreApplication>
#include <X11/XKBlib.h>
#include <gtest/gtest.h>

using namespace murmelo;
using namespace murmelo::linuxdesktop;

namespace {

// The test desktop is configured with "us,ru": the two layouts the core knows by these ids.
const QString kUS = QStringLiteral("com.apple.keylayout.US");
const QString kRussian = QStringLiteral("com.apple.keylayout.Russian");
// Generous: a loaded machine may take seconds to deliver a notification; a pass costs nothing.
constexpr double kPatience = 30.0;

struct DesktopInputSources : ::testing::Test {
    std::unique_ptr<XkbInputSources> sources;
    std::vector<QString> seen;

    void SetUp() override {
        if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
        sources = std::make_unique<XkbInputSources>();
        ASSERT_TRUE(sources->isConnected());
        sources->setSelectionHandler([this](const InputSource& s) { seen.push_back(s.id); });
    }
    void TearDown() override {
        if (sources && sources->currentSource() && sources->currentSource()->id != kUS) {
            sources->select(kUS);
            test::waitUntil([&] { return sources->currentSource()->id == kUS; }, kPatience);
        }
    }
};

}  // namespace

TEST_F(DesktopInputSources, TheConfiguredLayoutsAreTheSources) {
    const std::vector<InputSource> expected{{kUS, "English (US)"}, {kRussian, "Russian"}};
    EXPECT_EQ(sources->enabledSources(), expected);
    ASSERT_TRUE(sources->currentSource());
    EXPECT_EQ(sources->currentSource()->id, kUS);
}

TEST_F(DesktopInputSources, OwnSelectionIsSeenAndReadBack) {
    ASSERT_TRUE(sources->select(kRussian));
    ASSERT_TRUE(test::waitUntil([&] { return !seen.empty(); }, kPatience));
    EXPECT_EQ(seen, std::vector<QString>{kRussian});
    EXPECT_EQ(sources->currentSource()->id, kRussian);
    EXPECT_FALSE(sources->select("xkb:de"));
}

TEST_F(DesktopInputSources, AnotherClientsGroupSwitchIsSeen) {
    // Another X client locks the Russian group, as a desktop's layout switcher would.
    Display* other = XkbOpenDisplay(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    XkbLockGroup(other, XkbUseCoreKbd, 1);
    XFlush(other);
    ASSERT_TRUE(test::waitUntil([&] { return !seen.empty(); }, kPatience));
    EXPECT_EQ(seen.back(), kRussian);
    EXPECT_EQ(sources->currentSource()->id, kRussian);
    XkbLockGroup(other, XkbUseCoreKbd, 0);
    XFlush(other);
    ASSERT_TRUE(test::waitUntil([&] { return seen.back() == kUS; }, kPatience));
    XCloseDisplay(other);
}

// The key poster borrows the Russian group for one character and locks the user's group
// back: at no moment, also not between the end of the borrow and the notice of the lock
// back, is the borrowed group the current source, nor is either lock told as a switch.
TEST_F(DesktopInputSources, ThePostersBorrowedGroupIsNeverTheCurrentSource) {
    OwnEventLedger& ledger = OwnEventLedger::shared();
    Display* poster = XkbOpenDisplay(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(poster, nullptr);
    QStringList shown;
    // Each notice the server sent meanwhile is read before the source is asked for.
    auto look = [&] {
        XSync(poster, False);
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        shown << sources->currentSource()->id;
    };
    for (int round = 0; round < 3; ++round) {
        ledger.setBorrowedFrom(0);
        ledger.expectGroupLock(1, Clock::shared().uptime());
        XkbLockGroup(poster, XkbUseCoreKbd, 1);
        look();
        ledger.expectGroupLock(0, Clock::shared().uptime());
        XkbLockGroup(poster, XkbUseCoreKbd, 0);
        ledger.setBorrowedFrom(-1);
        shown << sources->currentSource()->id;  // the lock back not read yet
        look();
    }
    EXPECT_EQ(shown, QStringList(9, kUS));
    EXPECT_TRUE(seen.empty()) << "the poster's own locks are no switch of the user's";
    XCloseDisplay(poster);
}

// The server's own layouts must give, key by key, what the simulated keyboard gives:
// checks the key table's positions and the simulated tables together.
TEST_F(DesktopInputSources, KeysTranslateAsTheSimulatedLayouts) {
    for (const auto& layout : {sim::SimInputSources::usLayout(), sim::SimInputSources::russianLayout()}) {
        for (int level : {0, 1}) {
            for (auto it = layout.levels[level].begin(); it != layout.levels[level].end(); ++it) {
                SCOPED_TRACE(layout.source.id.toStdString() + " key " + std::to_string(it.key()));
                EXPECT_EQ(sources->translate(layout.source.id, it.key(), static_cast<KeyLevel>(level)), it.value());
            }
        }
    }
    EXPECT_FALSE(sources->translate(kUS, 36, KeyLevel::Base));  // Return
    EXPECT_FALSE(sources->translate("xkb:de", 0, KeyLevel::Base));
    EXPECT_FALSE(sources->isDeadKey(kUS, 0, false));
}

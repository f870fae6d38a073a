#include "linux/XkbInputSources.h"

#include "DesktopHarness.h"
#include "linux/DesktopContext.h"
#include "linux/GroupLockMarks.h"
#include "linux/OwnEventLedger.h"
#include "sim/SimInputSources.h"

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
// back: at no moment, also not between the end of the borrow and the notice of its lock
// back, is the borrowed group the current source, nor is either lock told as a switch.
TEST_F(DesktopInputSources, ThePostersBorrowedGroupIsNeverTheCurrentSource) {
    OwnEventLedger& ledger = OwnEventLedger::shared();
    Display* poster = XkbOpenDisplay(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(poster, nullptr);
    const Atom mark = GroupLockMarks::property(poster);
    QStringList shown;
    // Each notice the server sent meanwhile is read before the source is asked for.
    auto look = [&] {
        XSync(poster, False);
        DesktopContext::catchUp();
        shown << sources->currentSource()->id;
    };
    for (int round = 0; round < 3; ++round) {
        ledger.setBorrowedFrom(0);
        ASSERT_TRUE(GroupLockMarks::lock(poster, mark, 1, false));
        look();
        XkbLockGroup(poster, XkbUseCoreKbd, 0);  // the lock back, as anyone's
        ledger.setBorrowedFrom(-1);
        shown << sources->currentSource()->id;  // the lock back not read yet
        look();
    }
    EXPECT_EQ(shown, QStringList(9, kUS));
    EXPECT_TRUE(seen.empty()) << "the poster's own locks are no switch of the user's";
    XCloseDisplay(poster);
}

// Our locks are told by their marks, never by their group or their time: another client's
// lock is the user's however soon it follows ours and whichever group it locks, also after a
// lock of ours that changed nothing (it must leave nothing behind to be matched later).
TEST_F(DesktopInputSources, AnotherClientsLockIsTheUsersHoweverCloseToOurs) {
    enum Who { ours, oursHeld, theirs };
    struct Lock {
        Who who;
        int group;
    };
    struct Case {
        const char* what;
        std::vector<Lock> locks;
        std::vector<QString> heard;
        QString current;
    };
    const Case cases[] = {
        {"theirs right after our borrow and lock back", {{ours, 1}, {ours, 0}, {theirs, 1}}, {kRussian}, kRussian},
        {"theirs inside our borrow", {{ours, 1}, {theirs, 0}, {ours, 0}, {theirs, 1}}, {kRussian}, kRussian},
        {"ours changed nothing, theirs to the same group later",
         {{theirs, 1}, {ours, 1}, {theirs, 0}, {theirs, 1}},
         {kRussian, kUS, kRussian},
         kRussian},
        {"our lock back changed nothing (the user left the borrowed group), theirs later",
         {{ours, 1}, {theirs, 0}, {ours, 0}, {theirs, 1}, {theirs, 0}},
         {kRussian, kUS},
         kUS},
        {"ours with the server held by the caller", {{oursHeld, 1}, {oursHeld, 0}, {theirs, 1}}, {kRussian}, kRussian},
    };
    Display* poster = XkbOpenDisplay(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    Display* other = XkbOpenDisplay(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(poster && other);
    const Atom mark = GroupLockMarks::property(poster);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XkbLockGroup(other, XkbUseCoreKbd, 0);
        XSync(other, False);
        DesktopContext::catchUp();
        ASSERT_EQ(sources->currentSource()->id, kUS);
        seen.clear();
        // Each lock is read before the next is made, as when the user acts between them.
        for (const Lock& l : c.locks) {
            if (l.who == theirs) {
                XkbLockGroup(other, XkbUseCoreKbd, unsigned(l.group));
                XSync(other, False);
            } else {
                if (l.who == oursHeld) XGrabServer(poster);
                ASSERT_TRUE(GroupLockMarks::lock(poster, mark, l.group, l.who == oursHeld));
                if (l.who == oursHeld) XUngrabServer(poster);
                XSync(poster, False);
            }
            DesktopContext::catchUp();
        }
        EXPECT_EQ(seen, c.heard);
        EXPECT_EQ(sources->currentSource()->id, c.current);
    }
    XCloseDisplay(poster);
    XCloseDisplay(other);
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

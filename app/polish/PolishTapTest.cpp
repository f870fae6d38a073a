#include "polish/PolishTap.h"

#include "TestEnvironment.h"
#include "input/KeyDownTimes.h"
#include "platform/Service.h"
#include "sim/SimDesktop.h"
#include "sim/SimEventTap.h"

#include <gtest/gtest.h>

using namespace murmelo;

namespace {

// The tap's owner as the test sets it: whether a dictation records, the keys typed, and the
// gestures performed.
struct Owner final : PolishTap::Owner {
    void performPolish(PolishScopeMode mode) override { performed.push_back(mode); }
    bool isRecording() override { return recording; }
    bool keyDownBetween(double from, double to) override { return keys.anyBetween(from, to); }
    bool recording = false;
    KeyDownTimes keys;
    std::vector<PolishScopeMode> performed;
};

class PolishTapTest : public ::testing::Test {
protected:
    // A press and release that reach the tap as they happen.
    void press(double heldSeconds) {
        tap.notePolishDown(now());
        env.advance(heldSeconds);
        tap.notePolishUp(now());
    }
    double now() const { return Clock::shared().uptime(); }

    test::TestEnvironment env;
    sim::SimDesktop desktop;
    // The key stream: stalled, it holds back what waits for the events not yet read.
    sim::SimEventTap stream{desktop};
    ScopedService<EventTap> streamScope{stream};
    Owner owner;
    PolishTap tap{owner};
};

}  // namespace

TEST_F(PolishTapTest, AShortPressPolishesTheParagraphAfterTheDelay) {
    press(0.39);
    env.advance(0.29);
    EXPECT_TRUE(owner.performed.empty());
    env.advance(0.01);
    EXPECT_EQ(owner.performed, std::vector<PolishScopeMode>{PolishScopeMode::currentParagraphUnpolished});
    EXPECT_TRUE(env.logContains("polish: одиночный тап "));
    EXPECT_FALSE(tap.hasPendingPolish());
}

TEST_F(PolishTapTest, WhatIsNoTap) {
    // Each case waits out the delay alone, so that one wrongly taken tap cannot be cancelled
    // by the next as a double tap.
    press(0.40);  // a hold
    env.advance(1.0);
    tap.notePolishDown(now());
    env.advance(0.05);
    owner.keys.note(now());  // used as Shift for a letter
    env.advance(0.05);
    tap.notePolishUp(now());
    env.advance(1.0);
    tap.notePolishUp(now());  // a release without a press
    env.advance(1.0);
    owner.recording = true;
    press(0.1);
    env.advance(1.0);
    EXPECT_TRUE(owner.performed.empty());
}

TEST_F(PolishTapTest, ASecondTapOrTheConverterCancels) {
    press(0.05);
    env.advance(0.15);
    press(0.05);
    env.advance(1.0);
    EXPECT_TRUE(owner.performed.empty());
    EXPECT_TRUE(env.logContains("polish: второй тап (двойной) → отмена"));

    press(0.05);
    tap.cancelPendingPolish("двойной ⇧ — это ручной конвертер");
    env.advance(1.0);
    EXPECT_TRUE(owner.performed.empty());
    EXPECT_TRUE(env.logContains("polish: отменена — двойной ⇧ — это ручной конвертер"));
}

// Taps are judged by their own times. Before the bar the main thread gets to each tap as it
// happens; then it stands still until 1 s (the waiting polish's time runs out meanwhile, the
// key events behind it unread) and gets to the taps after the bar only then.
TEST_F(PolishTapTest, AStalledMainThreadDelaysTheAnswerButNeverChangesIt) {
    struct Case {
        const char* what;
        const char* script;  // taps as press-release, in seconds from the start
        int polishes;
    } cases[] = {
        {"a double tap", "0-0.05 0.15-0.2 |", 0},
        {"its second tap read after the first one's time ran out", "0-0.05 | 0.15-0.2", 0},
        {"both read late", "| 0-0.05 0.15-0.2", 0},
        {"two taps really 0.4 s apart, read late together", "0-0.05 | 0.45-0.5", 2},
        {"a hold of 0.45 s read late", "| 0-0.45", 0},
        {"a tap of 0.39 s read late", "| 0-0.39", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.performed.clear();
        env.advance(5.0);
        const double base = now();
        bool late = false;
        for (const QString& step : QString::fromLatin1(c.script).split(' ', Qt::SkipEmptyParts)) {
            if (step == "|") {
                stream.stall();
                env.advance(base + 1.0 - now());
                late = true;
                continue;
            }
            const double down = base + step.section('-', 0, 0).toDouble();
            const double up = base + step.section('-', 1, 1).toDouble();
            if (!late) env.advance(up - now());
            tap.notePolishDown(down);
            tap.notePolishUp(up);
        }
        stream.resume();
        env.advance(1.0);
        EXPECT_EQ(int(owner.performed.size()), c.polishes);
    }
}

TEST(PolishTapLifetimeTest, AWaitingTapOutlivedByItsOwnerDoesNothing) {
    test::TestEnvironment env;
    Owner owner;
    {
        PolishTap tap{owner};
        tap.notePolishDown(Clock::shared().uptime());
        tap.notePolishUp(Clock::shared().uptime());
    }
    env.advance(1.0);
    EXPECT_TRUE(owner.performed.empty());
}

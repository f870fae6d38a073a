#include "linux/HeldLineKeys.h"

#include <gtest/gtest.h>

using namespace murmelo::linuxdesktop;

namespace {

struct Keys {
    HeldLineKeys& held = HeldLineKeys::shared();
    Keys() {
        held.clear();
        held.setKeys({36, 104, 23});
    }
    ~Keys() {
        held.setKeys({});
        held.clear();
    }
};

}  // namespace

// The grab and the tap meet by the press's server time: a press the grab took is the tap's to
// type again, once; one the grab never took reached the application.
TEST(HeldLineKeys, TheTapTakesWhatTheGrabHeldOnce) {
    Keys k;
    EXPECT_TRUE(k.held.holds(36));
    EXPECT_FALSE(k.held.holds(65));
    EXPECT_TRUE(k.held.grabbed(1000, 36, 10.0));
    EXPECT_TRUE(k.held.take(1000, 36, 10.1, 0));
    EXPECT_FALSE(k.held.take(1000, 36, 10.1, 0)) << "taken already";
    EXPECT_FALSE(k.held.take(1001, 36, 10.1, 0)) << "another press, never grabbed";
    // The grab's word comes after the tap gave that press up: the stream types it again.
    EXPECT_FALSE(k.held.grabbed(1001, 36, 10.2));
    EXPECT_LT(k.held.nextDeadline(), 0) << "nothing waits";
}

// The main thread does not come to a held press in time: it goes to the application unanswered,
// and the tap's late answer takes it for landed.
TEST(HeldLineKeys, APressNobodyTakesGoesOnAfterTheLongestHold) {
    Keys k;
    k.held.grabbed(2000, 36, 20.0);
    EXPECT_DOUBLE_EQ(k.held.nextDeadline(), 20.0 + HeldLineKeys::MAX_HOLD);
    EXPECT_TRUE(k.held.overdue(20.0 + HeldLineKeys::MAX_HOLD / 2).empty());
    EXPECT_EQ(k.held.overdue(20.0 + HeldLineKeys::MAX_HOLD), std::vector<int>{36});
    EXPECT_TRUE(k.held.overdue(25.0).empty()) << "typed again once";
    EXPECT_FALSE(k.held.take(2000, 36, 25.0, 0));
}

// Our own line end is let through by the grab; the user's press of the same key after it is not.
TEST(HeldLineKeys, OurOwnPressIsLetThroughOnce) {
    Keys k;
    k.held.ownPress(36, 5.0);
    k.held.ownPress(65, 5.0);  // not held: not counted
    EXPECT_FALSE(k.held.takeOwnPress(65, 5.0));
    EXPECT_TRUE(k.held.takeOwnPress(36, 5.1));
    EXPECT_FALSE(k.held.takeOwnPress(36, 5.1));
    k.held.ownPress(36, 6.0);
    EXPECT_FALSE(k.held.takeOwnPress(36, 6.0 + HeldLineKeys::OWN_MAX_AGE + 0.1)) << "lost on the way long ago";
}

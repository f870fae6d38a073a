#include "linux/XEventDrain.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <poll.h>

#include <utility>

namespace murmelo::linuxdesktop {
namespace {

// Two connections to the test desktop's server: one watches a window's properties, the
// other changes them, as another application would.
struct DesktopEventDrain : ::testing::Test {
    Display* d = XOpenDisplay(nullptr);
    Display* other = XOpenDisplay(nullptr);
    Window window = 0;
    Atom atom = 0;
    int handled = 0;

    void SetUp() override {
        if (!d || !other) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
        window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(d, window, PropertyChangeMask);
        atom = XInternAtom(d, "MURMELO_DRAIN_TEST", False);
        XSync(d, False);
    }
    void TearDown() override {
        if (window) XDestroyWindow(d, window);
        if (d) XCloseDisplay(d);
        if (other) XCloseDisplay(other);
    }
    void change(long value) {
        XChangeProperty(other, window, atom, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
        XSync(other, False);
    }
    // Drains as the event loop does: each time the socket is readable, until `count` events
    // were handled or five seconds passed.
    template <class Fn, class Go>
    bool drainUntil(int count, Fn&& fn, Go&& go) {
        for (int round = 0; handled < count && round < 50; ++round) {
            pollfd fd{ConnectionNumber(d), POLLIN, 0};
            if (XQLength(d) == 0) poll(&fd, 1, 100);
            drainEvents(d, fn, go);
        }
        return handled == count;
    }
};

TEST_F(DesktopEventDrain, EveryEventIsHandedOnceAndOnesAHandlersRoundTripBroughtInAreNotLeftBehind) {
    auto count = [this](XEvent& e) {
        if (e.type == PropertyNotify && e.xproperty.atom == atom) ++handled;
    };
    change(1);
    change(2);
    change(3);
    ASSERT_TRUE(drainUntil(3, count, [] { return true; })) << handled;

    // The first event's handler has the other application change the property twice more,
    // then asks the server something: both changes arrive ahead of the reply.
    bool asked = false;
    auto ask = [&](XEvent& e) {
        count(e);
        if (std::exchange(asked, true)) return;
        change(5);
        change(6);
        Window focus;
        int revert;
        XGetInputFocus(d, &focus, &revert);
    };
    change(4);
    ASSERT_TRUE(drainUntil(6, ask, [] { return true; })) << handled;
    EXPECT_EQ(XQLength(d), 0);
}

TEST_F(DesktopEventDrain, AStopKeepsTheRestForTheNextDrain) {
    bool stop = false;
    auto once = [&](XEvent& e) {
        if (e.type != PropertyNotify || e.xproperty.atom != atom) return;
        ++handled;
        stop = true;
    };
    for (long v = 1; v <= 3; ++v) change(v);
    ASSERT_TRUE(drainUntil(1, once, [&] { return !stop; }));
    stop = false;
    auto count = [this](XEvent& e) {
        if (e.type == PropertyNotify && e.xproperty.atom == atom) ++handled;
    };
    EXPECT_TRUE(drainUntil(3, count, [] { return true; })) << handled;
}

}  // namespace
}  // namespace murmelo::linuxdesktop

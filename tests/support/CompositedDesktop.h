#pragma once
// A test on the test desktop's X server with a connection of its own, which may start the
// compositing manager: the session starts without one, and one started ends with the test.
// Include it after Qt and gtest, as the X headers define names they use.
#include "DesktopHarness.h"

#include <QProcess>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace murmelo::test {

class CompositedDesktopTest : public ::testing::Test {
protected:
    // A fixture that adds its own set-up calls this first and stops when it skipped or failed.
    void SetUp() override {
        if (!DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        ASSERT_FALSE(compositorRuns(d)) << "the session was started without a compositor";
    }
    void TearDown() override {
        if (compositor.state() != QProcess::NotRunning) {
            compositor.terminate();
            compositor.waitForFinished(10000);
        }
        if (d) XCloseDisplay(d);
    }
    bool setUpStopped() const { return IsSkipped() || HasFatalFailure(); }

    // A compositing manager owns the screen's _NET_WM_CM_S0 selection.
    static bool compositorRuns(Display* d) {
        return XGetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False)) != 0;
    }
    void startCompositor() {
        compositor.start(QStringLiteral("xcompmgr"), {});
        ASSERT_TRUE(compositor.waitForStarted(10000));
        ASSERT_TRUE(waitUntil([&] { return compositorRuns(d); }, 10));
    }

    Display* d = nullptr;
    QProcess compositor;
};

}  // namespace murmelo::test

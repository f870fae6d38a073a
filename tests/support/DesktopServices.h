#pragma once
// The test desktop's target window, window system and accessibility bus, the last two installed
// as the program's services for one test. Off the test desktop the test is skipped.
#include "DesktopHarness.h"
#include "linux/AtspiAccessibility.h"
#include "linux/X11Workspace.h"
#include "platform/Service.h"

#include <gtest/gtest.h>
#include <memory>

namespace murmelo::test {

struct DesktopServicesTest : ::testing::Test {
    DesktopTarget target;
    std::unique_ptr<linuxdesktop::X11Workspace> workspace;
    std::unique_ptr<linuxdesktop::AtspiAccessibility> ax;

    // A fixture that adds its own set-up calls this first and stops when it skipped or failed.
    void SetUp() override {
        if (!DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
        workspace = std::make_unique<linuxdesktop::X11Workspace>();
        ax = std::make_unique<linuxdesktop::AtspiAccessibility>();
        ASSERT_TRUE(workspace->isConnected());
        ASSERT_TRUE(ax->isConnected());
        workspaceScope_ = std::make_unique<ScopedService<Workspace>>(*workspace);
        axScope_ = std::make_unique<ScopedService<Accessibility>>(*ax);
    }
    void TearDown() override {
        axScope_.reset();
        workspaceScope_.reset();
    }
    bool setUpStopped() const { return IsSkipped() || HasFatalFailure(); }

    // The window system shows the process in front before the wait runs out.
    bool frontIs(qint64 pid) {
        return waitUntil([&] {
            const auto front = workspace->frontmostApplication();
            return front && front->pid == pid;
        });
    }

private:
    std::unique_ptr<ScopedService<Workspace>> workspaceScope_;
    std::unique_ptr<ScopedService<Accessibility>> axScope_;
};

}  // namespace murmelo::test

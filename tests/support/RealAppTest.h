#pragma once
// What every real-application test needs: the program, the application and a person's keyboard,
// skipped off a test desktop with an application; a failed test keeps the program's home and
// names its log, and the keyboard's group is set back for the next test.
#include "DesktopHarness.h"
#include "PersonKeyboard.h"
#include "RealApp.h"

#include <QStringList>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>

namespace murmelo::test {

struct RealAppTest : ::testing::Test {
    DesktopProgram program;
    std::unique_ptr<RealApp> app;
    std::unique_ptr<PersonKeyboard> person;
    QStringList failures;

    void SetUp() override {
        if (!RealApp::available()) GTEST_SKIP() << "needs a test desktop with an application (scripts/desktop-session --app)";
        app = std::make_unique<RealApp>();
        person = std::make_unique<PersonKeyboard>();
        ASSERT_TRUE(person->isOpen());
    }
    void TearDown() override {
        if (person && person->isOpen()) person->lockGroup(0);
        if (HasFailure()) {
            program.keepHome();
            std::fprintf(stderr, "the program's log: %s\n", qPrintable(program.logPath()));
        }
    }
};

}  // namespace murmelo::test

#include "linux/GlxGraphicsDriver.h"

#include "ScopedEnv.h"
#include "platform/Service.h"
#include "sim/ManualMainQueue.h"

#include <gtest/gtest.h>

using namespace murmelo;
using namespace murmelo::linuxdesktop;

namespace {

struct DriverAnswers : ::testing::Test {
    sim::ManualClock clock;
    sim::ManualMainQueue queue{clock};
    ScopedService<MainQueue> queueInstalled{static_cast<MainQueue&>(queue)};
    QStringList answers;
    std::function<void(const QString&)> answer(const QString& who) {
        return [this, who](const QString& text) { answers << who + ": " + text; };
    }
};

}  // namespace

// Without an X server nothing loads, and the answers still come, in the order they were asked
// for, only from the main queue.
TEST_F(DriverAnswers, EveryAnswerComesThroughTheMainQueueAndOneLoadingServesThemAll) {
    test::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    const QString why = "драйвер OpenGL заранее не загружен: нет соединения с X-сервером";
    GlxGraphicsDriver driver;
    driver.loadAhead(answer("first"));
    driver.loadAhead(answer("second"));
    EXPECT_TRUE(answers.isEmpty());
    driver.join();
    EXPECT_TRUE(answers.isEmpty()) << "never answered from the loading thread";
    queue.runPending();
    EXPECT_EQ(answers, (QStringList{"first: " + why, "second: " + why}));
    driver.loadAhead(answer("later"));
    EXPECT_EQ(answers.size(), 2) << "answered from the main queue even when loaded";
    queue.runPending();
    EXPECT_EQ(answers.last(), "later: " + why);
}

TEST(DesktopGraphicsDriver, LoadsTheDriverAndHoldsItsLibraries) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
    const QString first = GlxGraphicsDriver::load();
    EXPECT_TRUE(first.startsWith("драйвер OpenGL (GLX 1.")) << first.toStdString();
    // Held, the libraries are not loaded again by the next connection.
    EXPECT_TRUE(GlxGraphicsDriver::load().endsWith("библиотек: 0")) << first.toStdString();
}

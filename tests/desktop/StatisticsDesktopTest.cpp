// The settings window's statistics page on the test desktop's X server: the window is mapped,
// and what the server holds is the page as drawn. With MURMELO_SCREENSHOT_DIR set the window's
// picture is saved there as statistics-page.png, for a person to look at.
#include "DesktopHarness.h"
#include "TestEnvironment.h"

#include "layout/LayoutSwitcherTestSupport.h"
#include "settings/window/PrefsWindow.h"
#include "settings/stats/StatsPrefsView.h"
#include "stats/MonthlyStats.h"
#include "stats/MonthlyStatsStore.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>

using namespace murmelo;

TEST(DesktopStatistics, ThePageIsDrawnIntoTheSettingsWindowOnTheServer) {
    if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
    test::TestEnvironment env;
    env.clock().setNow(QDateTime(QDate(2025, 3, 31), QTime(12, 0)));
    MonthlyStats::resetForTesting();
    MonthlyStats::store().activate(QDateTime(QDate(2025, 1, 15), QTime(12, 0)));
    MonthlyStats::noteDictation(QStringLiteral("привет мир"), 2.0, 1.5);
    test::PartSlots steps;
    test::SlotParts parts{steps};
    LayoutSwitcher engine{parts};
    LayoutSwitcher::install(&engine);
    {
        LivePrefsOwners owners;
        PrefsWindow prefs{owners};
        prefs.showStatistics();
        ASSERT_TRUE(prefs.window());
        QWidget* window = prefs.window();
        auto* page = window->findChild<StatsPrefsView*>();
        ASSERT_TRUE(page);
        ASSERT_TRUE(test::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 30));
        env.runPending();
        EXPECT_EQ(page->title()->text(), QStringLiteral("Итоги за март 2025"));
        EXPECT_TRUE(page->backArrow()->isEnabled());
        EXPECT_FALSE(page->forwardArrow()->isEnabled());

        // The share button's accent surface, read back from the server once it has the paint.
        const QPoint share = page->shareButton()->mapTo(window, QPoint(4, page->shareButton()->height() / 2));
        const QColor accent = Water{false, true}.acc();
        QPixmap shot;
        QColor got;
        const bool drawn = test::waitUntil(
            [&] {
                shot = window->screen()->grabWindow(window->winId());
                if (shot.isNull()) return false;
                const QImage image = shot.toImage();
                got = image.pixelColor(share * image.devicePixelRatio());
                return std::abs(got.red() - accent.red()) + std::abs(got.green() - accent.green()) +
                           std::abs(got.blue() - accent.blue()) <=
                       12;
            },
            10);
        EXPECT_TRUE(drawn) << got.name().toStdString();
        if (const QString dir = qEnvironmentVariable("MURMELO_SCREENSHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(dir).filePath(QStringLiteral("statistics-page.png")));
        window->hide();
    }
    LayoutSwitcher::install(nullptr);
    MonthlyStats::resetForTesting();
}

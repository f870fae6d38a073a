#include "settings/stats/StatsMethodSheet.h"

#include "TestEnvironment.h"
#include "stats/MonthlyStats.h"
#include "stats/MonthlyStatsStore.h"
#include "ui/AlertPresenter.h"
#include "ui/AlertsTestSupport.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace murmelo {
namespace {

using test::AnsweringAlerts;

class StatsMethodSheetTest : public ::testing::Test {
protected:
    StatsMethodSheetTest() {
        MonthlyStats::resetForTesting();
        env.clock().setNow(QDateTime(QDate(2025, 7, 10), QTime(12, 0)));
    }
    ~StatsMethodSheetTest() override {
        env.runPending();
        MonthlyStats::resetForTesting();
    }

    // Statistics tracked since May, with a layout fix in June; the page shows June.
    void recordHistory() {
        MonthlyStats::store().activate(QDateTime(QDate(2025, 5, 3), QTime(9, 0)));
        MonthlyStats::store().noteLayoutCorrection(QDateTime(QDate(2025, 6, 3), QTime(9, 0)));
        st.setStatsMonth(QDateTime(QDate(2025, 6, 15), QTime(8, 0)));
    }
    qint64 layoutFixes(int monthNumber) {
        return MonthlyStats::snapshot(QDateTime(QDate(2025, monthNumber, 1), QTime(12, 0))).record.layoutCorrections;
    }

    test::TestEnvironment env;
    AnsweringAlerts alerts;
    ScopedService<AlertPresenter> alertsScope{alerts};
    PrefsState st;
    int dismissed = 0;
};

TEST_F(StatsMethodSheetTest, TheSheetIs720WideOnTheContentBackgroundWithTheSameCreditTwice) {
    for (const Water w : {Water{false, true}, Water{true, true}}) {
        StatsMethodSheet sheet(st, w, [this] { ++dismissed; });
        EXPECT_EQ(sheet.width(), StatsMethodSheet::sheetWidth);
        EXPECT_EQ(sheet.background(), w.prefsContentBody().first());
        const QImage image = sheet.grab().toImage();
        EXPECT_EQ(image.width(), 720);
        const QColor edge = image.pixelColor(3, image.height() / 2), want = sheet.background();
        EXPECT_NEAR(edge.red(), want.red(), 2);
        EXPECT_NEAR(edge.green(), want.green(), 2);
        EXPECT_NEAR(edge.blue(), want.blue(), 2);
        // Every wrapped text has room: the privacy card ends inside the sheet.
        EXPECT_LE(sheet.privacy()->geometry().bottom(), sheet.height() - 20);
        EXPECT_EQ(sheet.formula()->steps().size(), 3);
        ASSERT_EQ(sheet.additiveItems().size(), 2);
        for (const auto* item : sheet.additiveItems()) EXPECT_EQ(item->credit(), QStringLiteral("3 сек"));
    }
}

TEST_F(StatsMethodSheetTest, TheCloseButtonDismissesTheSheetAndWritesNothing) {
    StatsMethodSheet sheet(st, Water{false, true}, [this] { ++dismissed; });
    const qint64 revision = st.statsRevision();
    sheet.closeButton()->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(st.statsRevision(), revision);
}

TEST_F(StatsMethodSheetTest, OnlyTheFirstAnswerDeletesAndNothingToDeleteAsksNothing) {
    const struct {
        const char* name;
        bool history;
        int answer;
        int questions;
        bool deleted;
    } cases[] = {
        {"confirmed", true, 0, 1, true},
        {"cancelled", true, 1, 1, false},
        {"closed another way", true, 2, 1, false},
        {"nothing stored", false, 0, 0, false},
    };
    for (const auto& c : cases) {
        MonthlyStats::resetForTesting();
        QFile::remove(MonthlyStats::storageURL());
        alerts.shown.clear();
        alerts.answer = c.answer;
        dismissed = 0;
        st.setStatsMonth(QDateTime(QDate(2025, 6, 15), QTime(8, 0)));
        if (c.history) recordHistory();
        MonthlyStats::store().flushNow();
        const QDateTime shownBefore = st.statsMonth();
        const qint64 revisionBefore = st.statsRevision();
        StatsMethodPrivacy card(st, Water{false, true}, [this] { ++dismissed; });

        card.deleteButton()->click();

        ASSERT_EQ(alerts.shown.size(), c.questions) << c.name;
        if (c.questions) {
            const AlertModel& asked = alerts.shown.first();
            EXPECT_EQ(asked.title, QStringLiteral("Удалить статистику?"));
            EXPECT_EQ(asked.informative, QStringLiteral("Все месячные числа будут удалены с этого компьютера. "
                                                        "Отменить это действие нельзя."));
            EXPECT_EQ(asked.buttons, (QStringList{QStringLiteral("Удалить"), QStringLiteral("Отмена")}));
        }
        EXPECT_EQ(dismissed, c.deleted ? 1 : 0) << c.name;
        EXPECT_EQ(st.statsRevision(), revisionBefore + (c.deleted ? 1 : 0)) << c.name;
        EXPECT_EQ(st.statsMonth(), c.deleted ? env.clock().now() : shownBefore) << c.name;
        EXPECT_EQ(layoutFixes(6), c.history && !c.deleted ? 1 : 0) << c.name;
        EXPECT_EQ(MonthlyStats::store().firstTrackedMonth(),
                  c.deleted ? std::optional<QString>("2025-07")
                            : c.history ? std::optional<QString>("2025-05") : std::nullopt)
            << c.name;
    }
}

TEST_F(StatsMethodSheetTest, TheSwitchStopsAndResumesCountingAndKeepsTheHistory) {
    recordHistory();
    StatsMethodPrivacy card(st, Water{false, true}, [this] { ++dismissed; });
    EXPECT_TRUE(StatsMethodPrivacy::collecting());  // nothing stored means on
    const qint64 revision = st.statsRevision();

    card.collectSwitch()->click();
    EXPECT_FALSE(StatsMethodPrivacy::collecting());
    EXPECT_EQ(env.defaults().realBool(QString::fromLatin1(MonthlyStats::enabledKey)), std::optional<bool>(false));
    EXPECT_EQ(st.statsRevision(), revision + 1);
    MonthlyStats::noteLayoutCorrection();
    EXPECT_EQ(layoutFixes(7), 0);

    card.collectSwitch()->click();
    EXPECT_TRUE(StatsMethodPrivacy::collecting());
    EXPECT_EQ(st.statsRevision(), revision + 2);
    MonthlyStats::noteLayoutCorrection();
    EXPECT_EQ(layoutFixes(7), 1);
    // Off and on again within the month: the months recorded and the first one stay.
    EXPECT_EQ(layoutFixes(6), 1);
    EXPECT_EQ(MonthlyStats::store().firstTrackedMonth(), std::optional<QString>("2025-05"));
    EXPECT_EQ(dismissed, 0);
}

TEST_F(StatsMethodSheetTest, DeletingWithCollectionOffRestartsTheHistoryAndTheSwitchStaysOff) {
    recordHistory();
    StatsMethodPrivacy card(st, Water{false, true}, [this] { ++dismissed; });
    card.setCollecting(false);
    card.confirmDelete();
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(StatsMethodPrivacy::collecting());
    EXPECT_EQ(MonthlyStats::store().firstTrackedMonth(), std::optional<QString>("2025-07"));
    MonthlyStats::noteLayoutCorrection();
    EXPECT_EQ(layoutFixes(7), 0);
}

}  // namespace
}  // namespace murmelo

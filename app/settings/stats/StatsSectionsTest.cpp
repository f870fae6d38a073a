#include "settings/stats/StatsSections.h"

#include "TestEnvironment.h"
#include "base/AppLanguage.h"
#include "base/Localization.h"
#include "stats/StatsFormat.h"
#include "settings/stats/StatsTestSupport.h"

#include <gtest/gtest.h>
#include <QImage>
#include <cmath>
#include <limits>

namespace murmelo {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
using test::nan;
using test::month;
using test::near;

MonthlyStatsSnapshot januarySnapshot(MonthlyStatsMonth record) {
    MonthlyStatsSnapshot s;
    s.month = QDateTime(QDate(2025, 1, 1), QTime(0, 0));
    s.record = record;
    s.trackedMonths = {{s.month, record}};
    return s;
}

QStringList ids(const std::vector<StatsSupportItem>& items) {
    QStringList out;
    for (const auto& i : items) out << i.id;
    return out;
}

class StatsSectionsTest : public ::testing::Test {
protected:
    test::TestEnvironment env;
};

TEST_F(StatsSectionsTest, MonthValuesBecomeTheTextsOfThePage) {
    const struct {
        const char* language;
        std::optional<double> multiplier;
        const char* shown;
        bool times;
    } multipliers[] = {
        {"ru", 3.04, "3,0", true},  {"en", 3.04, "3.0", true}, {"system", 3.04, "3.0", true},
        {"ru", 2.46, "2,5", true},  {"ru", std::nullopt, "—", false}, {"en", nan, "—", false},
    };
    for (const auto& c : multipliers) {
        AppLanguage::select(QString::fromLatin1(c.language));
        EXPECT_EQ(StatsSections::speedMultiplier(c.multiplier), QString::fromUtf8(c.shown)) << c.language;
        EXPECT_EQ(StatsSections::showsTimesSign(c.multiplier), c.times);
    }
    // Back to the Russian texts for the rest.
    AppLanguage::select(QStringLiteral("ru"));
    Localization::resetForTesting(QStringList{QStringLiteral("ru")});

    EXPECT_EQ(StatsSections::typingNote(215), QStringLiteral("Печать — 215 зн/мин"));
    EXPECT_EQ(StatsSections::typingNote(std::nullopt), QStringLiteral("Ещё измеряем"));

    const struct { std::optional<double> share; const char* shown; } shares[] = {
        {0.375, "38 %"}, {0.004, "0 %"}, {0.005, "1 %"}, {1.0, "100 %"}, {std::nullopt, "Ещё измеряем"},
        {nan, "Ещё измеряем"},
    };
    for (const auto& c : shares)
        EXPECT_EQ(StatsSections::voiceShareValue(c.share), QString::fromUtf8(c.shown)) << c.share.value_or(-1);

    const struct { std::optional<double> seconds; std::optional<QString> value; } forecasts[] = {
        {29.9, std::nullopt}, {30, QStringLiteral("примерно 1 мин")}, {5400, QStringLiteral("примерно 1 ч 30 мин")},
        {inf, std::nullopt},  {nan, std::nullopt},                    {std::nullopt, std::nullopt},
    };
    for (const auto& c : forecasts)
        EXPECT_EQ(StatsSections::potentialSentence(c.seconds), c.value) << c.seconds.value_or(-1);
}

TEST_F(StatsSectionsTest, HeroRowsAndSupportItemsShowOnlyWhatHappened) {
    MonthlyStatsMonth meetings = month(0, 4);
    meetings.meetingSeconds = 5400;
    meetings.quickReplies = 3;
    MonthlyStatsMonth overflowing = month(0);
    overflowing.quickActions = std::numeric_limits<qint64>::max();
    overflowing.quickReplies = 1;
    const struct {
        const char* name;
        MonthlyStatsMonth record;
        QStringList rows;
        QStringList items;
    } cases[] = {
        {"empty month", MonthlyStatsMonth{}, {"Голосовой ввод"}, {}},
        {"layout without corrections", month(60, 0, 2), {"Голосовой ввод", "Помощь с раскладкой"}, {"layout"}},
        {"everything", month(60, 1, 1), {"Голосовой ввод", "Правки текста", "Помощь с раскладкой"},
         {"corrections", "layout"}},
        {"corrections, meetings and replies", meetings, {"Голосовой ввод", "Правки текста"},
         {"corrections", "meetings", "texts"}},
        {"a texts sum past the range", overflowing, {"Голосовой ввод"}, {}},
    };
    for (const auto& c : cases) {
        QStringList rows;
        for (const auto& r : StatsSections::heroRows(c.record)) rows << r.label;
        EXPECT_EQ(rows, c.rows) << c.name;
        EXPECT_EQ(ids(StatsSections::supportItems(c.record)), c.items) << c.name;
    }
    // An empty month's voice saving is 0 minutes, not "still measuring".
    EXPECT_EQ(StatsSections::heroRows(month(0)).front().seconds, std::optional<double>(0));

    const auto items = StatsSections::supportItems(meetings);
    EXPECT_EQ(items[0].verb, QStringLiteral("внесла за вас"));
    EXPECT_EQ(std::get<qint64>(items[0].value), 4);
    EXPECT_EQ(items[0].result, QStringLiteral("правки в текст"));  // 4: the form of a few
    EXPECT_EQ(std::get<double>(items[1].value), 5400);  // a duration, not a count
    EXPECT_EQ(std::get<qint64>(items[2].value), 3);
    EXPECT_EQ(StatsSections::supportHeading(QDateTime(QDate(2025, 1, 1), QTime(0, 0))),
              QStringLiteral("А ещё за январь Ondrix"));
}

TEST_F(StatsSectionsTest, TheTrendRunsFromTheFirstTrackedMonthToTheShownOne) {
    MonthlyStatsSnapshot s;
    const QDateTime jan(QDate(2025, 1, 1), QTime(0, 0)), feb(QDate(2025, 2, 1), QTime(0, 0)),
        mar(QDate(2025, 3, 1), QTime(0, 0));
    MonthlyStatsMonth unmeasured;
    s.trackedMonths = {{jan, month(600)}, {feb, unmeasured}, {mar, month(1200)}};
    s.month = feb;
    const auto series = StatsSections::trendSeries(s);
    EXPECT_EQ(series.labels, (QStringList{StatsFormat::monthShort(jan), StatsFormat::monthShort(feb)}));
    EXPECT_EQ(series.savedSeconds, (std::vector<std::optional<double>>{600, unmeasured.savedSeconds()}));
    EXPECT_EQ(series.voiceSharePercent.size(), 2u);
    s.month = mar;
    EXPECT_EQ(StatsSections::trendSeries(s).labels.size(), 3);
}

TEST_F(StatsSectionsTest, TheHeroDrawsTheRingInTheVoiceColourOnACardWithClearCorners) {
    StatsHeroCard hero(januarySnapshot(month(600, 0, 3)), Water{false, true});
    hero.resize(720, hero.sizeHint().height());
    const QImage image = hero.grab().toImage();
    EXPECT_GE(image.height(), 232);
    EXPECT_EQ(hero.rows().size(), 2u);
    // The ring's square sits 11 from the leading edge and is centred in the card; its track
    // at 3 o'clock is voice (almost all of the saving).
    const QRectF sq = hero.ring()->square().translated(hero.ring()->pos());
    EXPECT_NEAR(sq.left(), 11, 1);
    EXPECT_NEAR(sq.center().y(), image.height() / 2.0, 1);
    const QColor atThree = image.pixelColor(QPointF(sq.right(), sq.center().y()).toPoint());
    EXPECT_TRUE(near(atThree, StatsPalette::voice(), 8)) << atThree.name().toStdString();
    // Rounded corners: the card leaves its very corner (nearly) clear, its middle is filled.
    EXPECT_LT(image.pixelColor(0, 0).alpha(), 16);
    EXPECT_GT(image.pixelColor(image.width() - 40, 6).alpha(), 60);
}

TEST_F(StatsSectionsTest, TheVoiceStoryTellsWordsProofAndPace) {
    MonthlyStatsMonth record = month(600);
    record.dictatedWords = 1234;
    record.dictatedCharacters = 5678;
    record.dictations = 9;
    StatsValueStoryCard story(januarySnapshot(record), Water{false, true});
    story.resize(720, story.sizeHint().height());
    const QImage image = story.grab().toImage();
    EXPECT_GE(image.height(), 165);
    EXPECT_EQ(story.pace()->width(), StatsValueStoryCard::paceWidth);
    EXPECT_EQ(story.pace()->geometry().right(), story.width() - 1);
    const QStringList texts = story.texts();
    EXPECT_TRUE(texts.contains(QStringLiteral("ВАШ ТЕМП")));
    EXPECT_TRUE(texts.contains(QStringLiteral("слова")));
    EXPECT_TRUE(texts.contains(StatsSections::proofLine(record)));
    EXPECT_TRUE(texts.contains(QStringLiteral("—")));   // no multiplier measured yet
    EXPECT_FALSE(texts.contains(QStringLiteral("×")));  // and so no sign
    EXPECT_LT(image.pixelColor(0, 0).alpha(), 16);
}

TEST_F(StatsSectionsTest, SupportTilesAreDividedByHairlinesAndTheTrendEndsWithTheForecastWhenThereIsOne) {
    MonthlyStatsMonth record = month(0, 2);
    record.meetingSeconds = 600;
    record.quickActions = 1;
    {
        StatsSupportCard support(januarySnapshot(record), Water{false, true});
        support.resize(720, support.sizeHint().height());
        const QImage image = support.grab().toImage();
        EXPECT_EQ(image.width(), 720);
        EXPECT_EQ(support.tiles().size(), 3u);
        EXPECT_EQ(support.dividers(), 2);
        EXPECT_EQ(support.heading(), QStringLiteral("А ещё за январь Ondrix"));
        EXPECT_LT(image.pixelColor(0, 0).alpha(), 16);
    }
    {
        StatsSupportCard one(januarySnapshot(month(0, 0, 1)), Water{false, true});
        EXPECT_EQ(one.tiles().size(), 1u);
        EXPECT_EQ(one.dividers(), 0);
    }
    {
        StatsTrendCard trend(januarySnapshot(record), Water{true, true});
        trend.resize(720, trend.sizeHint().height());
        EXPECT_EQ(trend.grab().toImage().width(), 720);
        EXPECT_GE(trend.saved()->height(), 122);
        EXPECT_EQ(trend.forecast(), QString());  // no dictation: nothing to forecast
    }
}

}  // namespace
}  // namespace murmelo

#include "cleanup/SmartCleanupScenarioCorpus.h"
#include "cleanup/SmartCleanupSelfTestEvaluator.h"
#include "cleanup/SmartCleanupSkillRegistry.h"
#include "cleanup/CleanupTestSupport.h"

#include <gtest/gtest.h>

using namespace murmelo;

namespace {

namespace R = SmartCleanupSkillRegistry;
using Reason = SmartCleanupEvaluationFailure::Reason;

SmartCleanupScenarioCase scenario(const QString& id, const QString& input, const QString& expected,
                                  QList<SmartCleanupSkillID> skills = {},
                                  SmartCleanupScenarioOrigin origin = SmartCleanupScenarioOrigin::builtIn) {
    return {id, input, expected, SmartCleanupMode::clean, origin, skills};
}

using test::LIST_INPUT;
using test::LIST_OUTPUT;

}  // namespace

TEST(SmartCleanupSelfTestEvaluatorTest, AnEmptyListReportsNothingButTheSkillsGiven) {
    const auto report = SmartCleanupSelfTestEvaluator().evaluate({}, R::safeFallback());
    EXPECT_EQ(report, (SmartCleanupEvaluationReport{R::rulePackVersion, 0, 0, 0, 0, 0, {}, {}, R::safeFallback()}));
    EXPECT_TRUE(report.succeeded());
}

TEST(SmartCleanupSelfTestEvaluatorTest, EachScenarioGetsItsFailuresInOrderAndOnlyPassesCover) {
    const QList<SmartCleanupScenarioCase> cases = {
        scenario("list", LIST_INPUT, LIST_OUTPUT, {R::discourseOrdinal()}),
        scenario("empty", "", ""),
        // Canonically equivalent: a composed "й" against "и" with a combining breve.
        scenario("nfc", "Мой край.", QString::fromUtf8("Мои\u0306 край.")),
        scenario("blank", " \n\t ", "something", {R::standaloneNumeric()}, SmartCleanupScenarioOrigin::generated),
        scenario("wrong", "Открой раздел номер один.", "Открой раздел №1.", {R::markerThenNumber()},
                 SmartCleanupScenarioOrigin::confirmedCorrection),
    };
    const auto report = SmartCleanupSelfTestEvaluator().evaluate(cases, R::all());
    EXPECT_EQ(report.failures, (QList<SmartCleanupEvaluationFailure>{
                                   {"blank", Reason::outputMismatch}, {"blank", Reason::emptyOutput},
                                   {"wrong", Reason::outputMismatch}}));
    EXPECT_EQ(report.totalCount, 5);
    EXPECT_EQ(report.passedCount, 3);
    EXPECT_EQ(report.builtInCount, 3);
    EXPECT_EQ(report.generatedCount, 1);
    EXPECT_EQ(report.confirmedCount, 1);
    EXPECT_EQ(report.coveredSkills, QSet{R::discourseOrdinal()});
    EXPECT_EQ(report.activeSkills, R::all());
}

// A list as long as the launch's is judged on several threads: the report still reads as
// one pass over the list in its order.
TEST(SmartCleanupSelfTestEvaluatorTest, ALongListIsReportedInItsOwnOrder) {
    QList<SmartCleanupScenarioCase> cases;
    QList<SmartCleanupEvaluationFailure> expected;
    const int rounds = 60;
    for (int i = 0; i < rounds; ++i) {
        const QString n = QString::number(i);
        cases << scenario("list" + n, LIST_INPUT, LIST_OUTPUT, {R::discourseOrdinal()})
              << scenario("blank" + n, " \n\t ", "something", {R::standaloneNumeric()}, SmartCleanupScenarioOrigin::generated)
              << scenario("empty" + n, "", "")
              << scenario("wrong" + n, "Открой раздел номер один.", "Открой раздел №1.", {R::markerThenNumber()},
                          SmartCleanupScenarioOrigin::confirmedCorrection);
        expected << SmartCleanupEvaluationFailure{"blank" + n, Reason::outputMismatch}
                 << SmartCleanupEvaluationFailure{"blank" + n, Reason::emptyOutput}
                 << SmartCleanupEvaluationFailure{"wrong" + n, Reason::outputMismatch};
    }
    const auto report = SmartCleanupSelfTestEvaluator().evaluate(cases, R::all());
    EXPECT_EQ(report.failures, expected);
    EXPECT_EQ(report.totalCount, 4 * rounds);
    EXPECT_EQ(report.passedCount, 2 * rounds);
    EXPECT_EQ(report.builtInCount, 2 * rounds);
    EXPECT_EQ(report.generatedCount, rounds);
    EXPECT_EQ(report.confirmedCount, rounds);
    EXPECT_EQ(report.coveredSkills, QSet{R::discourseOrdinal()});
}

TEST(SmartCleanupSelfTestEvaluatorTest, ASkillTheEngineIsNotGivenFailsItsScenarios) {
    const auto report =
        SmartCleanupSelfTestEvaluator().evaluate({scenario("list", LIST_INPUT, LIST_OUTPUT, {R::discourseOrdinal()})},
                                                 R::safeFallback());
    EXPECT_EQ(report.failures, (QList<SmartCleanupEvaluationFailure>{{"list", Reason::outputMismatch}}));
    EXPECT_TRUE(report.coveredSkills.isEmpty());
}

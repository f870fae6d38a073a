#include "cleanup/SmartCleanupSelfTestEvaluator.h"

#include "cleanup/SmartCleanupEngine.h"
#include "cleanup/SmartCleanupProfileRegistry.h"
#include "cleanup/SmartCleanupSkillRegistry.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace murmelo {
namespace {

using Reason = SmartCleanupEvaluationFailure::Reason;

QList<Reason> judge(const SmartCleanupEngine& engine, const SmartCleanupScenarioCase& scenario) {
    QList<Reason> reasons;
    const QString output = engine.process(scenario.input, scenario.mode).text;
    if (!sameCleanupText(output, scenario.expected)) reasons << Reason::outputMismatch;
    const QString literal = engine.process(scenario.input, SmartCleanupMode::literal).text;
    if (!sameCleanupText(literal, scenario.input)) reasons << Reason::literalMutation;
    if (!scenario.input.isEmpty() && output.isEmpty()) reasons << Reason::emptyOutput;
    const QString again = engine.process(output, scenario.mode).text;
    if (!sameCleanupText(again, output)) reasons << Reason::nonIdempotent;
    return reasons;
}

// The launch judges some three hundred scenarios on the main thread before the event tap
// comes up. A verdict depends on its scenario alone (the engine is a pure function of text
// and skills, its compiled rules shared), so a long list is judged on a few threads.
std::vector<QList<Reason>> judgeAll(const SmartCleanupEngine& engine, const QList<SmartCleanupScenarioCase>& scenarios) {
    constexpr qsizetype perThread = 48;
    const qsizetype count = scenarios.size();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const auto threads = std::min<qsizetype>({4, qsizetype(cores), (count + perThread - 1) / perThread});
    std::vector<QList<Reason>> verdicts(static_cast<size_t>(count));
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        for (qsizetype i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            verdicts[size_t(i)] = judge(engine, scenarios[i]);
    };
    std::vector<std::thread> helpers;
    for (qsizetype t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();
    return verdicts;
}

}  // namespace

SmartCleanupEvaluationReport SmartCleanupSelfTestEvaluator::evaluate(const QList<SmartCleanupScenarioCase>& scenarios,
                                                                    const QSet<SmartCleanupSkillID>& enabledSkills) const {
    SmartCleanupEvaluationReport report;
    report.rulePackVersion = SmartCleanupSkillRegistry::rulePackVersion;
    report.activeSkills = enabledSkills;
    return evaluate(scenarios, std::move(report));
}

SmartCleanupEvaluationReport SmartCleanupSelfTestEvaluator::evaluate(const QList<SmartCleanupScenarioCase>& scenarios,
                                                                    SmartCleanupEvaluationReport report) const {
    // No language guess here: every profile, as the dictation would get without a language.
    const SmartCleanupEngine engine(SmartCleanupProfileRegistry::defaultProfiles(), report.activeSkills);
    const std::vector<QList<Reason>> verdicts = judgeAll(engine, scenarios);

    for (qsizetype i = 0; i < scenarios.size(); ++i) {
        const SmartCleanupScenarioCase& scenario = scenarios[i];
        ++report.totalCount;
        switch (scenario.origin) {
        case SmartCleanupScenarioOrigin::builtIn: ++report.builtInCount; break;
        case SmartCleanupScenarioOrigin::generated: ++report.generatedCount; break;
        case SmartCleanupScenarioOrigin::confirmedCorrection: ++report.confirmedCount; break;
        }
        const QList<Reason>& reasons = verdicts[size_t(i)];
        if (reasons.isEmpty()) {
            ++report.passedCount;
            for (const SmartCleanupSkillID& skill : scenario.requiredSkills) report.coveredSkills.insert(skill);
        }
        for (Reason reason : reasons) report.failures << SmartCleanupEvaluationFailure{scenario.id, reason};
    }
    return report;
}

}  // namespace murmelo

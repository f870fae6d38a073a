#include "onboarding/OnboardingContract.h"
#include "onboarding/OnboardingState.h"

#include "base/Defaults.h"

#include <gtest/gtest.h>

namespace murmelo {
namespace {

using D = OnboardingLaunchDecision;

TEST(OnboardingContractTest, LaunchDecisionFollowsCompletionMarkersAndPermissions) {
    struct Case {
        bool completed, started, shown, legacy, granted;
        D decision;
    };
    const Case cases[] = {
        {false, false, false, false, false, D::full},           // clean installation
        {false, true, true, true, true, D::full},               // never finished, whatever else holds
        {false, false, false, true, true, D::full},             // older preferences still see the flow
        {true, false, false, false, true, D::full},             // a completed flag alone counts as never onboarded
        {true, true, true, false, true, D::none},
        {true, true, false, false, true, D::none},
        {true, false, true, true, true, D::none},
        {true, true, true, false, false, D::permissionsOnly},   // a permission was taken back
        {true, false, true, false, false, D::permissionsOnly},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnboardingContract::launchDecision(c.completed, c.started, c.legacy, c.granted, c.shown), c.decision)
            << c.completed << c.started << c.shown << c.legacy << c.granted;
    }
    EXPECT_EQ(toString(D::permissionsOnly), QStringLiteral("permissionsOnly"));
    EXPECT_TRUE(OnboardingContract::needsInitialSettings(false, false));
    EXPECT_FALSE(OnboardingContract::needsInitialSettings(true, false));
    EXPECT_FALSE(OnboardingContract::needsInitialSettings(false, true));
    EXPECT_EQ(OnboardingContract::legacyPreferenceKeys().size(), 10);
    EXPECT_TRUE(OnboardingContract::legacyPreferenceKeys().contains(QStringLiteral("keychain.accessRepaired.v1")));
}

TEST(OnboardingContractTest, PresenceDefaultsReplaceAnythingButTheExactRawTexts) {
    struct Case {
        std::optional<QVariant> orb, presence;
        QString orbAfter, presenceAfter;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "light", "drop"},
        {QVariant(QStringLiteral("water")), QVariant(QStringLiteral("barIcon")), "water", "barIcon"},
        {QVariant(QStringLiteral("light")), QVariant(QStringLiteral("dropBottomRight")), "light", "dropBottomRight"},
        {QVariant(QStringLiteral("Water")), QVariant(QStringLiteral("Drop")), "light", "drop"},
        {QVariant(QStringLiteral("Light")), QVariant(QStringLiteral("")), "light", "drop"},
        {QVariant(qlonglong(1)), QVariant(qlonglong(0)), "light", "drop"},
        {QVariant(true), QVariant(QStringList{QStringLiteral("drop")}), "light", "drop"},
    };
    for (const Case& c : cases) {
        Defaults defaults;
        if (c.orb) defaults.set(QStringLiteral("orbStyle"), *c.orb);
        if (c.presence) defaults.set(QStringLiteral("presenceStyle"), *c.presence);
        QStringList written;
        QObject::connect(&defaults, &Defaults::changed, [&](const QString& key) { written << key; });
        OnboardingContract::applyPresenceDefaults(defaults);
        const auto orb = defaults.object(QStringLiteral("orbStyle"));
        const auto presence = defaults.object(QStringLiteral("presenceStyle"));
        ASSERT_TRUE(orb && presence);
        EXPECT_EQ(orb->typeId(), QMetaType::QString);
        EXPECT_EQ(orb->toString(), c.orbAfter) << c.orbAfter.toStdString();
        EXPECT_EQ(presence->typeId(), QMetaType::QString);
        EXPECT_EQ(presence->toString(), c.presenceAfter);
        // Valid values are left as they are; the design is repaired before the placement.
        QStringList expected;
        if (!c.orb || *c.orb != QVariant(c.orbAfter)) expected << QStringLiteral("orbStyle");
        if (!c.presence || *c.presence != QVariant(c.presenceAfter)) expected << QStringLiteral("presenceStyle");
        EXPECT_EQ(written, expected) << c.orbAfter.toStdString() << c.presenceAfter.toStdString();
    }
}

TEST(OnboardingContractTest, StepsRawValuesAndCoreIndex) {
    struct Case {
        qint64 raw;
        std::optional<OnboardingStep> step;
        std::optional<int> core;
    };
    const Case cases[] = {
        {-1, std::nullopt, std::nullopt},
        {0, OnboardingStep::voice, 0},
        {3, OnboardingStep::permissions, 3},
        {4, OnboardingStep::ready, 4},
        {5, OnboardingStep::layout, std::nullopt},
        {6, OnboardingStep::polish, std::nullopt},
        {7, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnboardingSteps::fromRaw(c.raw), c.step) << c.raw;
        if (c.step) {
            EXPECT_EQ(OnboardingSteps::coreIndex(*c.step), c.core) << c.raw;
        }
    }
    int raw = 0;
    for (OnboardingStep step : OnboardingSteps::allCases) EXPECT_EQ(static_cast<int>(step), raw++);
}

}  // namespace
}  // namespace murmelo

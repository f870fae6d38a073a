#include "onboarding/OnboardingMagicExperiment.h"

#include "base/Defaults.h"
#include "TestEnvironment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace murmelo {
namespace {

using E = OnboardingMagicExperiment;

// An in-memory store, a clock the test moves and the bucket the test draws.
class OnboardingMagicExperimentTest : public ::testing::Test {
protected:
    QJsonObject stored() const {
        const auto v = defaults.object(E::recordKey);
        return v ? QJsonDocument::fromJson(v->toString().toUtf8()).object() : QJsonObject{};
    }
    QString storedText() const { return defaults.object(E::recordKey).value_or(QVariant()).toString(); }
    void store(const QString& json) { defaults.set(E::recordKey, json); }
    // A record after enrolment in that arm (a fresh installation with its switch on).
    void enrol(E::Arm arm) {
        switch (arm) {
        case E::Arm::magic: bucket = 12; experiment.prepare(true, true, false, true); break;
        case E::Arm::control: bucket = 77; experiment.prepare(true, true, false, true); break;
        case E::Arm::all: experiment.prepare(true, false, true, true); break;
        case E::Arm::excluded: experiment.prepare(true, false, false, true); break;
        }
        ASSERT_EQ(experiment.record()->arm, arm);
    }

    Defaults defaults;
    double clock = 1765000000.5;
    qint64 bucket = 49;
    E experiment{&defaults, [this] { return clock; }, [this] { return bucket; }};
};

TEST(OnboardingMagicSwitchTest, OnlyATrueBooleanTurnsASwitchOnAndAStoredValueHidesTheBundle) {
    using V = std::optional<QVariant>;
    struct Row { const char* name; V local; V bundle; bool on; };
    const V none;
    for (const Row& r : {Row{"bundle true", none, QVariant(true), true},
                         Row{"bundle false", none, QVariant(false), false},
                         Row{"nothing anywhere", none, none, false},
                         Row{"stored true", QVariant(true), none, true},
                         Row{"stored false hides bundle true", QVariant(false), QVariant(true), false},
                         Row{"stored text hides bundle true", QVariant(QStringLiteral("true")), QVariant(true), false},
                         Row{"stored integer 1", QVariant(qlonglong(1)), QVariant(true), false},
                         Row{"stored real 1", QVariant(1.0), none, false},
                         Row{"bundle number 1", none, QVariant(1.0), false}})
        EXPECT_EQ(E::enabled(r.local, r.bundle), r.on) << r.name;

    struct Bucket { qint64 bucket; E::Arm arm; };
    for (const Bucket& b : {Bucket{-1, E::Arm::excluded}, Bucket{0, E::Arm::magic}, Bucket{49, E::Arm::magic},
                            Bucket{50, E::Arm::control}, Bucket{99, E::Arm::control}, Bucket{100, E::Arm::excluded}})
        EXPECT_EQ(E::arm(b.bucket), b.arm) << b.bucket;
}

TEST(OnboardingMagicSwitchTest, SwitchesReadTheUserDefaultsThenTheShippedResource) {
    test::TestEnvironment env;
    // The resource holds true Booleans, so that a value there could turn a switch on.
    ASSERT_TRUE(E::bundleValue(E::bundleKey));
    ASSERT_TRUE(E::bundleValue(E::allBundleKey));
    EXPECT_EQ(E::bundleValue(E::bundleKey)->typeId(), QMetaType::Bool);
    EXPECT_EQ(E::isEnabled(), E::bundleValue(E::bundleKey)->toBool());
    EXPECT_EQ(E::isAllEnabled(), E::bundleValue(E::allBundleKey)->toBool());

    env.defaults().set(E::enabledKey, true);
    env.defaults().set(E::allEnabledKey, QStringLiteral("true"));
    EXPECT_TRUE(E::isEnabled());
    EXPECT_FALSE(E::isAllEnabled());
    env.defaults().set(E::enabledKey, qlonglong(1));
    env.defaults().set(E::allEnabledKey, true);
    EXPECT_FALSE(E::isEnabled());
    EXPECT_TRUE(E::isAllEnabled());
}

TEST_F(OnboardingMagicExperimentTest, EnrolmentStoresSortedTextOnceFreshInstallationsAreDrawn) {
    experiment.prepare(true, true, false, true);
    EXPECT_EQ(defaults.object(E::recordKey)->typeId(), QMetaType::QString);
    EXPECT_EQ(storedText(), QStringLiteral("{\"arm\":\"magic\",\"bucket\":49,\"enrolledAt\":1765000000.5,"
                                           "\"experiment\":\"onboarding_magic_v1\",\"schema\":1}"));

    struct Row {
        const char* name;
        bool fresh, enabled, all, firstTour;
        qint64 bucket;
        std::optional<E::Arm> arm;  // none: nothing stored
        std::optional<qint64> storedBucket;
        std::optional<E::Exclusion> exclusion;
    };
    const auto X = E::Arm::excluded;
    for (const Row& r : {
             Row{"bucket 50", true, true, false, true, 50, E::Arm::control, 50, {}},
             Row{"experiment beats all", true, true, true, true, 0, E::Arm::magic, 0, {}},
             Row{"fresh with all", true, false, true, false, 7, E::Arm::all, {}, {}},
             Row{"existing with all on its first tour", false, false, true, true, 7, E::Arm::all, {}, {}},
             Row{"existing with all later", false, true, true, false, 7, X, {}, E::Exclusion::existingInstall},
             Row{"fresh with both off", true, false, false, true, 7, X, {}, E::Exclusion::disabledAtEnrollment},
             Row{"existing with both off", false, false, false, true, 7, X, {}, E::Exclusion::existingInstall},
             Row{"existing with the experiment on", false, true, false, true, 7, X, {}, E::Exclusion::existingInstall},
             Row{"bucket out of range above", true, true, false, true, 100, {}, {}, {}},
             Row{"bucket out of range below", true, true, false, true, -1, {}, {}, {}},
         }) {
        SCOPED_TRACE(r.name);
        defaults.remove(E::recordKey);
        bucket = r.bucket;
        experiment.prepare(r.fresh, r.enabled, r.all, r.firstTour);
        if (!r.arm) {
            EXPECT_FALSE(defaults.contains(E::recordKey));
            continue;
        }
        const auto record = experiment.record();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->arm, *r.arm);
        EXPECT_EQ(record->bucket, r.storedBucket);
        EXPECT_EQ(record->exclusion, r.exclusion);
        EXPECT_EQ(record->enrolledAt, clock);
        EXPECT_FALSE(record->delivery || record->finalActionAt || record->exposedAt || record->outcome);
    }
}

TEST_F(OnboardingMagicExperimentTest, ALaterLaunchOnlyTurnsAnExcludedRecordIntoAll) {
    struct Row {
        const char* name;
        E::Arm before;
        bool fresh, enabled, all, firstTour;
        E::Arm after;
    };
    for (const Row& r : {Row{"all switched on during the first tour", E::Arm::excluded, false, false, true, true, E::Arm::all},
                         Row{"fresh with the experiment on keeps it out", E::Arm::excluded, true, true, true, true,
                             E::Arm::excluded},
                         Row{"not on the first tour", E::Arm::excluded, false, false, true, false, E::Arm::excluded},
                         Row{"all off", E::Arm::excluded, false, true, false, true, E::Arm::excluded},
                         Row{"an enrolled record stays", E::Arm::magic, false, false, true, true, E::Arm::magic}}) {
        SCOPED_TRACE(r.name);
        defaults.remove(E::recordKey);
        enrol(r.before);
        const QString before = storedText();
        clock += 60;
        experiment.prepare(r.fresh, r.enabled, r.all, r.firstTour);
        EXPECT_EQ(experiment.record()->arm, r.after);
        if (r.after == r.before) {
            EXPECT_EQ(storedText(), before);
        } else {
            EXPECT_EQ(storedText(), QStringLiteral("{\"arm\":\"all\",\"enrolledAt\":1765000060.5,"
                                                   "\"experiment\":\"onboarding_magic_v1\",\"schema\":1}"));
        }
        clock -= 60;
    }
}

TEST_F(OnboardingMagicExperimentTest, TheFinaleIsDeliveredOncePerRecordByTheTable) {
    struct Row { E::Arm arm; bool enabled, all; E::Delivery delivery; bool plays; };
    for (const Row& r : {Row{E::Arm::control, true, false, E::Delivery::control, false},
                         Row{E::Arm::control, true, true, E::Delivery::control, false},
                         Row{E::Arm::magic, true, false, E::Delivery::magic, true},
                         Row{E::Arm::magic, false, true, E::Delivery::all, true},
                         Row{E::Arm::control, false, true, E::Delivery::all, true},
                         Row{E::Arm::magic, false, false, E::Delivery::disabled, false},
                         Row{E::Arm::all, false, true, E::Delivery::all, true},
                         Row{E::Arm::all, true, false, E::Delivery::disabled, false}}) {
        SCOPED_TRACE((toString(r.arm) + QLatin1Char(' ') + toString(r.delivery)).toStdString());
        defaults.remove(E::recordKey);
        enrol(r.arm);
        const QString enrolled = storedText();
        EXPECT_FALSE(experiment.consumeFinale(false, r.enabled, r.all));  // not a first run
        EXPECT_EQ(storedText(), enrolled);

        clock += 300;
        EXPECT_EQ(experiment.consumeFinale(true, r.enabled, r.all), r.plays);
        const auto record = experiment.record();
        EXPECT_EQ(record->delivery, r.delivery);
        EXPECT_EQ(record->finalActionAt, clock);
        // The ordinary ending counts as seen at the final action.
        EXPECT_EQ(record->exposedAt, r.delivery == E::Delivery::control ? std::optional<double>(clock) : std::nullopt);
        EXPECT_EQ(record->enrolledAt, clock - 300);

        const QString delivered = storedText();
        clock += 5;
        EXPECT_FALSE(experiment.consumeFinale(true, true, true));
        EXPECT_EQ(storedText(), delivered);
        clock -= 305;
    }

    defaults.remove(E::recordKey);
    enrol(E::Arm::excluded);
    const QString excluded = storedText();
    EXPECT_FALSE(experiment.consumeFinale(true, true, true));
    EXPECT_EQ(storedText(), excluded);
}

TEST_F(OnboardingMagicExperimentTest, TheFirstFinishWinsAndTheDeliveryDecidesTheOutcome) {
    using O = std::optional<E::Outcome>;
    struct Row { E::Arm arm; bool enabled, all; O passed; E::Outcome stored; };
    for (const Row& r : {Row{E::Arm::control, true, false, E::Outcome::magicCompleted, E::Outcome::controlCompleted},
                         Row{E::Arm::control, true, false, O{}, E::Outcome::controlCompleted},
                         Row{E::Arm::magic, false, false, E::Outcome::skipped, E::Outcome::disabled},
                         Row{E::Arm::magic, true, false, O{}, E::Outcome::interrupted},
                         Row{E::Arm::magic, true, false, E::Outcome::renderFailed, E::Outcome::renderFailed},
                         Row{E::Arm::all, false, true, E::Outcome::skipped, E::Outcome::skipped},
                         Row{E::Arm::all, false, true, E::Outcome::magicCompleted, E::Outcome::magicCompleted}}) {
        SCOPED_TRACE((toString(r.arm) + QLatin1Char(' ') + toString(r.stored)).toStdString());
        defaults.remove(E::recordKey);
        enrol(r.arm);
        experiment.finish(E::Outcome::skipped);  // before the final action: nothing
        EXPECT_FALSE(experiment.record()->outcome);
        experiment.consumeFinale(true, r.enabled, r.all);
        clock += 9;
        experiment.finish(r.passed);
        auto record = experiment.record();
        EXPECT_EQ(record->outcome, r.stored);
        EXPECT_EQ(record->finishedAt, clock);
        const QString finished = storedText();
        clock += 1;
        experiment.finish(E::Outcome::interrupted);
        experiment.markMagicPresented();
        EXPECT_EQ(storedText(), finished);
        clock -= 10;
    }
}

TEST_F(OnboardingMagicExperimentTest, TheSceneIsMarkedShownOnceAndOnlyForTheMagicEndings) {
    enrol(E::Arm::magic);
    experiment.markMagicPresented();  // nothing delivered yet
    EXPECT_FALSE(experiment.record()->exposedAt);
    experiment.consumeFinale(true, true, false);
    clock += 2;
    experiment.markMagicPresented();
    EXPECT_EQ(experiment.record()->exposedAt, clock);
    clock += 2;
    experiment.markMagicPresented();
    EXPECT_EQ(experiment.record()->exposedAt, clock - 2);

    defaults.remove(E::recordKey);
    enrol(E::Arm::control);
    experiment.consumeFinale(true, true, false);
    const QString control = storedText();
    clock += 2;
    experiment.markMagicPresented();
    EXPECT_EQ(storedText(), control);
}

TEST_F(OnboardingMagicExperimentTest, AStoredValueThatIsNoValidRecordCountsAsNoneAndStaysPut) {
    const QString valid = QStringLiteral(
        R"({"arm":"magic","bucket":49,"enrolledAt":1.5,"experiment":"onboarding_magic_v1","schema":1})");
    ASSERT_TRUE(E::decode(valid));
    ASSERT_TRUE(E::decode(QStringLiteral(  // unknown keys and nulls for optional ones are read past
        R"({"arm":"all","enrolledAt":1,"experiment":"onboarding_magic_v1","schema":1,"delivery":null,"extra":3})")));
    struct Row { const char* name; QVariant stored; };
    const auto text = [](const char* json) { return QVariant(QString::fromUtf8(json)); };
    for (const Row& r : {
             Row{"schema 2", text(R"({"arm":"magic","bucket":49,"enrolledAt":1.5,"experiment":"onboarding_magic_v1","schema":2})")},
             Row{"another experiment", text(R"({"arm":"magic","bucket":49,"enrolledAt":1.5,"experiment":"other","schema":1})")},
             Row{"arm disagrees with bucket", text(R"({"arm":"magic","bucket":50,"enrolledAt":1.5,"experiment":"onboarding_magic_v1","schema":1})")},
             Row{"bucket above 99", text(R"({"arm":"control","bucket":100,"enrolledAt":1.5,"experiment":"onboarding_magic_v1","schema":1})")},
             Row{"drawn arm without bucket", text(R"({"arm":"control","enrolledAt":1.5,"experiment":"onboarding_magic_v1","schema":1})")},
             Row{"drawn arm with exclusion", text(R"({"arm":"magic","bucket":4,"enrolledAt":1,"exclusion":"existingInstall","experiment":"onboarding_magic_v1","schema":1})")},
             Row{"all with bucket", text(R"({"arm":"all","bucket":4,"enrolledAt":1.5,"experiment":"onboarding_magic_v1","schema":1})")},
             Row{"excluded without reason", text(R"({"arm":"excluded","enrolledAt":1.5,"experiment":"onboarding_magic_v1","schema":1})")},
             Row{"unknown arm", text(R"({"arm":"gold","enrolledAt":1.5,"experiment":"onboarding_magic_v1","schema":1})")},
             Row{"unknown outcome", text(R"({"arm":"all","enrolledAt":1.5,"experiment":"onboarding_magic_v1","outcome":"won","schema":1})")},
             Row{"fractional bucket", text(R"({"arm":"magic","bucket":49.5,"enrolledAt":1.5,"experiment":"onboarding_magic_v1","schema":1})")},
             Row{"bucket as text", text(R"({"arm":"magic","bucket":"49","enrolledAt":1.5,"experiment":"onboarding_magic_v1","schema":1})")},
             Row{"time as text", text(R"({"arm":"all","enrolledAt":"now","experiment":"onboarding_magic_v1","schema":1})")},
             Row{"no enrolment time", text(R"({"arm":"all","experiment":"onboarding_magic_v1","schema":1})")},
             Row{"not JSON", text("{arm")},
             Row{"a JSON list", text("[1,2]")},
             Row{"stored as data", QVariant(valid.toUtf8())},
             Row{"stored as a number", QVariant(qlonglong(1))},
         }) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(E::decode(r.stored));
        defaults.set(E::recordKey, r.stored);
        EXPECT_FALSE(experiment.record());
        experiment.prepare(false, false, true, true);  // would turn a valid excluded record into all
        EXPECT_FALSE(experiment.consumeFinale(true, true, true));
        experiment.markMagicPresented();
        experiment.finish(E::Outcome::skipped);
        EXPECT_EQ(defaults.object(E::recordKey), std::optional<QVariant>(r.stored));
    }
}

TEST_F(OnboardingMagicExperimentTest, ARecordThatCannotBeEncodedLeavesTheStoredOneAlone) {
    enrol(E::Arm::magic);
    const QString enrolled = storedText();
    clock = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(experiment.consumeFinale(true, true, false));  // decided, but nothing written
    EXPECT_EQ(storedText(), enrolled);

    defaults.remove(E::recordKey);
    clock = std::numeric_limits<double>::infinity();
    experiment.prepare(true, true, false, true);
    EXPECT_FALSE(defaults.contains(E::recordKey));
}

// The whole first run as the onboarding controller drives it, across two launches on the
// same defaults file, with the switches read from the user defaults.
TEST(OnboardingMagicLaunchTest, AFirstRunEnrolsOnceAndARelaunchEnrolsNothingNew) {
    struct Row { const char* name; QVariant stored; E::Arm arm; bool plays; };
    for (const Row& r : {Row{"a true Boolean", QVariant(true), E::Arm::magic, true},
                         Row{"the integer 1", QVariant(qlonglong(1)), E::Arm::excluded, false}}) {
        SCOPED_TRACE(r.name);
        test::TestEnvironment env;
        const QString file = env.root() + QStringLiteral("/defaults.json");
        double clock = 1765000000;
        {
            Defaults defaults(file);
            ScopedService<Defaults> shared(defaults);
            defaults.set(E::enabledKey, r.stored);
            E experiment(nullptr, [&] { return clock; }, [] { return qint64(49); });
            experiment.prepare(true, E::isEnabled(), E::isAllEnabled(), true);
            EXPECT_EQ(experiment.record()->arm, r.arm);
            if (r.arm == E::Arm::excluded) {
                EXPECT_EQ(experiment.record()->exclusion, E::Exclusion::disabledAtEnrollment);
            }
            clock += 120;
            EXPECT_EQ(experiment.consumeFinale(true, E::isEnabled(), E::isAllEnabled()), r.plays);
            if (r.plays) experiment.markMagicPresented();
            experiment.finish(r.plays ? std::optional(E::Outcome::magicCompleted) : std::nullopt);
        }
        Defaults relaunched(file);
        ScopedService<Defaults> shared(relaunched);
        const QString first = relaunched.stringValue(E::recordKey).value_or(QString());
        E experiment(nullptr, [&] { return clock + 3600; }, [] { return qint64(3); });
        experiment.prepare(false, E::isEnabled(), E::isAllEnabled(), false);
        EXPECT_FALSE(experiment.consumeFinale(true, true, true));
        EXPECT_EQ(relaunched.stringValue(E::recordKey), first);
        const auto record = experiment.record();
        ASSERT_TRUE(record || r.arm == E::Arm::excluded);
        if (r.plays) {
            EXPECT_EQ(record->bucket, 49);
            EXPECT_EQ(record->outcome, E::Outcome::magicCompleted);
            EXPECT_EQ(record->exposedAt, clock);
        }
    }
}

}  // namespace
}  // namespace murmelo

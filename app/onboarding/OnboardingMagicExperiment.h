#pragma once
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace murmelo {

class Defaults;

// Decides whether a new user sees the magic welcome scene when the onboarding flow ends, and
// keeps one record per installation of how that went: the arm it was enrolled in, what the
// final action delivered, when the scene came on screen and how it ended. The onboarding
// controller is its only caller; every operation is silent.
class OnboardingMagicExperiment {
public:
    enum class Arm { control, magic, all, excluded };
    enum class Exclusion { existingInstall, disabledAtEnrollment };
    enum class Delivery { control, magic, all, disabled };
    enum class Outcome { controlCompleted, magicCompleted, skipped, interrupted, renderFailed, disabled };

    // The stored record; absent optional values are left out of its JSON.
    struct Record {
        Arm arm = Arm::excluded;
        std::optional<qint64> bucket;
        std::optional<Delivery> delivery;
        double enrolledAt = 0;
        std::optional<Exclusion> exclusion;
        QString experiment;
        std::optional<double> exposedAt;
        std::optional<double> finalActionAt;
        std::optional<double> finishedAt;
        std::optional<Outcome> outcome;
        qint64 schema = 1;
    };

    static inline const QString identifier = QStringLiteral("onboarding_magic_v1");
    static inline const QString enabledKey = QStringLiteral("onboarding.magicAB.enabled.v1");
    static inline const QString allEnabledKey = QStringLiteral("onboarding.magicAll.enabled.v1");
    static inline const QString recordKey = QStringLiteral("onboarding.magicAB.record.v1");
    static inline const QString bundleKey = QStringLiteral("OndrixOnboardingMagicABEnabled");
    static inline const QString allBundleKey = QStringLiteral("OndrixOnboardingMagicAllEnabled");
    // The bundle's switches: a JSON object in the resources, read once.
    static inline const QString bundleResource = QStringLiteral("onboarding-magic.json");

    // defaults: the store of the record (null: the shared user defaults, looked up on each
    // use); now: seconds since 1970 (empty: the shared clock); drawBucket: 0 to 99 (empty:
    // an unbiased draw from the system's random source).
    explicit OnboardingMagicExperiment(Defaults* defaults = nullptr, std::function<double()> now = {},
                                       std::function<qint64()> drawBucket = {});

    // The installed instance, else one on the real collaborators.
    static OnboardingMagicExperiment& shared();

    // Read fresh on every use from the shared user defaults, else the bundle.
    static bool isEnabled();
    static bool isAllEnabled();
    // On only for a true Boolean; a stored value of any type hides the bundle's.
    static bool enabled(const std::optional<QVariant>& localValue, const std::optional<QVariant>& bundleValue);
    static Arm arm(qint64 bucket);
    // The bundle's value under a key, nothing when the resource lacks it.
    static std::optional<QVariant> bundleValue(const QString& key);

    // The stored record when it is readable and valid.
    std::optional<Record> record() const;

    // Enrolment, at every launch before the launch decision is acted on.
    void prepare(bool isFreshInstall, bool enabled, bool allEnabled, bool isFirstTour);
    // At the final action: whether the scene plays; decided once per record.
    bool consumeFinale(bool isFirstRun, bool enabled, bool allEnabled);
    void markMagicPresented();
    // How the ending finished; none when the flow finished without a reported outcome. The
    // first call that records anything wins.
    void finish(std::optional<Outcome> outcome);

    // The JSON text of a record with its keys sorted; nothing when a time is not finite
    // (the record could not be encoded).
    static std::optional<QString> encode(const Record& record);
    // The record a stored value holds, when it is text of a valid record.
    static std::optional<Record> decode(const QVariant& stored);

private:
    Defaults& defaults() const;
    double now() const;
    void save(const Record& record);

    Defaults* defaults_;
    std::function<double()> now_;
    std::function<qint64()> drawBucket_;
};

QString toString(OnboardingMagicExperiment::Arm arm);
QString toString(OnboardingMagicExperiment::Exclusion exclusion);
QString toString(OnboardingMagicExperiment::Delivery delivery);
QString toString(OnboardingMagicExperiment::Outcome outcome);

}  // namespace murmelo

#include "onboarding/OnboardingMagicExperiment.h"

#include "base/Bundle.h"
#include "base/Defaults.h"
#include "platform/MainQueue.h"
#include "platform/Service.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <array>
#include <cmath>

namespace murmelo {
namespace {

using E = OnboardingMagicExperiment;

constexpr std::array<const char*, 4> ARM_NAMES{"control", "magic", "all", "excluded"};
constexpr std::array<const char*, 2> EXCLUSION_NAMES{"existingInstall", "disabledAtEnrollment"};
constexpr std::array<const char*, 4> DELIVERY_NAMES{"control", "magic", "all", "disabled"};
constexpr std::array<const char*, 6> OUTCOME_NAMES{"controlCompleted", "magicCompleted", "skipped",
                                                   "interrupted", "renderFailed", "disabled"};

template <class Enum, std::size_t N>
std::optional<Enum> fromName(const QJsonValue& value, const std::array<const char*, N>& names) {
    if (!value.isString()) return std::nullopt;
    const QString text = value.toString();
    for (std::size_t i = 0; i < N; ++i)
        if (text == QLatin1String(names[i])) return Enum(i);
    return std::nullopt;
}

// A key that is absent or null is absent; a present value of the wrong kind spoils the record.
bool absent(const QJsonObject& object, const char* key) {
    const auto it = object.find(QLatin1String(key));
    return it == object.end() || it->isNull();
}

std::optional<double> number(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    return value.toDouble();
}

// Whole numbers only, as a typed decoder reads an integer field.
std::optional<qint64> integer(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9.0e15) return std::nullopt;
    return qint64(d);
}

// Each optional field: nothing when absent, false when present but unreadable.
template <class T, class Read>
bool readOptional(const QJsonObject& object, const char* key, std::optional<T>& out, Read read) {
    if (absent(object, key)) return true;
    out = read(object.value(QLatin1String(key)));
    return out.has_value();
}

bool valid(const E::Record& r) {
    if (r.schema != 1 || r.experiment != E::identifier) return false;
    if (!std::isfinite(r.enrolledAt)) return false;
    switch (r.arm) {
    case E::Arm::control:
    case E::Arm::magic:
        return r.bucket && *r.bucket >= 0 && *r.bucket <= 99 && !r.exclusion && E::arm(*r.bucket) == r.arm;
    case E::Arm::all:
        return !r.bucket && !r.exclusion;
    case E::Arm::excluded:
        return !r.bucket && r.exclusion.has_value();
    }
    return false;
}

QJsonObject loadBundleSwitches() {
    QFile file(Bundle::resourcePath(E::bundleResource));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool isMagicDelivery(std::optional<E::Delivery> d) { return d == E::Delivery::magic || d == E::Delivery::all; }

}  // namespace

QString toString(E::Arm v) { return QLatin1String(ARM_NAMES[std::size_t(v)]); }
QString toString(E::Exclusion v) { return QLatin1String(EXCLUSION_NAMES[std::size_t(v)]); }
QString toString(E::Delivery v) { return QLatin1String(DELIVERY_NAMES[std::size_t(v)]); }
QString toString(E::Outcome v) { return QLatin1String(OUTCOME_NAMES[std::size_t(v)]); }

OnboardingMagicExperiment::OnboardingMagicExperiment(Defaults* defaults, std::function<double()> now,
                                                     std::function<qint64()> drawBucket)
    : defaults_(defaults), now_(std::move(now)), drawBucket_(std::move(drawBucket)) {}

OnboardingMagicExperiment& OnboardingMagicExperiment::shared() { return sharedService<OnboardingMagicExperiment>(); }

Defaults& OnboardingMagicExperiment::defaults() const { return defaults_ ? *defaults_ : Defaults::shared(); }

double OnboardingMagicExperiment::now() const {
    if (now_) return now_();
    return double(Clock::shared().nowUtc().toMSecsSinceEpoch()) / 1000.0;
}

std::optional<QVariant> OnboardingMagicExperiment::bundleValue(const QString& key) {
    static const QJsonObject switches = loadBundleSwitches();
    if (!switches.contains(key)) return std::nullopt;
    return switches.value(key).toVariant();
}

bool OnboardingMagicExperiment::enabled(const std::optional<QVariant>& localValue,
                                        const std::optional<QVariant>& bundleValue) {
    const std::optional<QVariant>& value = localValue ? localValue : bundleValue;
    return value && value->typeId() == QMetaType::Bool && value->toBool();
}

bool OnboardingMagicExperiment::isEnabled() {
    return enabled(Defaults::shared().object(enabledKey), bundleValue(bundleKey));
}

bool OnboardingMagicExperiment::isAllEnabled() {
    return enabled(Defaults::shared().object(allEnabledKey), bundleValue(allBundleKey));
}

OnboardingMagicExperiment::Arm OnboardingMagicExperiment::arm(qint64 bucket) {
    if (bucket >= 0 && bucket <= 49) return Arm::magic;
    if (bucket >= 50 && bucket <= 99) return Arm::control;
    return Arm::excluded;
}

std::optional<QString> OnboardingMagicExperiment::encode(const Record& r) {
    for (const std::optional<double>& t :
         {std::optional<double>(r.enrolledAt), r.exposedAt, r.finalActionAt, r.finishedAt})
        if (t && !std::isfinite(*t)) return std::nullopt;
    QJsonObject o;  // keeps its keys sorted
    o.insert(QStringLiteral("arm"), toString(r.arm));
    if (r.bucket) o.insert(QStringLiteral("bucket"), *r.bucket);
    if (r.delivery) o.insert(QStringLiteral("delivery"), toString(*r.delivery));
    o.insert(QStringLiteral("enrolledAt"), r.enrolledAt);
    if (r.exclusion) o.insert(QStringLiteral("exclusion"), toString(*r.exclusion));
    o.insert(QStringLiteral("experiment"), r.experiment);
    if (r.exposedAt) o.insert(QStringLiteral("exposedAt"), *r.exposedAt);
    if (r.finalActionAt) o.insert(QStringLiteral("finalActionAt"), *r.finalActionAt);
    if (r.finishedAt) o.insert(QStringLiteral("finishedAt"), *r.finishedAt);
    if (r.outcome) o.insert(QStringLiteral("outcome"), toString(*r.outcome));
    o.insert(QStringLiteral("schema"), r.schema);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<OnboardingMagicExperiment::Record> OnboardingMagicExperiment::decode(const QVariant& stored) {
    if (stored.typeId() != QMetaType::QString) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(stored.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject o = document.object();

    Record r;
    const auto arm = fromName<Arm>(o.value(QLatin1String("arm")), ARM_NAMES);
    const auto enrolledAt = number(o.value(QLatin1String("enrolledAt")));
    const auto schema = integer(o.value(QLatin1String("schema")));
    const QJsonValue experiment = o.value(QLatin1String("experiment"));
    if (!arm || !enrolledAt || !schema || !experiment.isString()) return std::nullopt;
    r.arm = *arm;
    r.enrolledAt = *enrolledAt;
    r.schema = *schema;
    r.experiment = experiment.toString();
    const bool readable =
        readOptional(o, "bucket", r.bucket, integer) &&
        readOptional(o, "delivery", r.delivery, [](const QJsonValue& v) { return fromName<Delivery>(v, DELIVERY_NAMES); }) &&
        readOptional(o, "exclusion", r.exclusion, [](const QJsonValue& v) { return fromName<Exclusion>(v, EXCLUSION_NAMES); }) &&
        readOptional(o, "exposedAt", r.exposedAt, number) &&
        readOptional(o, "finalActionAt", r.finalActionAt, number) &&
        readOptional(o, "finishedAt", r.finishedAt, number) &&
        readOptional(o, "outcome", r.outcome, [](const QJsonValue& v) { return fromName<Outcome>(v, OUTCOME_NAMES); });
    if (!readable || !valid(r)) return std::nullopt;
    return r;
}

std::optional<OnboardingMagicExperiment::Record> OnboardingMagicExperiment::record() const {
    const auto stored = defaults().object(recordKey);
    if (!stored) return std::nullopt;
    return decode(*stored);
}

void OnboardingMagicExperiment::save(const Record& record) {
    if (const auto text = encode(record)) defaults().set(recordKey, *text);
}

void OnboardingMagicExperiment::prepare(bool isFreshInstall, bool enabled, bool allEnabled, bool isFirstTour) {
    const bool f = isFreshInstall, e = enabled, a = allEnabled, t = isFirstTour;
    Record fresh;
    fresh.experiment = identifier;
    fresh.schema = 1;
    if (defaults().contains(recordKey)) {
        // Once the all-switch is on, an installation left out earlier still gets the scene
        // while its first tour runs.
        const auto current = record();
        if (a && t && !(e && f) && current && current->arm == Arm::excluded) {
            fresh.arm = Arm::all;
            fresh.enrolledAt = now();
            save(fresh);
        }
        return;
    }
    fresh.enrolledAt = now();
    if (f && e) {
        const qint64 bucket =
            drawBucket_ ? drawBucket_() : qint64(QRandomGenerator::system()->bounded(100));
        if (bucket < 0 || bucket > 99) return;
        fresh.arm = arm(bucket);
        fresh.bucket = bucket;
    } else if ((f && a) || (!f && a && t)) {
        fresh.arm = Arm::all;
    } else {
        fresh.arm = Arm::excluded;
        fresh.exclusion = f ? Exclusion::disabledAtEnrollment : Exclusion::existingInstall;
    }
    save(fresh);
}

bool OnboardingMagicExperiment::consumeFinale(bool isFirstRun, bool enabled, bool allEnabled) {
    if (!isFirstRun) return false;
    auto r = record();
    if (!r || r->arm == Arm::excluded || r->finalActionAt) return false;
    Delivery delivery;
    if (r->arm == Arm::all)
        delivery = allEnabled ? Delivery::all : Delivery::disabled;
    else if (enabled)
        delivery = r->arm == Arm::magic ? Delivery::magic : Delivery::control;
    else
        delivery = allEnabled ? Delivery::all : Delivery::disabled;
    const double at = now();
    r->finalActionAt = at;
    r->delivery = delivery;
    // The ordinary ending counts as seen at once.
    if (delivery == Delivery::control) r->exposedAt = at;
    save(*r);
    return isMagicDelivery(delivery);
}

void OnboardingMagicExperiment::markMagicPresented() {
    auto r = record();
    if (!r || !isMagicDelivery(r->delivery) || r->finishedAt || r->exposedAt) return;
    r->exposedAt = now();
    save(*r);
}

void OnboardingMagicExperiment::finish(std::optional<Outcome> outcome) {
    auto r = record();
    if (!r || !r->finalActionAt || r->finishedAt || !r->delivery) return;
    switch (*r->delivery) {
    case Delivery::control: r->outcome = Outcome::controlCompleted; break;
    case Delivery::disabled: r->outcome = Outcome::disabled; break;
    case Delivery::magic:
    case Delivery::all: r->outcome = outcome.value_or(Outcome::interrupted); break;
    }
    r->finishedAt = now();
    save(*r);
}

}  // namespace murmelo

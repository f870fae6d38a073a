#pragma once
// Months, snapshots and colours for the statistics views' tests.
#include "stats/MonthlySavedBenefitLedger.h"
#include "stats/MonthlyStatsMonth.h"

#include <QColor>
#include <cmath>
#include <limits>
#include <optional>

namespace murmelo::test {

inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A month whose savings are exactly these seconds (corrections and layout fixes worth 3 s
// each unless given), with the given counters.
inline MonthlyStatsMonth month(double voice, qint64 corrections = 0, qint64 layout = 0,
                               std::optional<double> layoutSeconds = std::nullopt) {
    MonthlyStatsMonth m;
    MonthlySavedBenefitLedger ledger;
    ledger.migratedVoiceSeconds = voice;
    ledger.migratedCorrectionSeconds = 3.0 * double(corrections);
    ledger.migratedLayoutSeconds = layoutSeconds.value_or(3.0 * double(layout));
    m.savedBenefitLedger = ledger;
    m.punctuationCorrections = corrections;
    m.layoutCorrections = layout;
    return m;
}

// The colours are the same within tolerance in each of red, green and blue.
inline bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace murmelo::test

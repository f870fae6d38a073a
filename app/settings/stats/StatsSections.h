#pragma once
#include "settings/stats/StatsDrawing.h"
#include "stats/MonthlyStatsSnapshot.h"
#include "ui/Water.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

class QLabel;

namespace murmelo {

// The four cards of the statistics page under its month header, as plain models over one
// month snapshot and the widgets that draw them. The page takes a fresh snapshot for every
// redraw and builds the cards from it; they keep nothing else.
namespace StatsSections {

// --- Saved-time hero and voice story ------------------------------------------------------

// One breakdown row beside the ring.
struct HeroRow {
    QString label;
    std::optional<double> seconds;
    QColor color;
    bool operator==(const HeroRow&) const = default;
};
// Dictation always; corrections and layout help only when the month has any, in that order.
std::vector<HeroRow> heroRows(const MonthlyStatsMonth& record);

// How much faster speaking is than typing: "%.1f" with the interface language's decimal mark
// (a comma only for "ru"), "—" while unknown.
QString speedMultiplier(std::optional<double> voiceToTypingMultiplier);
// Whether the sign × follows the multiplier.
bool showsTimesSign(std::optional<double> voiceToTypingMultiplier);
// "Печать — 215 зн/мин", or the measuring text.
QString typingNote(std::optional<qint64> typingCharactersPerMinute);
// "12 345 знаков" in the form the count takes.
QString characterCount(qint64 n);
// "12 345 знаков · 40 диктовок".
QString proofLine(const MonthlyStatsMonth& record);

// --- Support counters and trend --------------------------------------------------------------

// What else was done for the user this month, each kind only when above 0, in a fixed order.
std::vector<StatsSupportItem> supportItems(const MonthlyStatsMonth& record);
// "А ещё за январь Ondrix".
QString supportHeading(const QDateTime& month);

// The voice share of the month in whole percent ("38 %"), or the measuring text.
QString voiceShareValue(std::optional<double> voiceInputShare);
// The forecast value ("примерно 1 ч 30 мин"), only for a finite forecast of 30 s or more.
std::optional<QString> potentialSentence(std::optional<double> potentialSavedSeconds);

// The trend's series: every tracked month up to the shown one, oldest first.
struct TrendSeries {
    QStringList labels;
    std::vector<std::optional<double>> savedSeconds;
    std::vector<std::optional<double>> voiceSharePercent;
};
TrendSeries trendSeries(const MonthlyStatsSnapshot& snapshot);

}  // namespace StatsSections

// A statistics card: paints the card surface under its children and clips its decoration.
class StatsCardWidget : public QWidget {
public:
    explicit StatsCardWidget(Water w, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
    // Drawn over the surface, under the children (decorative circles).
    virtual void paintDecoration(QPainter&) {}
    Water w_;
};

// The saved-time card: the ring and the rows of where the time came from.
class StatsHeroCard : public StatsCardWidget {
public:
    StatsHeroCard(const MonthlyStatsSnapshot& snapshot, Water w, QWidget* parent = nullptr);
    StatsTimeRing* ring() const { return ring_; }
    const std::vector<StatsBenefitRow*>& rows() const { return rows_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* ringSlot_;
    StatsTimeRing* ring_;
    std::vector<StatsBenefitRow*> rows_;
};

// The voice story: words dictated on the left, the speaking pace on the right.
class StatsValueStoryCard : public StatsCardWidget {
public:
    static constexpr int paceWidth = 252;
    StatsValueStoryCard(const MonthlyStatsSnapshot& snapshot, Water w, QWidget* parent = nullptr);
    // The texts as shown, top to bottom, left column first.
    QStringList texts() const;
    QWidget* pace() const { return pace_; }

protected:
    void paintDecoration(QPainter& p) override;

private:
    QList<QLabel*> labels_;
    QWidget* pace_;
};

// "А ещё за … Ondrix" and one tile per kind of help, hairlines between them.
class StatsSupportCard : public StatsCardWidget {
public:
    StatsSupportCard(const MonthlyStatsSnapshot& snapshot, Water w, QWidget* parent = nullptr);
    const std::vector<StatsSupportMetric*>& tiles() const { return tiles_; }
    int dividers() const { return dividers_; }
    QString heading() const;

protected:
    void paintDecoration(QPainter& p) override;

private:
    QLabel* heading_;
    std::vector<StatsSupportMetric*> tiles_;
    int dividers_ = 0;
};

// Month to month: saved time and voice share charts, and the forecast when there is one.
class StatsTrendCard : public StatsCardWidget {
public:
    StatsTrendCard(const MonthlyStatsSnapshot& snapshot, Water w, QWidget* parent = nullptr);
    StatsTrendMetric* saved() const { return saved_; }
    StatsTrendMetric* voiceShare() const { return share_; }
    // The forecast sentence as plain text; empty when there is none.
    QString forecast() const;

private:
    StatsTrendMetric* saved_;
    StatsTrendMetric* share_;
    QLabel* forecast_ = nullptr;
};

}  // namespace murmelo

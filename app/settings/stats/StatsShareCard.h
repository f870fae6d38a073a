#pragma once
#include "stats/MonthlyStatsSnapshot.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QPainter;

namespace murmelo {

namespace StatsSharePresenter {
// What the card and the summary may show beyond the month's numbers.
struct Options {
    bool includeSpeed = true;
    bool operator==(const Options&) const = default;
};
}  // namespace StatsSharePresenter

// One figure tile of the card.
struct StatsShareTile {
    QString title;
    QString value;
    QString detail;
    QColor accent;
    bool operator==(const StatsShareTile&) const = default;
};

// The typing-speed panel: the speed, and the voice ratio ("2,5×") when one is known.
struct StatsShareSpeedPanel {
    QString speed;
    std::optional<QString> ratio;
    bool operator==(const StatsShareSpeedPanel&) const = default;
};

// Everything the share card shows for one month, as plain values: its texts and which of its
// pieces appear. The card has a dark look of its own that does not follow the appearance.
struct StatsShareArtwork {
    static constexpr double width = 1200;
    static constexpr double height = 800;

    QString month;                 // "январь 2025", top right
    QString savedTime;             // the ring's big line
    double voiceStop = 0;          // where the voice arc ends, as a fraction of the circle
    double correctionsStop = 0;    // where the corrections arc ends and the layout arc starts
    bool correctionsArc = false;
    bool layoutArc = false;
    QString words;                 // dictated words
    QString voiceDetail;           // "N знаков · M диктовок"
    std::vector<StatsShareTile> tiles;
    std::optional<StatsShareSpeedPanel> speed;

    bool operator==(const StatsShareArtwork&) const = default;
};
StatsShareArtwork statsShareArtwork(const MonthlyStatsSnapshot& snapshot, StatsSharePresenter::Options options);

// The voice-to-typing ratio with the interface language's decimal mark: "2,5×" or "2.5×".
QString statsShareRatioText(double ratio);

// The factor that fits the card into the offered size, scaled uniformly about its top-left.
double statsShareCardScale(QSizeF offered);

// Where the ring's circle lies on the card; its strokes are centred on that circle.
QRectF statsShareRingSquare();

// Paints the card at its design size, 1200 × 800, with the painter's origin at its top-left;
// nothing lands outside that frame. The preview and the saved image both come from here.
void paintShareCard(QPainter& painter, const StatsShareArtwork& artwork);

// The card as a view: takes the space it is given and draws the card scaled to fit it.
class StatsShareCard : public QWidget {
public:
    StatsShareCard(const MonthlyStatsSnapshot& snapshot, StatsSharePresenter::Options options,
                   QWidget* parent = nullptr);
    void setOptions(StatsSharePresenter::Options options);
    const StatsShareArtwork& artwork() const { return artwork_; }
    double scale() const { return statsShareCardScale(size()); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    MonthlyStatsSnapshot snapshot_;
    StatsShareArtwork artwork_;
};

}  // namespace murmelo

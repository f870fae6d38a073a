#pragma once
#include "presence/PresenceStyle.h"
#include "settings/model/Appearance.h"
#include "ui/Water.h"

#include <QAbstractButton>
#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QVariantAnimation;
class QLabel;

namespace murmelo {

// A damped spring's position from 0 towards 1 after `t` seconds, the way the map's orbs
// settle: `response` is the period of the undamped swing, `damping` the fraction of critical
// damping.
double dampedSpring(double t, double response, double damping);
// When the spring has come within a thousandth of its target.
double dampedSpringSettleTime(double response, double damping);

// The water-drop outline fitted to a rectangle; the views fill it with their own gradients.
namespace PrefsOrbBlob {
QPainterPath path(const QRectF& rect);
}  // namespace PrefsOrbBlob

// The small drawing of the "light" design: four rays, nine sparks and a glowing bar.
class PrefsSolarDesignPreview : public QWidget {
public:
    static constexpr double width = 78;
    static constexpr double height = 58;
    struct Ray {
        double angle, x, width, opacity;
    };
    static constexpr std::array<Ray, 4> rays{
        {{-24, -17, 11, 0.42}, {-10, -7, 8, 0.66}, {4, 5, 8, 0.72}, {21, 17, 12, 0.38}}};
    struct Spark {
        QPointF offset;  // from the top centre
        double diameter;
        bool white;
        double blur;
    };
    static Spark spark(int i);

    explicit PrefsSolarDesignPreview(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {int(width), int(height)}; }
    // The whole drawing as one layer, at a device pixel ratio.
    static QImage render(double dpr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// The small water drop of a map place: body and two glints.
void paintMiniOrb(QPainter& p, const QRectF& rect);
// The water design's drop as its preview draws it, in rect (without the preview's shadow).
void paintWaterDesignDrop(QPainter& p, const QRectF& rect);

// The small preview of one presence design, centred in `frame`: the light design's drawing
// (78 x 58) or the water drop (58 x 42) with its shadow.
QSizeF orbPreviewSize(AppOrbStyle style);
void paintOrbPreview(QPainter& p, AppOrbStyle style, const QRectF& frame, double dpr);

// What the map shows for its inputs, in the map's own top-left coordinates.
struct PrefsPresenceMapModel {
    PresenceStyle selected = PresenceStyle::drop;
    Water w;
    bool compact = false;
    std::optional<PresenceStyle> hovered;
    double labelHeight = 24;

    // The places in drawing order: later ones lie on top.
    static constexpr std::array<PresenceStyle, 4> places{PresenceStyle::dropBottomLeft, PresenceStyle::drop,
                                                         PresenceStyle::barIcon, PresenceStyle::dropBottomRight};
    static QString title(PresenceStyle style);
    static QString hint();

    double screenHeight() const;
    // Growth of every button frame with tall labels (compact only).
    double excess() const;
    QPointF buttonPoint(PresenceStyle style, const QSizeF& screen) const;
    static QPointF glowPoint(PresenceStyle style, const QSizeF& screen);
    // None in the full map.
    std::optional<double> labelWidthLimit(PresenceStyle style, double screenWidth) const;
    // The width the label's text may take; none when free.
    std::optional<double> labelTextWidth(PresenceStyle style, double screenWidth) const;
    QSizeF buttonSize(PresenceStyle style, double screenWidth) const;
    QRectF buttonFrame(PresenceStyle style, const QSizeF& screen) const;

    bool chosen(PresenceStyle style) const { return style == selected; }
    bool isHovered(PresenceStyle style) const { return hovered == style; }

    struct OrbLook {
        QSizeF size;
        double rotation = 0;  // degrees, clockwise
        double opacity = 1;
        double saturation = 1;
        double scale = 1;
        double shadowAlpha = 0;
        double shadowRadius = 0;
    };
    OrbLook miniOrb(PresenceStyle style) const;
    struct BarLook {
        bool chrome = false;  // the coloured image, else the template one tinted
        QColor tint;
        double scale = 1;
        double shadowAlpha = 0;
        double shadowRadius = 0;
    };
    BarLook menuBarOrb() const;

    QColor outline() const;
    std::array<QColor, 2> screenGradient() const;
    QColor menuBarFill() const;
    QColor notchFill() const;
    QColor labelColour(PresenceStyle style) const;
    QColor labelFill(PresenceStyle style) const;
    QColor labelLine(PresenceStyle style) const;
};

class PrefsPresenceMap;

// One place of the map: its orb and its caption, reporting clicks and the pointer.
class PrefsPlaceButton : public QAbstractButton {
public:
    PrefsPlaceButton(PrefsPresenceMap& map, PresenceStyle style);
    PresenceStyle style() const { return style_; }
    // The caption capsule's full height at the map's current width.
    double labelHeight() const;
    QRectF orbRect() const;
    QRectF labelRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QSizeF labelSize() const;
    PrefsPresenceMap& map_;
    PresenceStyle style_;
};

// The picture of a screen on which the user places the presence indicator. It owns no
// choice: a click calls `pick`, and the page passes the stored place back through setSelected.
class PrefsPresenceMap : public QWidget {
public:
    PrefsPresenceMap(PresenceStyle selected, const Water& w, bool compact, std::function<void(PresenceStyle)> pick,
                     QWidget* parent = nullptr);
    ~PrefsPresenceMap() override;

    static constexpr double radius = 18;
    static constexpr double spacing = 12;
    static constexpr double fullPadding = 12;

    const PrefsPresenceMapModel& model() const { return model_; }
    void setSelected(PresenceStyle style);
    void setHovered(std::optional<PresenceStyle> style);
    PrefsPlaceButton* button(PresenceStyle style) const;
    QRectF screenRect() const;
    // Where the glow is drawn now (it slides to the chosen place).
    QPointF glowCentre() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    friend class PrefsPlaceButton;
    void relayout();
    // Orbs move from how `before` drew them: a spring for a new choice, ease-out for the pointer.
    void startOrbTransition(const PrefsPresenceMapModel& before, bool spring);
    PrefsPresenceMapModel::OrbLook shownOrb(PresenceStyle style) const;
    void settleLabelHeight();
    double hintHeight(double width) const;
    double labelHeightFor(double width) const;

    PrefsPresenceMapModel model_;
    std::function<void(PresenceStyle)> pick_;
    std::array<PrefsPlaceButton*, 4> buttons_{};
    std::unique_ptr<QVariantAnimation> glow_;
    QPointF glowFrom_, glowTo_;
    double glowProgress_ = 1;
    std::unique_ptr<QVariantAnimation> orbs_;
    PrefsPresenceMapModel before_;
    double orbProgress_ = 1;
};

}  // namespace murmelo

#pragma once
#include "ui/Water.h"

#include <QAbstractButton>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>
#include <functional>

namespace murmelo {

class OnboardingMotion;

// Lets go of the blurred layers and glows the introduction's pages drew with (nothing else draws
// them): they are drawn again if it opens again.
void releaseIntroductionPictures();

// A dotted trail that flows along an S-shaped curve between two glowing end points. Pure
// decoration: it takes no pointer events and is hidden from accessibility.
class OnboardingFlowTrail : public QWidget {
public:
    static constexpr double PERIOD = 1.85;

    struct Points {
        QPointF start, end, control1, control2;
    };
    static Points points(QSizeF size, bool rises);
    static QPainterPath flowPath(QSizeF size, bool rises);
    // The dash phase `u` of the way through its loop: 0 → −40 points.
    static double dashPhase(double u) { return -40 * u; }
    // An end point: its diameter and shadow radius at pulse t.
    struct Endpoint {
        double diameter;
        double glowRadius;
    };
    static Endpoint endpoint(double t) { return {5 + 2 * t, 4 + 3 * t}; }
    static void paint(QPainter& p, QSizeF size, const QColor& tone, bool rises, double dashU, double pulseT);
    // What a step of the dots or of the pulse changes in a trail of `size`.
    static QRegion dotsRegion(QSizeF size, bool rises);
    static QRegion endsRegion(QSizeF size, bool rises);
    // The glow along the curve, which never moves; and the dots and end points over it.
    static void paintStill(QPainter& p, QSizeF size, const QColor& tone, bool rises);
    static void paintMoving(QPainter& p, QSizeF size, const QColor& tone, bool rises, double dashU, double pulseT);
    // The dots of the dotted line at `dashU`, each as the short stretch of the curve it covers
    // (the dash pattern's 1 point on, 9 off, shifted by dashPhase), from S towards E.
    static QList<QLineF> dots(QSizeF size, bool rises, double dashU);

    OnboardingFlowTrail(const QColor& tone, bool rises, bool motionEnabled, QWidget* parent = nullptr);
    OnboardingMotion& dash() { return *dash_; }
    OnboardingMotion& pulse() { return *pulse_; }

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QColor tone_;
    bool rises_;
    bool motionEnabled_;
    OnboardingMotion* dash_;
    OnboardingMotion* pulse_;
    QImage still_;
    // The regions a step changes, for the size they were made for.
    QSize regionsSize_;
    QRegion dotsRegion_, endsRegion_;
    void updateRegions();
};

// A row of capsule bars that sway like a voice level meter; decoration, like the trail.
class OnboardingVoiceWave : public QWidget {
public:
    static constexpr double BAR_WIDTH = 3;
    static constexpr double SPACING = 3;
    // Bar i's half-cycle, seconds.
    static double halfCycle(int i) { return 0.55 + 0.08 * i; }
    // The height of a bar of rest height h while moving.
    static double movingHeight(double h) { return std::max(23 - 0.5 * h, 7.0); }
    static double barHeight(double h, double t) { return h + (movingHeight(h) - h) * t; }

    OnboardingVoiceWave(const QColor& accent, bool motionEnabled, const QList<double>& heights,
                        QWidget* parent = nullptr);
    bool moving() const { return moving_; }
    // The bars' heights as drawn now.
    QList<double> barHeights() const;
    const QList<OnboardingMotion*>& bars() const { return bars_; }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QColor accent_;
    bool motionEnabled_;
    QList<double> heights_;
    QList<OnboardingMotion*> bars_;
    bool moving_ = false;
};

// A privacy note: an icon ("✓" for what stays on this computer, "↗" otherwise) and the text on
// a soft teal plate.
class OnboardingPrivacy : public QWidget {
public:
    OnboardingPrivacy(const QString& text, bool local, const Water& w, QWidget* parent = nullptr);
    QString icon() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRectF textRect(double width) const;

    QString text_;
    bool local_;
    Water w_;
};

// The dark surface behind primary actions, always in its dark variant; callers clip it.
namespace OnboardingActionSurface {
void paint(QPainter& p, const QRectF& rect);
}

// The window's round close button, 24 by 24: a cross on a filled circle, warm while the
// pointer is over it.
class OnboardingCloseButton : public QAbstractButton {
public:
    static constexpr double SIDE = 24;

    struct Look {
        QColor cross, fill, ring;
    };
    static Look look(const Water& w, bool hovered);

    OnboardingCloseButton(const Water& w, std::function<void()> action, QWidget* parent = nullptr);
    void setWater(const Water& w);
    bool hovered() const { return hovered_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    Water w_;
    bool hovered_ = false;
};

}  // namespace murmelo

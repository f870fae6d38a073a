#pragma once
#include "ui/Water.h"

#include <QFont>
#include <QPainterPath>
#include <QImage>
#include <QWidget>
#include <functional>

class QLabel;

namespace murmelo {

class OnboardingMotion;

// The fourteen font roles of the onboarding views, every one a theme font.
namespace OnboardingFont {
const QFont& hero();
const QFont& heroCompact();
const QFont& brand();
const QFont& lead();
const QFont& body();
const QFont& bodyStrong();
const QFont& control();
const QFont& choice();
const QFont& invocation();
const QFont& commandKey();
const QFont& caption();
const QFont& privacy();
// Fixed-width digits and letters.
const QFont& utility();
const QFont& key();
}  // namespace OnboardingFont

// Whether the window is drawn for the dark appearance.
struct OnboardingSkin {
    bool dark = false;
};

// A plain-text label of the pages in one font and colour; a wrapping one breaks its lines
// rather than being cut.
QLabel* onboardingLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent,
                        bool wraps = true);

// A colour at a multiplied opacity.
QColor withOpacity(QColor c, double opacity);
// The fill of the onboarding cards and paper sheets: the dark appearance's middle body colour
// at 0.86, or white at 0.82; each card multiplies it by an opacity of its own.
QColor onboardingCardFill(bool dark);
// The value of a dark / light pair.
inline double byAppearance(bool dark, double darkValue, double lightValue) { return dark ? darkValue : lightValue; }

// Draws a frame with `paint` into `target` (cleared first) on a worker thread, then hands it
// to `done` on the main thread unless `owner` is gone by then. `paint` must only read what it
// holds, and nothing else may share the image.
void renderAside(QObject* owner, QImage target, std::function<void(QPainter&)> paint, std::function<void(QImage)> done);
// The widget's size in device pixels at its screen's pixel ratio, the size of its frames.
QSize framePixels(const QWidget& widget);
// A new transparent frame of that size.
QImage clearedFrame(QSize pixels, qreal dpr);
// The spare frame taken out of `spare` for the next drawing, or a new one of that size.
QImage spareFrame(QImage& spare, QSize pixels, qreal dpr);

// Copies the parts of `region` from `frame`, an image of the whole widget at its pixel ratio.
void copyFrame(QWidget& widget, const QImage& frame, const QRegion& region);

// The lit backdrop that fills the window: theme surface, a corner glow, an orbit line and a
// sheen at the top; it breathes over 8.0 s half-cycles while motion is allowed.
class OnboardingBackdrop : public QWidget {
public:
    static constexpr double HALF_CYCLE = 8.0;

    // t 0 is the rest pose, 1 the breathing one.
    struct Pose {
        double glowScale;
        double orbitScale;
    };
    static Pose pose(double t);
    // The orbit ellipse in a frame of `size`: turned, moved and scaled as its pose says.
    static QPainterPath orbit(QSizeF size, double orbitScale);
    static void paint(QPainter& p, const QRectF& rect, OnboardingSkin skin, double t);

    OnboardingBackdrop(OnboardingSkin skin, bool motionEnabled, QWidget* parent = nullptr);
    void setSkin(OnboardingSkin skin);
    // Whether the backdrop breathes while shown: off, it stands in its rest pose and asks for
    // no frames.
    void setMotionEnabled(bool enabled);
    OnboardingMotion& motion() { return *motion_; }
    // A shape to clip the drawing to (the window's rounded outline); empty: the whole rect.
    void setClip(const QPainterPath& clip);
    // A line stroked 1 point wide over the backdrop, unclipped (the window's edge): drawn into
    // its frames, aside, rather than over the whole window at each of its steps.
    void setEdge(const QPainterPath& edge, const QColor& colour);

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    // A motion step: the next frame is drawn aside and shown when it is ready.
    void requestFrame();
    // One frame: the backdrop in `clip`, then the edge over it.
    static void paintFrame(QPainter& p, const QRectF& r, const QPainterPath& clip, OnboardingSkin skin, double value,
                           const QPainterPath& edge, const QColor& edgeColour);

    OnboardingSkin skin_;
    bool motionEnabled_;
    OnboardingMotion* motion_;
    QPainterPath clip_;
    QPainterPath edge_;
    QColor edgeColour_;
    // The backdrop as last drawn, for the motion step it shows: a glint or a card moving over
    // it repaints a small part, which is copied from here rather than painted again.
    QImage frame_;
    // The frame shown before, drawn over for the next step.
    QImage spare_;
    double frameValue_ = -1;
    bool rendering_ = false;
};

// The floating card that carries a page's illustration or control: 470 wide, at least 420
// high, a halo, an orbit, two paper sheets, the surface, its outline and two shadows. It
// breathes over 6.4 s half-cycles while motion is allowed. The content is a child widget laid
// out inside the 25-point padding.
class OnboardingCard : public QWidget {
public:
    static constexpr double WIDTH = 470;
    static constexpr double MIN_HEIGHT = 420;
    static constexpr double PADDING = 25;
    static constexpr double RADIUS = 26;
    static constexpr double HALF_CYCLE = 6.4;

    struct Pose {
        double rotation;    // degrees, clockwise
        double scale;
        double lift;        // points upwards
        double orbitScale;
        double orbitAngle;  // degrees
    };
    static Pose pose(double tilt, double t);
    // The size of the card for content of this natural size.
    static QSizeF cardSize(QSizeF contentSize);
    // The two paper sheets' turns about the content's centre, degrees.
    static double firstSheetTurn(double tilt) { return -2.2 * tilt; }
    static double secondSheetTurn(double tilt) { return 2 * tilt; }
    // Paints the whole card (halo, orbit, card proper) centred in `rect`, minus the content.
    static void paint(QPainter& p, const QRectF& rect, const Water& w, double tilt, double t, QSizeF contentSize);
    // The card's blurred layers (halo and shadows), kept in the program's layer cache, which
    // only the main thread reads: a frame drawn aside is given them.
    struct Layers {
        QImage halo, tealShadow, blackShadow;
    };
    static Layers layers(bool dark, QSizeF contentSize, double dpr);
    static void paint(QPainter& p, const QRectF& rect, const Water& w, double tilt, double t, QSizeF contentSize,
                      const Layers& layers);

    OnboardingCard(const Water& w, double tilt, bool motionEnabled, QWidget* content, QWidget* parent = nullptr);
    OnboardingMotion& motion() { return *motion_; }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void place();
    void requestFrame();
    QSizeF contentSize() const;

    Water w_;
    double tilt_;
    bool motionEnabled_;
    // The card as last drawn, for the motion step and content size it shows: what moves over
    // it (a glint, a wave) is copied from here rather than painted again.
    QImage frame_;
    double frameValue_ = -1;
    QSizeF frameContent_;
    QImage spare_;
    bool rendering_ = false;
    QWidget* content_;
    OnboardingMotion* motion_;
};

// A one-point divider in the palette's line colour, as wide as its container.
class OnboardingHairline : public QWidget {
public:
    explicit OnboardingHairline(const Water& w, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Water w_;
};

}  // namespace murmelo

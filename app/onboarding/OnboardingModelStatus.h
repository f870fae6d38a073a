#pragma once
#include "onboarding/FirstRunVoiceModel.h"
#include "onboarding/OnboardingState.h"
#include "platform/MainQueue.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QTransform>
#include <QWidget>

namespace murmelo {

class StandInButton;

// The first line of the model status: the title for the phase.
QString onboardingModelTitle(VoiceModelPreparationPhase phase);
// The line under the bar (or the failure hint): the megabytes received, or what is ready.
QString onboardingModelAmount(VoiceModelPreparationPhase phase, qint64 receivedBytes, bool usesExistingModel);
QString onboardingModelAmount(const FirstRunVoiceModel& model);

// The progress bar's numbers.
namespace OnboardingModelProgress {
inline constexpr double HEIGHT = 5;
inline constexpr double MIN_FILL = 7;
inline constexpr double GLINT = 7;
inline constexpr double BAR_SECONDS = 0.28;
inline constexpr double GLINT_SECONDS = 1.25;
// The fraction the bar shows: full when verifying or ready, else value within [0.025, 1].
double shownFraction(VoiceModelPreparationPhase phase, double value);
// The fill's width in a bar `width` wide showing `fraction`; never under 7 points.
double fillWidth(double fraction, double width);
// The glint's way along a fill, 0 at its start and 1 at its end, `seconds` into its sweep:
// there in 1.25 s, back in 1.25 s, eased at both ends.
double glintPosition(double seconds);
}  // namespace OnboardingModelProgress

// The model status card of the onboarding window's top bar: a dot and a title, then either
// the progress bar with the megabytes, or after a failure the hint with "Повторить". It
// grows and tints while the flow state asks for attention. Reads the model and the state as
// they announce changes; the retry goes to the actions.
class OnboardingModelStatus : public QWidget {
public:
    static constexpr double WIDTH = 274;
    static constexpr double ATTENTION_SCALE = 1.018;
    static constexpr double ATTENTION_SECONDS = 0.18;

    // motionEnabled: false keeps the glint still, as the reduce-motion setting does.
    OnboardingModelStatus(FirstRunVoiceModel& model, OnboardingState& state, OnboardingActions actions,
                          bool motionEnabled = true, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // What is drawn now, for the window's layout and for tests.
    QRectF barRect() const;
    double barFraction() const;      // the animated fraction
    double fillWidth() const;        // of the animated fraction
    double attention() const;        // 0 at rest, 1 with attention
    bool glintShown() const;
    double glintOffset() const;      // from the start of the fill
    QRectF retryRect() const;        // empty unless failed

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void speak();
    void paintCard(QPainter& p);
    void paintFill(QPainter& p);
    void paintAmount(QPainter& p);
    struct Tween {
        double from = 0, to = 0, start = -1e9, seconds = 0;
        double at(double now, double (*ease)(double)) const;
        bool running(double now) const { return now - start < seconds; }
    };
    void modelChanged();
    void stateChanged();
    void startGlintIfWanted();
    // Asks for the bar to be drawn again once its fill has moved by half a device pixel.
    void followFill();
    // What a step of the fill or of the amount line changes.
    QRect barArea() const;
    QRect amountArea() const;
    void tick();
    double now() const;
    // The attention's swell about the centre, as the card is drawn.
    QTransform paintTransform() const;
    // What a glint step changes: the dot and its glow where they were drawn and where they are now.
    QRect glintArea() const;
    // Where the glint's centre stands now.
    double glintX() const;
    // The glint, a white dot in its glow of `shade`, centred on `centre`; and drawn once into
    // an image for the look and pixel ratio, placed at each step.
    static void paintGlint(QPainter& p, QPointF centre, const QColor& shade);
    const QImage& glintSprite(const QColor& shade, qreal dpr);
    double contentTop() const;
    // Whether a point of the widget falls on the retry button, through the attention scale.
    bool onRetry(QPointF at) const;

    FirstRunVoiceModel& model_;
    QPointer<OnboardingState> state_;
    OnboardingActions actions_;
    // The painted retry, for the keyboard and screen readers.
    StandInButton* retry_ = nullptr;
    bool motionEnabled_;
    VoiceModelPreparationPhase phase_;
    Tween bar_;
    Tween attention_;
    bool attentionOn_ = false;
    // When the glint began travelling; none while it stays at the start of the fill.
    std::optional<double> travelSince_;
    bool ticking_ = false;
    TimerHandle timer_;
    QPointer<QWidget> watchedWindow_;
    // Where the glint's centre was last drawn.
    double paintedGlintX_ = 0;
    QImage glintSprite_;
    QColor glintSpriteShade_;
    // The fill's width as drawn: it follows the animated width in steps of half a device
    // pixel, so that a download's fine reports draw nothing until the bar shows them.
    double drawnFill_ = -1;
    // The card without its fill, glint and amount; the fill with its shadow; the amount: each
    // for the key it was drawn for. A glint step copies them in its small box.
    QString cardKey_;
    QImage cardLayer_;
    QString fillKey_;
    QImage fillLayer_;
    QString amountKey_;
    QImage amountLayer_;
    // The fill's blurred shadow, made again only when the fill has grown by two points.
    QImage shadowLayer_;
    QString shadowKey_;
};

}  // namespace murmelo

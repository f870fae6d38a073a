#pragma once
#include "onboarding/OnboardingState.h"
#include "ui/Water.h"

#include <QAbstractButton>
#include <QPainterPath>
#include <QWidget>
#include <functional>
#include <optional>

namespace murmelo {

class OnboardingBackdrop;
class OnboardingCloseButton;
class OnboardingPage;
struct OnboardingPageReadings;
enum class VoiceModelPreparationPhase;
namespace OnboardingReady {
struct ModelLineInput;
}

// What the frame reads beside the flow state: the two permissions and whether the first
// voice model's preparation failed. Each is asked afresh at every evaluation.
struct OnboardingReadings {
    std::function<bool()> micGranted;
    std::function<bool()> axGranted;
    std::function<bool()> modelFailed;
    // The first voice model's phase, for the voice page's title and the ready page.
    std::function<VoiceModelPreparationPhase()> modelPhase;
    // For the permissions page: the microphone refused.
    std::function<bool()> micDenied;
    // For the ready page: whether a Russian input source is enabled.
    std::function<bool()> typingFixAvailable;
    // For the ready page: the model's progress, failure and attempt beside its phase.
    std::function<OnboardingReady::ModelLineInput()> modelDetail;
};

// The frame's rules and geometry as plain functions of what it reads (top-left origin, y
// down, inside the 1040 by 720 root).
namespace OnboardingFrame {

inline constexpr double WIDTH = 1040, HEIGHT = 720, RADIUS = 28;
inline constexpr double INSET_X = 38;
inline constexpr double FOOTER_TOP = 9, FOOTER_BOTTOM = 24, BUTTON_HEIGHT = 48, PRIMARY_WIDTH = 178;
inline constexpr double TOP_BAR_TOP = 25, TOP_BAR_BOTTOM = 12;
inline constexpr double BRAND_MARK_WIDTH = 31, BRAND_MARK_HEIGHT = 27;
inline constexpr double DISABLED_OPACITY = 0.42;

struct Input {
    OnboardingStep step = OnboardingStep::voice;
    bool permissionsOnly = false;
    std::optional<qint64> commandKey;
    bool micGranted = false;
    bool axGranted = false;
    bool modelFailed = false;
};

// The localisation key of the primary button's title, and its text.
QString primaryTitleKey(const Input& in);
QString primaryTitle(const Input& in);
// False only on the command page without a command key.
bool primaryEnabled(const Input& in);
bool backShown(const Input& in);
// The current core position, or none when the page indicator is absent.
std::optional<int> indicatorPosition(const Input& in);
// The spoken label of the indicator ("3 из 5").
QString indicatorLabel(int position);

struct Capsule {
    QSizeF size;
    QColor fill;
};
Capsule capsule(int i, int current, bool dark);

QPainterPath outline();
QRectF closeButtonRect();
QRectF primaryRect();
// The back button for a title of this width.
QRectF backRect(double titleWidth);
// The five capsules in a row, centred in the footer.
QRectF indicatorRect();
QRectF brandMarkRect(double rowHeight);
// The top bar's row height for a model status area of this height.
double topBarRowHeight(double statusHeight);

}  // namespace OnboardingFrame

// The root of the onboarding window: the backdrop, the top bar with the brand and the model
// status area, the page of the current step, the footer with the page indicator and the two
// navigation buttons, and the close button. It keeps no state: refresh() reads the flow
// state, the readings and the appearance again; it runs on every change of the flow state.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    OnboardingView(OnboardingState& st, OnboardingReadings readings, OnboardingActions actions, bool motionEnabled,
                   QWidget* parent = nullptr);

    void refresh();
    // For each report of the model's download: refreshes only when what the frame or its
    // pages show of the model (its phase, the ready page's line) changed. The model status
    // area follows the model by itself.
    void modelChanged();
    OnboardingFrame::Input input() const;
    bool dark() const { return dark_; }

    // Puts the model status area at the top bar's trailing end; the top bar's row grows to
    // its height.
    void setModelStatus(QWidget* status);
    QWidget* modelStatusSlot() const { return statusSlot_; }
    // Where the page of the current step goes.
    QWidget* pageSlot() const { return pageSlot_; }
    // The page shown in the slot; none for a step whose page is not built.
    OnboardingPage* page() const { return page_; }
    OnboardingBackdrop* backdrop() const { return backdrop_; }
    OnboardingCloseButton* closeButton() const { return close_; }
    QAbstractButton* primaryButton() const { return primary_; }
    // None while the back button is absent.
    QAbstractButton* backButton() const { return back_->isHidden() ? nullptr : back_; }
    // The page indicator's element; none while absent.
    QWidget* indicator() const { return indicator_->isHidden() ? nullptr : indicator_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class Chrome;
    void layoutRows();
    void showPage(OnboardingStep step);
    OnboardingPageReadings pageReadings() const;
    QString modelKey() const;

    OnboardingState& st_;
    OnboardingReadings readings_;
    OnboardingActions actions_;
    bool dark_ = false;
    bool motionEnabled_;
    std::optional<OnboardingStep> shownPage_;
    OnboardingPage* page_ = nullptr;
    OnboardingBackdrop* backdrop_;
    Chrome* chrome_;
    QWidget* statusSlot_;
    QWidget* pageSlot_;
    QAbstractButton* back_;
    QAbstractButton* primary_ = nullptr;
    QWidget* indicator_;
    OnboardingCloseButton* close_ = nullptr;
    // What the chrome last showed (its title, buttons, capsules and look).
    QString chromeKey_;
    // What the frame showed of the model at the last refresh.
    QString modelKey_;
    // A drag of the window where the window manager cannot move it.
    std::optional<QPoint> dragFrom_;
};

}  // namespace murmelo

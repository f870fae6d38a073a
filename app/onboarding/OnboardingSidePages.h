#pragma once
#include "input/HotkeyDef.h"
#include "onboarding/OnboardingHotkeyPages.h"
#include "onboarding/OnboardingState.h"
#include "ui/Water.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace murmelo {

class OnboardingKeyMenu;
class OnboardingSwitch;

namespace OnboardingPageLayout {
inline constexpr double COLUMN = 410;
// The page's two views side by side, centred in the page with 50 points at the sides and 8
// below; the row's own widget is the parent of both.
QHBoxLayout* sideBySide(QWidget* page);
// A column of the two-view pages: fixed at 410 wide, its items this far apart.
QVBoxLayout* column(QWidget* w, int spacing);
}  // namespace OnboardingPageLayout

namespace OnboardingPolish {
inline constexpr qint64 RECOMMENDED = 60;
// The polish keys on offer: every option but the dictation key and the command key (when
// there is one), in picker order.
QList<HotkeyDef> polishOptions(qint64 dictationKey, std::optional<qint64> commandKey);
}  // namespace OnboardingPolish

// A titled row with the page's one switch on a plate. The switch shows the flow state it is
// handed on each refresh; pressing it only runs the action.
class OnboardingSwitchRow : public QWidget {
public:
    OnboardingSwitchRow(const QString& title, const QString& detail, const Water& w, std::function<void()> action,
                        QWidget* parent = nullptr);
    void setOn(bool on);
    // A switch that cannot work rests and the detail says why; an empty reason gives the
    // switch back with the detail it was made with.
    void setUnavailable(const QString& reason);
    OnboardingSwitch* toggle() const { return switch_; }
    QLabel* detailLabel() const { return detail_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Water w_;
    std::function<void()> action_;
    QString title_;
    QString detailText_;
    QLabel* detail_;
    bool usable_ = true;
    QHBoxLayout* row_;
    OnboardingSwitch* switch_ = nullptr;
};

// The side page on the layout correction: a word typed on the wrong layout and the word it
// becomes, the two languages, and the switch bound to `layoutOn`.
class OnboardingLayoutPage : public OnboardingPage {
public:
    OnboardingLayoutPage(OnboardingState& st, const OnboardingActions& actions, bool dark, bool motionEnabled,
                         QWidget* parent = nullptr);
    void refresh() override;
    OnboardingSwitch* toggle() const { return row_->toggle(); }
    QString title() const;

private:
    OnboardingState& st_;
    QLabel* title_;
    OnboardingSwitchRow* row_;
};

// The side page on the polish of typed text: the polish-key picker (no key allowed), an
// example sentence before and after, and the switch bound to `polishOn`.
class OnboardingPolishPage : public OnboardingPage {
public:
    OnboardingPolishPage(OnboardingState& st, const OnboardingActions& actions, bool dark, bool motionEnabled,
                         QWidget* parent = nullptr);
    void refresh() override;
    OnboardingKeyMenu& picker() { return *picker_; }
    OnboardingSwitch* toggle() const { return row_->toggle(); }
    QString title() const;

private:
    OnboardingState& st_;
    QLabel* title_;
    OnboardingKeyMenu* picker_;
    OnboardingSwitchRow* row_;
};

}  // namespace murmelo

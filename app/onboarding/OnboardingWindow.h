#pragma once
#include "onboarding/OnboardingView.h"

#include <QWidget>
#include <functional>

namespace murmelo {

// The onboarding window: frameless, 1040 by 720, holding the onboarding view. Under a
// compositing manager it is translucent and its corners blend with what lies behind; without
// one it is shaped by the view's rounded outline, since the clear corners would show black.
class OnboardingWindow : public QWidget {
public:
    OnboardingWindow(OnboardingState& st, OnboardingReadings readings, OnboardingActions actions,
                     std::function<void()> willClose);

    OnboardingView& view() { return *view_; }
    // Centres the window on the primary screen the first time, takes the shape for the
    // compositing of the moment, raises and activates it.
    void present();
    // Takes the shape for whether a compositing manager runs now.
    void refreshShape();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int coverWatch_ = 0;
    OnboardingView* view_;
    std::function<void()> willClose_;
    bool placed_ = false;
};

}  // namespace murmelo

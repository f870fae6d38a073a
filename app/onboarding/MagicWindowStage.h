#pragma once
#include "onboarding/MagicOnboarding.h"
#include "platform/Screens.h"

#include <QCursor>
#include <memory>
#include <utility>

namespace murmelo {

// One showing of the scene: the window, its view and its overlay, whichever way the window
// draws its frames (View and Window: the OpenGL pair or the processor's).
template <class View, class Window>
class MagicWindowStage final : public MagicStage {
public:
    template <class... WindowArgs>
    MagicWindowStage(MagicScene& scene, const ScreenInfo& screen, WindowArgs&&... windowArgs)
        : screen_(screen), hud_(screen.frame.size(), scene.reducedMotion), view_(scene) {
        window_ = std::make_unique<Window>(view_, hud_, std::forward<WindowArgs>(windowArgs)...);
        view_.attach(window_.get());
        window_->onDeactivated = [this] {
            if (onDeactivated) onDeactivated();
        };
    }
    ~MagicWindowStage() override {
        window_->stopFrames();
        view_.attach(nullptr);
    }
    MagicView& view() override { return view_; }
    MagicHUD& hud() override { return hud_; }

    void present() override {
        const QRect native = Screens::shared().toNative(screen_.frame).toRect();
        window_->setGeometry(native);
        window_->show();
        window_->raise();
        window_->requestActivate();
        QCursor::setPos(native.center());
        window_->start();
    }

    void close() override {
        window_->stopFrames();
        window_->hide();
    }

private:
    ScreenInfo screen_;
    MagicHUD hud_;
    View view_;
    std::unique_ptr<Window> window_;
};

}  // namespace murmelo

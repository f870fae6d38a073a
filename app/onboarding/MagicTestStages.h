#pragma once
// Stand-ins for the welcome scene's window, for tests: frames draw or fail as the test says,
// and showing and closing are noted in order beside the presenter's callbacks.
#include "onboarding/MagicOnboarding.h"

#include <QStringList>
#include <deque>

namespace murmelo::test {

// What happened, in order, across the stage and the presenter's callbacks.
using Events = QStringList;

// A view whose frames draw or fail as the test says (drawn unless told otherwise).
class FakeMagicView : public MagicView {
public:
    explicit FakeMagicView(MagicScene& scene) : MagicView(scene) {}
    std::deque<bool> outcomes;

protected:
    bool drawFrame() override {
        bool ok = true;
        if (!outcomes.empty()) {
            ok = outcomes.front();
            outcomes.pop_front();
        }
        return ok;
    }
    void pointerChanged() override {}
};

class FakeMagicStage : public MagicStage {
public:
    FakeMagicStage(MagicScene& scene, const ScreenInfo& screen, Events& events)
        : view_(scene), hud_(screen.frame.size(), scene.reducedMotion), events_(events) {}
    MagicView& view() override { return view_; }
    MagicHUD& hud() override { return hud_; }
    void present() override { events_ << "present"; }
    void close() override { events_ << "close"; }
    FakeMagicView& fake() { return view_; }

private:
    FakeMagicView view_;
    MagicHUD hud_;
    Events& events_;
};

class FakeMagicStages : public MagicStages {
public:
    explicit FakeMagicStages(Events& events) : events_(events) {}
    bool refuse = false;
    FakeMagicStage* last = nullptr;
    std::unique_ptr<MagicStage> make(MagicScene& scene, const ScreenInfo& screen) override {
        if (refuse) return nullptr;
        auto stage = std::make_unique<FakeMagicStage>(scene, screen, events_);
        last = stage.get();
        return stage;
    }

private:
    Events& events_;
};

}  // namespace murmelo::test

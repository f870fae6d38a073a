#pragma once
// What the introduction's switches act on: a keyboard with the US and Russian layouts (so the
// layout correction is offered), a layout switcher of its own, and polish steps that start
// nothing.
#include "layout/LayoutSwitcher.h"
#include "layout/LayoutSwitcherTestSupport.h"
#include "platform/Service.h"
#include "polish/PolishSettings.h"
#include "sim/SimInputSources.h"

namespace murmelo::e2e {

struct OnboardingSwitches {
    sim::SimInputSources sources = sim::SimInputSources::usRussian();
    ScopedService<InputSources> sourcesScope{sources};
    test::PartSlots steps;
    test::SlotParts parts{steps};
    LayoutSwitcher engine{parts};
    struct QuietSwitch : PolishSwitchSteps {
        void startCorrector(bool) override {}
        void stopCorrector() override {}
        void hideCard() override {}
        void polishUnderlineClear() override {}
    } switchSteps;
    ScopedService<PolishSwitchSteps> switchScope{switchSteps};
};

}  // namespace murmelo::e2e

#include "presence/PresenceSeam.h"

#include "dictation/Recorder.h"
#include "presence/BeadDrop.h"
#include "presence/DropDrawing.h"
#include "presence/DropPresenceWindows.h"
#include "presence/GlDropView.h"
#include "presence/SolarPasses.h"
#include "presence/Ladder.h"
#include "presence/RasterDropView.h"
#include "presence/PresenceStyle.h"
#include "ui/AppState.h"

namespace murmelo {

PresenceSeam::PresenceSeam() {
    ladderPresenceShow = [] { AppState::shared().ladder().show(); };
    presenceStyleApply = [] {
        static const bool watching = (PresenceStyles::watchDesktop(), true);
        (void)watching;
        PresenceStyles::apply();
    };
    beadDropPrewarm = [] { BeadDrop::prewarm(); };
}

void installPresence() {
    setBeadImageProvider([](double scale) { return BeadDrop::imageIfReady(scale); });
    // The choice between OpenGL and the raster painter may need a child's answer: asked now, so
    // that the first drop finds it.
    DropDrawing::prepare();
    AppState::setPresenceFactory([] {
        return std::make_pair(
            std::unique_ptr<LadderPresence>(std::make_unique<LadderIndicator>()),
            std::unique_ptr<DropPresence>(std::make_unique<DropPresenceWindows>(
                [](const DropRenderTransform& t, OrbDesign design) -> std::unique_ptr<DropPresenceView> {
                    auto level = [] { return recorder().currentLevel(); };
                    if (DropDrawing::chosen() == DropDrawing::Kind::raster)
                        return std::make_unique<RasterDropView>(t, design, level);
                    return std::make_unique<GlDropView>(t, design, level);
                },
                [] { return DropDrawing::chosen() == DropDrawing::Kind::raster || DropGraphics::shared().ready(); })));
    });
}

}  // namespace murmelo

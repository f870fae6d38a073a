#pragma once
#include "onboarding/MagicMath.h"

#include <QSize>

namespace murmelo {

// The timing of the light that opens where the presence indicator lives at the end of the
// welcome scene.
struct MagicLightWelcome {
    // Seconds from the start of the reveal until the light has fallen back to nothing.
    static constexpr float duration(bool reduced) { return reduced ? 2.0f : 4.6f; }

    // How far the light is open t seconds after the reveal began: it rises over 1.05 s
    // (0.25 s reduced), holds, and is back at 0 exactly at the duration.
    static float reveal(float t, bool reduced) {
        if (t < 0) return 0;
        const float rise = reduced ? magicEase(t * 4) : magicEase(t / 1.05f);
        const float fall = reduced ? magicEase((t - 1.55f) / 0.45f) : magicEase((t - 3.05f) / 1.55f);
        return rise * (1 - fall);
    }
};

// The light's canvas in target pixels: the presence canvas at the target's pixel scale
// (never below one pixel per point), and its half-size blurs.
struct MagicLightCanvas {
    float scale = 1;
    QSize size;
    QSize blur;

    // k = target pixels per scene unit.
    static MagicLightCanvas forTarget(double targetHeightPixels, double sceneHeight, double presenceScale);
};

}  // namespace murmelo

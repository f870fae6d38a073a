#pragma once

namespace murmelo {

// The timing of the light that opens where the presence indicator lives at the end of the
// welcome scene.
struct MagicLightWelcome {
    // Seconds from the start of the reveal until the light has fallen back to nothing.
    static constexpr float duration(bool reduced) { return reduced ? 2.0f : 4.6f; }
};

}  // namespace murmelo

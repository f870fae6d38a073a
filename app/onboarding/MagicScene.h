#pragma once
#include "onboarding/MagicMath.h"
#include "onboarding/MagicMeshBuilder.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace murmelo {

struct MagicSpark {
    float3 origin;
    float3 velocity;
    float born = 0;
    float life = 0;
    float radius = 0;
    float phase = 0;  // emission angle; also the swirl and twinkle phase
    bool cool = false;
};

struct MagicTrace {
    float3 point;
    float born = 0;
};

// A rectangle in scene units, origin at the bottom left.
struct MagicRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// The model of the welcome scene: its own clock, a wand whose aim follows the pointer on a
// critically damped spring, the wave that casts the spell, the fixed finale after the cast,
// and the sparks and trail the wand sheds. It has no timer: the view advances it once per
// frame and feeds it pointer and key input. The scene is 900 units high and 900 × aspect
// wide, y up from the bottom edge.
class MagicScene {
public:
    explicit MagicScene(float aspect = 1.6f);
    // The scene for a screen of that size in points, with presenceScale set to
    // 900 / height; nothing for a screen without a usable size (a height of 0 would give
    // an infinite width and non-finite geometry).
    static std::unique_ptr<MagicScene> forScreen(double width, double height);

    static constexpr float height = 900;
    static constexpr float toolScale = 2.65f;
    static constexpr float launchDelay = 0.18f;
    static constexpr float flightDuration = 1.2f;

    float width;
    // Set once by the presenter before the first advance.
    float2 destination;
    float presenceScale = 1;
    bool reducedMotion = false;

    float time() const { return time_; }
    std::optional<float> started() const { return started_; }
    float2 aim() const { return aim_; }
    float2 aimVelocity() const { return aimVelocity_; }
    const std::vector<MagicSpark>& sparks() const { return sparks_; }
    const std::vector<MagicTrace>& trace() const { return trace_; }

    float2 viewport() const { return {width, height}; }
    bool isWaiting() const { return !started_; }
    float elapsed() const { return started_ ? time_ - *started_ : -1.0f; }
    float assembled() const;
    float charge() const;
    float formation() const;
    float finaleDuration() const;
    bool finished() const;
    float presenceTime() const;
    MagicRect presenceRect() const;
    bool gestureReady() const;

    void advance(float dt);
    void move(float2 p);
    void pointerExited();
    void summon();
    // Makes every timed value read its end state at once.
    void skip();

    MagicPose pose(std::optional<float> secondsAfterCast = std::nullopt) const;
    float3 tipWorld() const;
    float3 flight(float u) const;
    float3 unproject(float2 p, float depth) const;
    float2 tipOnScreen() const;

    MagicMeshBuilder geometry() const;
    MagicMeshBuilder effects() const;

private:
    void emitSpark(float3 at, float strength);
    // The flight's Bézier control points: the tip at launch, two bends, the destination.
    std::array<float3, 4> flightCurve() const;
    void sparkle(float3 at, float radius, float alpha, bool cool, float phase, MagicMeshBuilder& into) const;

    float time_ = 0;
    std::optional<float> started_;
    float2 aim_;
    float2 targetAim_;
    float2 aimVelocity_;
    float2 castAim_;
    float2 castVelocity_;
    float2 anchorAim_;
    std::optional<float2> anchor_;
    std::optional<float2> lastPointer_;
    float lastInput_ = -10;
    std::optional<float> gestureStart_;
    float path_ = 0;
    float2 extentMin_;
    float2 extentMax_;
    float emission_ = 0;
    MagicSeededRandom random_{91753};
    std::vector<MagicSpark> sparks_;
    std::vector<MagicTrace> trace_;
};

}  // namespace murmelo

#include "onboarding/MagicScene.h"

#include "onboarding/MagicAirRibbon.h"
#include "onboarding/MagicLightWelcome.h"
#include "onboarding/MagicWandModel.h"

#include <algorithm>
#include <cmath>

namespace murmelo {
namespace {

// The presence indicator's canvas at the top placement, in points.
constexpr double PRESENCE_CANVAS_W = 560;
constexpr double PRESENCE_CANVAS_H = 340;

constexpr float MAX_STEP = 1.0f / 15;
constexpr float SUBSTEP_RATE = 120;
constexpr int MAX_SUBSTEPS = 8;
constexpr float SPRING = 12.5f;
constexpr float2 POINTER_PER_AIM{460, 330};
constexpr std::size_t SPARK_LIMIT = 650;
constexpr std::size_t TRACE_LIMIT = 70;
constexpr float TRACE_LIFE = 0.46f;
constexpr int CAST_SPARKS = 110;
constexpr float CAST_STRENGTH = 1.3f;
constexpr float GESTURE_PATH = 300;
constexpr float GESTURE_EXTENT = 190;
constexpr float GESTURE_DURATION = 0.24f;
constexpr float TIP_LENGTH = MagicWandModel::tip.y * MagicScene::toolScale;
constexpr float ASSEMBLY_END = 2.15f;
// The comet reaches the destination here (in single precision, as the timeline adds it).
constexpr float ARRIVAL = MagicScene::launchDelay + MagicScene::flightDuration;

float clamp01(float x) { return magicClamp(x, 0, 1); }

float3 bezier(float3 p0, float3 c1, float3 c2, float3 p3, float u) {
    const float v = 1 - u;
    return p0 * (v * v * v) + c1 * (3 * v * v * u) + c2 * (3 * v * u * u) + p3 * (u * u * u);
}

// The rotation taking unit a onto unit b through their half-way vector.
float4 halfArc(float3 a, float3 b) {
    const float3 h = normalize(a + b);
    return vec4(cross(a, h), dot(a, h));
}

}  // namespace

MagicScene::MagicScene(float aspect) : width(height * aspect) {
    destination = {width / 2, 874};
    anchor_ = float2{width / 2, 450};
    lastPointer_ = float2{width / 2, 450};
}

std::unique_ptr<MagicScene> MagicScene::forScreen(double screenWidth, double screenHeight) {
    if (!(screenHeight > 0) || !(screenWidth > 0) || !std::isfinite(screenWidth) || !std::isfinite(screenHeight))
        return nullptr;
    const float aspect = float(screenWidth / screenHeight);
    if (!std::isfinite(aspect) || !std::isfinite(height * aspect) || !(aspect > 0)) return nullptr;
    auto scene = std::make_unique<MagicScene>(aspect);
    scene->presenceScale = float(height / screenHeight);
    return scene;
}

float MagicScene::assembled() const { return reducedMotion ? 1.0f : magicEase((time_ - 0.18f) / 1.55f); }

float MagicScene::charge() const {
    if (isWaiting()) return clamp01(path_ / 380);
    return 1 - magicEase(elapsed() / 1.8f);
}

float MagicScene::formation() const {
    if (reducedMotion) return isWaiting() ? magicEase(-2) : magicEase(2 * elapsed());
    if (isWaiting()) return 0;
    return magicEase((elapsed() - 1.23f) / 0.7f);
}

float MagicScene::finaleDuration() const {
    return (reducedMotion ? 0.0f : ARRIVAL) + MagicLightWelcome::duration(reducedMotion) + 0.15f;
}

bool MagicScene::finished() const { return !isWaiting() && elapsed() >= finaleDuration(); }

float MagicScene::presenceTime() const { return elapsed() - (reducedMotion ? 0.0f : ARRIVAL); }

MagicRect MagicScene::presenceRect() const {
    const double s = presenceScale;
    const double w = s * PRESENCE_CANVAS_W;
    const double h = s * PRESENCE_CANVAS_H;
    return {double(destination.x) - w / 2, double(destination.y) - h + 23.25 * s, w, h};
}

bool MagicScene::gestureReady() const {
    const float2 extent = extentMax_ - extentMin_;
    return path_ >= GESTURE_PATH && length(extent) >= GESTURE_EXTENT &&
           time_ - gestureStart_.value_or(time_) >= GESTURE_DURATION;
}

void MagicScene::advance(float dt) {
    dt = magicClamp(dt, 0, MAX_STEP);
    const int n = std::clamp(int(std::ceil(dt * SUBSTEP_RATE)), 1, MAX_SUBSTEPS);
    const float h = dt / float(n);
    const float decay = std::exp(-SPRING * h);
    for (int step = 0; step < n; ++step) {
        time_ += h;
        if (isWaiting()) {
            // The exact step of a critically damped spring, per component: stable at any h.
            const float2 x = aim_ - targetAim_;
            const float2 u = (aimVelocity_ + x * SPRING) * h;
            aim_ = targetAim_ + (x + u) * decay;
            aimVelocity_ = (aimVelocity_ - u * SPRING) * decay;

            if (!reducedMotion && magicEase((time_ - 0.18f) / 1.55f) > 0.95f) {
                const float3 tip = tipWorld();
                const float3 last = trace_.empty() ? tip : trace_.back().point;
                if (time_ - lastInput_ < 0.18f || length(aimVelocity_) > 0.08f) {
                    const float d = length(last - tip);
                    if (trace_.empty() || d > 1.4f) trace_.push_back({tip, time_});
                    const float speed = d / std::max(h, 0.001f);
                    const float strength = std::min(speed / 900, 1.0f) + 0.5f;
                    emission_ += h * (std::min(speed * 0.24f, 400.0f) + 90);
                    while (emission_ >= 1) {
                        emitSpark(tip, strength);
                        emission_ -= 1;
                    }
                }
                // Cast when the user pauses after a whole wave, or when the wave goes on.
                if (gestureReady() && time_ - lastInput_ > 0.16f)
                    summon();
                else if (gestureReady() && time_ - gestureStart_.value_or(time_) > 1.15f)
                    summon();
            }
            if (time_ - lastInput_ > 0.85f && !gestureReady()) {
                gestureStart_.reset();
                path_ = 0;
            }
        }
        std::erase_if(sparks_, [&](const MagicSpark& s) { return time_ - s.born > s.life; });
        if (sparks_.size() > SPARK_LIMIT)
            sparks_.erase(sparks_.begin(), sparks_.begin() + std::ptrdiff_t(sparks_.size() - SPARK_LIMIT));
        std::erase_if(trace_, [&](const MagicTrace& t) { return time_ - t.born > TRACE_LIFE; });
        if (trace_.size() > TRACE_LIMIT)
            trace_.erase(trace_.begin(), trace_.begin() + std::ptrdiff_t(trace_.size() - TRACE_LIMIT));
    }
}

void MagicScene::move(float2 p) {
    if (started_ || !std::isfinite(p.x) || !std::isfinite(p.y)) return;
    p = {magicClamp(p.x, 0, width), magicClamp(p.y, 0, height)};
    if (!anchor_ || !lastPointer_) {
        anchor_ = p;
        anchorAim_ = aim_;
        lastPointer_ = p;
        return;
    }
    const float2 target = anchorAim_ + (p - *anchor_) / POINTER_PER_AIM;
    targetAim_ = {magicClamp(target.x, -1, 1), magicClamp(target.y, -1, 1)};
    if (reducedMotion || magicEase((time_ - 0.18f) / 1.55f) <= 0.99f) return;
    const float d = length(p - *lastPointer_);
    if (d < 1.2f) return;  // tiny moves add up until they reach 1.2 units
    const float2 previous = *lastPointer_;
    lastPointer_ = p;
    if (!gestureStart_) {
        gestureStart_ = time_;
        extentMin_ = {std::min(previous.x, p.x), std::min(previous.y, p.y)};
        extentMax_ = {std::max(previous.x, p.x), std::max(previous.y, p.y)};
    } else {
        extentMin_ = {std::min(extentMin_.x, p.x), std::min(extentMin_.y, p.y)};
        extentMax_ = {std::max(extentMax_.x, p.x), std::max(extentMax_.y, p.y)};
    }
    path_ += std::min(d, 45.0f);  // one jump of the pointer is no wave
    lastInput_ = time_;
}

void MagicScene::pointerExited() {
    anchor_.reset();
    lastPointer_.reset();
    gestureStart_.reset();
    path_ = 0;
    targetAim_ = aim_;
}

void MagicScene::summon() {
    if (started_) return;
    castAim_ = aim_;
    castVelocity_ = aimVelocity_;
    started_ = time_;
    if (reducedMotion) return;
    const float3 tip = tipWorld();
    for (int i = 0; i < CAST_SPARKS; ++i) emitSpark(tip, CAST_STRENGTH);
}

void MagicScene::skip() { started_ = time_ - finaleDuration() - 1; }

void MagicScene::emitSpark(float3 at, float s) {
    const float r1 = random_.unit();
    const float r2 = random_.unit();
    const float r3 = random_.unit();
    const float r4 = random_.unit();
    const float r5 = random_.unit();
    const float r6 = random_.unit();
    const float r7 = random_.unit();
    const float theta = 2 * MAGIC_PI * r1;
    const float3 velocity{std::cos(theta) * (25 + 85 * r2) * s, (20 + 115 * r3) * s,
                          std::sin(theta) * (35 + 100 * r4) * s};
    sparks_.push_back({at, velocity, time_, 0.4f + 0.9f * r5, 0.75f + 5 * r6 * r6 * r6, theta, r7 < 0.23f});
}

float3 MagicScene::unproject(float2 p, float depth) const {
    const float g = 1 - depth / MagicProjection::focalDistance;
    return {(p.x - width / 2) * g + width / 2, (p.y - 450) * g + 450, depth};
}

MagicPose MagicScene::pose(std::optional<float> secondsAfterCast) const {
    const float e = secondsAfterCast.value_or(elapsed());
    const bool waiting = isWaiting();
    const float c = waiting ? time_ : *started_ + std::max(e, 0.0f);
    const float tau = std::max(e, 0.0f);
    const float2 a = waiting ? aim_ : castAim_ + castVelocity_ * (tau * std::exp(-7 * tau));
    const float lift = (waiting || reducedMotion) ? 0.0f : magicEase((e - 0.6f) / 1.2f);
    const float hover =
        reducedMotion ? 0.0f : magicEase((c - 0.18f) / 1.55f) * (waiting ? 1.0f : 1 - magicEase(e / 0.55f));
    const float wx = 9 * hover * std::sin(1.65f * c);
    const float wy = 6 * hover * std::sin(1.27f * c + 0.5f);
    const float wz = 14 * hover * std::sin(1.4f * c);

    const float2 grip{0.65f * width + 12 * a.x + 190 * lift + wx, -130 + 6 * a.y - 760 * lift + wy};
    const float3 p = unproject(grip, 650 + wz);
    const float2 target{width / 2 + 365 * a.x + 35 * lift + wx, 450 + 208 * a.y - 10 * lift + wy};
    const float3 camera{width / 2, 450, MagicProjection::focalDistance};
    const float3 ray = normalize({target.x - width / 2, target.y - 450, -MagicProjection::focalDistance});
    // The point on the camera ray through the target at the tip's distance from the grip,
    // the farther of the two: the wand points into the screen and its tip is seen at target.
    const float b = dot(camera - p, ray);
    const float k = lengthSquared(camera - p);
    const float s = std::sqrt(std::max(b * b - k + TIP_LENGTH * TIP_LENGTH, 0.0f)) - b;
    const float3 q = camera + ray * s;
    const float3 d = normalize(q - p);

    const float3 y{0, 1, 0};
    float4 qAim;
    if (d.y >= 0) {
        qAim = halfArc(y, d);
    } else if (lengthSquared(y + d) <= std::ldexp(1.0f, -46)) {
        qAim = {0, 0, -1, 0};
    } else {
        const float3 m = normalize(y + d);
        qAim = magicQuaternionProduct(halfArc(m, d), halfArc(y, m));
    }
    const float roll = 0.4f * a.x - 0.3f + 0.055f * hover * std::sin(1.13f * c);
    const float4 qRoll{0, std::sin(roll / 2), 0, std::cos(roll / 2)};
    return {p, magicQuaternionProduct(qAim, qRoll)};
}

float3 MagicScene::tipWorld() const { return pose().point(MagicWandModel::tip * toolScale); }

float2 MagicScene::tipOnScreen() const { return MagicProjection::screenPoint(tipWorld(), viewport()); }

std::array<float3, 4> MagicScene::flightCurve() const {
    const float3 p0 = pose(launchDelay).point(MagicWandModel::tip * toolScale);
    const float2 s = MagicProjection::screenPoint(p0, viewport());
    return {p0, unproject(s + float2{100, 130}, 820), unproject(destination + float2{155, -115}, 310),
            unproject(destination, 15)};
}

float3 MagicScene::flight(float u) const {
    const auto [p0, c1, c2, p3] = flightCurve();
    return bezier(p0, c1, c2, p3, u);
}

MagicMeshBuilder MagicScene::geometry() const {
    if (isWaiting() || (elapsed() < 1.8f && !reducedMotion)) return MagicWandModel::mesh(pose(), toolScale);
    return {};
}

void MagicScene::sparkle(float3 at, float radius, float alpha, bool cool, float phase, MagicMeshBuilder& into) const {
    const float3 colour = cool ? float3{0.56f, 0.83f, 1.0f} : float3{1.0f, 0.79f, 0.4f};
    const float wave = std::sin(4.5f * time_ + phase);
    const float twinkle = 0.65f + 0.35f * wave * wave;
    MagicAirRibbon::spot(at, 4 * radius, vec4(colour, 0.11f * alpha), 10, into);
    MagicAirRibbon::spot(at, 1.6f * radius, vec4(colour, alpha * twinkle), 12, into);
}

MagicMeshBuilder MagicScene::effects() const {
    MagicMeshBuilder out;
    const bool waiting = isWaiting();
    const float e = elapsed();

    if (!reducedMotion && time_ < ASSEMBLY_END) {
        const MagicPose now = pose();
        for (int i = 0; i < 540; ++i) {
            const float f = float(i) / 539;
            const float a = 2.39996f * float(i);
            const float k = magicEase((time_ - 0.03f - 0.58f * f) / 1.15f);
            const float rho = 2 + 7 * (1 - f);
            const float3 local =
                float3{std::cos(a) * rho, f * (MagicWandModel::tip.y + 54) - 54, std::sin(a) * rho} * toolScale;
            const float3 target = now.point(local);
            const float sigma = a + 5.5f * (1 - k);
            const float spread = (1 - k) * (80 + 60 * std::sin(1.7f * a));
            const float3 position =
                target + float3{std::cos(sigma) * spread, 1.9f * std::sin(0.75f * sigma) * spread, std::sin(sigma) * spread};
            const float alpha = magicEase(time_ / 0.2f) * (1 - magicEase((k - 0.77f) / 0.23f));
            sparkle(position, 1.1f + 0.37f * float(i % 7), alpha, i % 5 == 0, a, out);
        }
    }

    if (waiting && (reducedMotion || assembled() > 0.7f)) {
        const float3 tip = tipWorld();
        const float pulse = reducedMotion ? 1.0f : 0.92f + 0.08f * std::sin(2.4f * time_);
        const float g = pulse * (0.38f + 0.62f * charge());
        MagicAirRibbon::spot(tip, 48, {0.4f, 0.74f, 1.0f, 0.09f * g}, 10, out);
        MagicAirRibbon::spot(tip, 21, {1.0f, 0.72f, 0.28f, 0.5f * g}, 10, out);
        sparkle(tip, 7, 0.95f, false, 0, out);
    }

    if (!reducedMotion) {
        if (trace_.size() >= 2) {
            const float fade = clamp01(1 - (time_ - trace_.back().born) / TRACE_LIFE);
            std::vector<float3> points;
            points.reserve(trace_.size());
            for (const MagicTrace& t : trace_) points.push_back(t.point);
            MagicAirRibbon::plume(MagicAirRibbon::smooth(points), 0.55f * fade, time_, out);
        }
        for (const MagicSpark& s : sparks_) {
            const float age = time_ - s.born;
            const float u = clamp01(age / s.life);
            const float theta = s.phase + 3 * age;
            const float3 position = s.origin + s.velocity * age +
                                    float3{12 * age * std::sin(theta), -44 * age * age, 18 * age * std::cos(theta)};
            sparkle(position, s.radius * (1 - 0.4f * u), std::pow(1 - u, 1.5f), s.cool, s.phase, out);
        }
        if (!waiting && e >= 0.18f && e < 2.1f) {
            const float p = clamp01((e - 0.18f) / 1.2f);
            const float head = p * p * (3 - 2 * p);
            const float fade = 1 - magicEase((e - 1.45f) / 0.6f);
            const auto [p0, c1, c2, p3] = flightCurve();
            for (int i = 0; i < 280; ++i) {
                const float o = float(i) / 279;
                const float a = 2.39996f * float(i);
                const float t = std::max(0.0f, head - 0.27f * o);
                const float w = (8 + 38 * o) * (1 - magicEase((t - 0.72f) / 0.28f));
                const float3 base = bezier(p0, c1, c2, p3, t);
                const float phi = 5 * p + a;
                const float3 position = base + float3{w * std::cos(phi), w * std::sin(phi), 1.5f * w * std::sin(a)};
                sparkle(position, 1 + 0.42f * float(i % 9), fade * (1 - 0.72f * o), i % 4 == 0, a, out);
            }
            const float3 h = bezier(p0, c1, c2, p3, head);
            MagicAirRibbon::spot(h, 52, {0.5f, 0.8f, 1.0f, 0.18f * fade}, 10, out);
            MagicAirRibbon::spot(h, 22, {1.0f, 0.86f, 0.51f, 0.8f * fade}, 10, out);
        }
    }

    const float formed = formation();
    if (formed > 0) {
        const float3 d = unproject(destination, 12);
        const float k = formed * (waiting ? 1.0f : 1 - magicEase((e - 1.95f) / 0.55f));
        MagicAirRibbon::spot(d, 65, {0.48f, 0.82f, 1.0f, 0.3f * k}, 10, out);
        MagicAirRibbon::spot(d, 19, {1.0f, 0.87f, 0.65f, 0.7f * k}, 10, out);
    }
    return out;
}

}  // namespace murmelo

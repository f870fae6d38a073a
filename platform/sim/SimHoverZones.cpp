#include "sim/SimHoverZones.h"

#include <algorithm>

namespace murmelo::sim {

class SimHoverZones::Zone : public HoverZone {
public:
    explicit Zone(SimHoverZones& owner) : owner_(&owner) {}
    ~Zone() override {
        if (owner_) owner_->removed(this);
    }
    void setFrame(const QRectF& frame) override {
        frame_ = frame;
        if (owner_) owner_->recheck();
    }
    QRectF frame() const override { return frame_; }
    void setIgnoresMouse(bool ignores) override {
        ignores_ = ignores;
        if (owner_) owner_->recheck();
    }
    bool ignoresMouse() const override { return ignores_; }

    SimHoverZones* owner_;
    QRectF frame_;
    bool ignores_ = false;
    bool inside_ = false;
};

SimHoverZones::~SimHoverZones() {
    for (Zone* z : zones_) z->owner_ = nullptr;
}

std::unique_ptr<HoverZone> SimHoverZones::make() {
    auto zone = std::make_unique<Zone>(*this);
    zones_.push_back(zone.get());
    return zone;
}

void SimHoverZones::removed(Zone* zone) { zones_.erase(std::remove(zones_.begin(), zones_.end(), zone), zones_.end()); }

std::vector<HoverZone*> SimHoverZones::zones() const { return {zones_.begin(), zones_.end()}; }

void SimHoverZones::movePointer(QPointF at) {
    screens_.setMouse(at);
    recheck();
}

// Leaving is told before entering; a callback may remove or reframe zones, so each step
// starts from the zones alive then.
void SimHoverZones::recheck() {
    const QPointF at = screens_.mouseLocation();
    for (bool entering : {false, true}) {
        const std::vector<Zone*> now = zones_;
        for (Zone* z : now) {
            if (std::find(zones_.begin(), zones_.end(), z) == zones_.end()) continue;
            const bool inside = !z->ignores_ && z->frame_.contains(at);
            if (inside == z->inside_ || inside != entering) continue;
            z->inside_ = inside;
            if (inside && z->entered) z->entered();
            if (!inside && z->exited) z->exited();
        }
    }
}

bool SimHoverZones::press(bool rightButton) {
    const QPointF at = screens_.mouseLocation();
    for (Zone* z : std::vector<Zone*>(zones_))
        if (!z->ignores_ && z->frame_.contains(at)) {
            if (z->pressed) z->pressed(rightButton);
            return true;
        }
    return false;
}

}  // namespace murmelo::sim

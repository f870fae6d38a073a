#pragma once
#include "platform/HoverZones.h"
#include "sim/SimScreens.h"

#include <vector>

namespace murmelo::sim {

// Hover zones under a simulated pointer: moving the pointer reports entering and leaving to
// the zones that feel the mouse, as the X server does; a zone that starts ignoring the mouse
// while the pointer is on it reports leaving. The pointer is also the screens' mouse location.
class SimHoverZones : public HoverZones {
public:
    explicit SimHoverZones(SimScreens& screens) : screens_(screens) {}
    ~SimHoverZones() override;

    std::unique_ptr<HoverZone> make() override;

    void movePointer(QPointF at);
    // A press at the pointer's place; false when no zone took it.
    bool press(bool rightButton = false);
    // The zones alive now, in the order they were made.
    std::vector<HoverZone*> zones() const;

private:
    class Zone;
    friend class Zone;
    void removed(Zone* zone);
    void recheck();

    SimScreens& screens_;
    std::vector<Zone*> zones_;
};

}  // namespace murmelo::sim

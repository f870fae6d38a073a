#pragma once
#include <QRectF>
#include <functional>
#include <memory>

namespace murmelo {

// An invisible window that only feels the pointer: it reports the pointer entering and
// leaving it and the buttons pressed on it, and lets every other event through to nothing.
// Frames are in screen points, origin bottom-left, y up (as Screens gives them).
class HoverZone {
public:
    virtual ~HoverZone() = default;
    virtual void setFrame(const QRectF& frame) = 0;
    virtual QRectF frame() const = 0;
    // An ignoring zone takes no pointer events at all: the pointer reaches what lies below.
    virtual void setIgnoresMouse(bool ignores) = 0;
    virtual bool ignoresMouse() const = 0;

    // Set by the owner; called on the main thread.
    std::function<void()> entered;
    std::function<void()> exited;
    std::function<void(bool rightButton)> pressed;
};

// Makes hover zones; each is above other windows from the moment it is made and goes away
// with its object.
class HoverZones {
public:
    virtual ~HoverZones() = default;
    virtual std::unique_ptr<HoverZone> make() = 0;

    static HoverZones& shared();
    static void install(HoverZones* zones);
};

}  // namespace murmelo

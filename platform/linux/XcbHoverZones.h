#pragma once
#include "platform/HoverZones.h"

#include <QObject>
#include <map>

struct xcb_connection_t;
class QSocketNotifier;

namespace murmelo::linuxdesktop {

// Hover zones as X11 InputOnly windows outside the window manager's care (override-redirect):
// they draw nothing, so they stay invisible with or without a compositor, and they feel the
// pointer's crossings and presses. A zone that ignores the mouse is unmapped. The zones speak
// over an X connection of their own, read on the main thread.
class XcbHoverZones : public QObject, public HoverZones {
public:
    XcbHoverZones();
    ~XcbHoverZones() override;

    bool connected() const { return conn_ != nullptr; }
    std::unique_ptr<HoverZone> make() override;

private:
    class Zone;
    friend class Zone;
    void drain();

    xcb_connection_t* conn_ = nullptr;
    unsigned int root_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    std::map<unsigned int, Zone*> zones_;
};

}  // namespace murmelo::linuxdesktop

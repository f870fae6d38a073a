#include "linux/XcbHoverZones.h"

#include "platform/Screens.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <cmath>
#include <xcb/xcb.h>

namespace murmelo::linuxdesktop {

class XcbHoverZones::Zone : public HoverZone {
public:
    Zone(XcbHoverZones& owner, xcb_window_t window) : owner_(owner), window_(window) {}
    ~Zone() override {
        owner_.zones_.erase(window_);
        xcb_destroy_window(owner_.conn_, window_);
        xcb_flush(owner_.conn_);
    }

    void setFrame(const QRectF& frame) override {
        frame_ = frame;
        // Screens are in Qt's logical pixels; X wants device pixels.
        const double ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
        const QRectF native = Screens::shared().toNative(frame);
        const uint32_t values[] = {uint32_t(std::lround(native.x() * ratio)), uint32_t(std::lround(native.y() * ratio)),
                                   uint32_t(std::max(1L, std::lround(native.width() * ratio))),
                                   uint32_t(std::max(1L, std::lround(native.height() * ratio)))};
        xcb_configure_window(owner_.conn_, window_,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        xcb_flush(owner_.conn_);
    }
    QRectF frame() const override { return frame_; }

    void setIgnoresMouse(bool ignores) override {
        if (ignores == ignores_) return;
        ignores_ = ignores;
        if (ignores) {
            xcb_unmap_window(owner_.conn_, window_);
        } else {
            mapOnTop();
        }
        xcb_flush(owner_.conn_);
    }
    bool ignoresMouse() const override { return ignores_; }

    void mapOnTop() {
        xcb_map_window(owner_.conn_, window_);
        const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(owner_.conn_, window_, XCB_CONFIG_WINDOW_STACK_MODE, above);
    }

    void crossed(bool in) {
        if (in == inside_) return;
        inside_ = in;
        if (in && entered) entered();
        if (!in && exited) exited();
    }

    XcbHoverZones& owner_;
    xcb_window_t window_;
    QRectF frame_;
    bool ignores_ = false;
    bool inside_ = false;
};

XcbHoverZones::XcbHoverZones() {
    int screenNumber = 0;
    conn_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(conn_)) {
        xcb_disconnect(conn_);
        conn_ = nullptr;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    root_ = it.data->root;
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(conn_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });
}

// Lives as long as the process, after every zone.
XcbHoverZones::~XcbHoverZones() {
    if (conn_) xcb_disconnect(conn_);
}

std::unique_ptr<HoverZone> XcbHoverZones::make() {
    if (!conn_) return nullptr;
    const xcb_window_t window = xcb_generate_id(conn_);
    const uint32_t mask = XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
    const uint32_t values[] = {1, XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
                                      XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, mask, values);
    static const char name[] = "murmelo hover zone";
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof(name) - 1,
                        name);
    auto zone = std::make_unique<Zone>(*this, window);
    zones_[window] = zone.get();
    zone->mapOnTop();
    xcb_flush(conn_);
    return zone;
}

void XcbHoverZones::drain() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_ENTER_NOTIFY || type == XCB_LEAVE_NOTIFY) {
            const auto* crossing = reinterpret_cast<xcb_enter_notify_event_t*>(event);
            const auto found = zones_.find(crossing->event);
            // A crossing into one of the zone's own inferiors is no crossing of the zone.
            if (found != zones_.end() && crossing->detail != XCB_NOTIFY_DETAIL_INFERIOR)
                found->second->crossed(type == XCB_ENTER_NOTIFY);
        } else if (type == XCB_BUTTON_PRESS) {
            const auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
            const auto found = zones_.find(press->event);
            if (found != zones_.end() && (press->detail == 1 || press->detail == 3) && found->second->pressed)
                found->second->pressed(press->detail == 3);
        }
        free(event);
    }
    if (conn_ && xcb_connection_has_error(conn_)) notifier_->setEnabled(false);
}

}  // namespace murmelo::linuxdesktop

#include "linux/DisplayClaim.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/res.h>

namespace murmelo::linuxdesktop {
namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

qint64 cardinal(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    if (property == XCB_ATOM_NONE) return -1;
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_CARDINAL, 0, 1), nullptr),
        &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return -1;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

// The process behind the connection that made the window, as the server learnt it from the
// socket (local clients only); 0 when the server cannot say.
qint64 processOfClient(xcb_connection_t* c, xcb_window_t window) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_res_id);
    if (!extension || !extension->present) return 0;
    std::free(xcb_res_query_version_reply(c, xcb_res_query_version(c, 1, 2), nullptr));
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    Reply<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr), &std::free);
    if (!reply) return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(it.data) >= 1)
            return *xcb_res_client_id_value_value(it.data);
    }
    return 0;
}

qint64 accountOfProcess(qint64 pid) {
    struct stat st {};
    const QByteArray path = "/proc/" + QByteArray::number(pid);
    return pid > 0 && ::stat(path.constData(), &st) == 0 ? qint64(st.st_uid) : -1;
}

}  // namespace

std::optional<DisplayHolder> claimDisplay(xcb_connection_t* c) {
    if (!c || xcb_connection_has_error(c)) return std::nullopt;
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    if (!screens.rem) return std::nullopt;
    const xcb_atom_t selection = atomNamed(c, "_MURMELO_COPY");
    const xcb_atom_t accountAtom = atomNamed(c, "_MURMELO_ACCOUNT");
    const xcb_atom_t pidAtom = atomNamed(c, "_NET_WM_PID");
    if (selection == XCB_ATOM_NONE) return std::nullopt;

    const uint32_t ownAccount = uint32_t(::geteuid());
    const uint32_t ownPid = uint32_t(::getpid());
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, 0, window, screens.data->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // What a server without the X-Resource extension leaves to tell the holder by.
    if (accountAtom != XCB_ATOM_NONE)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, accountAtom, XCB_ATOM_CARDINAL, 32, 1, &ownAccount);
    if (pidAtom != XCB_ATOM_NONE)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, pidAtom, XCB_ATOM_CARDINAL, 32, 1, &ownPid);

    xcb_grab_server(c);
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr), &std::free);
    std::optional<DisplayHolder> other;
    const xcb_window_t holder = owner ? owner->owner : xcb_window_t(XCB_NONE);
    if (holder == XCB_NONE) {
        xcb_set_selection_owner(c, window, selection, XCB_CURRENT_TIME);
    } else {
        DisplayHolder h;
        h.pid = processOfClient(c, holder);
        h.uid = accountOfProcess(h.pid);
        if (h.uid < 0) h.uid = cardinal(c, holder, accountAtom);
        if (h.pid <= 0) h.pid = std::max<qint64>(0, cardinal(c, holder, pidAtom));
        if (h.uid != qint64(ownAccount)) other = h;
    }
    xcb_ungrab_server(c);
    if (holder != XCB_NONE) xcb_destroy_window(c, window);
    xcb_flush(c);
    return other;
}

std::optional<DisplayHolder> claimDisplay() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    return claimDisplay(x11->connection());
}

}  // namespace murmelo::linuxdesktop

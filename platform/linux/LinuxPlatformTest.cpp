#include "linux/LinuxPlatform.h"

#include "ScopedEnv.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <optional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using murmelo::linuxdesktop::platformHasDisplay;
using murmelo::test::ScopedEnv;

// A platform named without its display (a text console, ssh) is refused before Qt aborts on it.
TEST(LinuxPlatform, APlatformAskedForByNameHasADisplayOnlyWhereItsServerIs) {
    QTemporaryDir runtime;
    // A compositor's socket in the runtime folder.
    const QByteArray socketPath = QFile::encodeName(runtime.filePath("wayland-1"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    QFile(runtime.filePath("wayland-0")).open(QIODevice::WriteOnly);  // a plain file is no socket

    struct Case {
        const char* platforms;
        std::optional<QByteArray> display, waylandDisplay;
        bool has;
        bool x11;  // X11 is what Qt takes: its display's answer is to be waited for, and bounded
    };
    const Case cases[] = {
        {"xcb", std::nullopt, std::nullopt, false, false},
        {"xcb", QByteArray(""), std::nullopt, false, false},
        {"xcb", QByteArray(":5"), std::nullopt, true, true},
        {"xcb:nograb", QByteArray(":5"), std::nullopt, true, true},
        {"wayland", std::nullopt, std::nullopt, false, false},          // wayland-0 is not a socket
        {"wayland", std::nullopt, QByteArray("wayland-1"), true, false},
        {"wayland-egl", std::nullopt, socketPath, true, false},           // a path of its own
        {"wayland", std::nullopt, QByteArray("wayland-9"), false, false},
        {"wayland;xcb", QByteArray(":5"), std::nullopt, true, true},    // no compositor: X11 it is
        {"wayland;xcb", QByteArray(":5"), QByteArray("wayland-1"), true, false},
        {"offscreen;xcb", QByteArray(":5"), std::nullopt, true, false},
        {"offscreen", std::nullopt, std::nullopt, true, false},
        {"minimal", std::nullopt, std::nullopt, true, false},
    };
    ScopedEnv run("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    for (const Case& c : cases) {
        ScopedEnv display("DISPLAY", c.display);
        ScopedEnv wayland("WAYLAND_DISPLAY", c.waylandDisplay);
        EXPECT_EQ(platformHasDisplay(c.platforms), c.has)
            << c.platforms << " DISPLAY=" << c.display.value_or("(unset)").constData()
            << " WAYLAND_DISPLAY=" << c.waylandDisplay.value_or("(unset)").constData();
        EXPECT_EQ(murmelo::linuxdesktop::platformIsX11(c.platforms), c.x11)
            << c.platforms << " DISPLAY=" << c.display.value_or("(unset)").constData()
            << " WAYLAND_DISPLAY=" << c.waylandDisplay.value_or("(unset)").constData();
    }
    ::close(listener);
}

#include "AtspiThread.h"

#include "linux/AtspiAccessibility.h"

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <memory>

// GLib's headers use "signals" as a name, which Qt defines as a macro.
#undef signals
#include <atspi/atspi.h>

namespace murmelo::test {

void onAtspiThread(const std::function<void()>& fn) {
    // No bound of our own: every D-Bus call of libatspi has its time-out, and fn refers to the
    // caller's objects, so it must have ended before the caller goes on.
    auto done = std::make_shared<std::atomic<bool>>(false);
    linuxdesktop::AtspiAccessibility::post([&fn, done] {
        atspi_init();  // connected already when the backend's thread started; once more is nothing
        fn();
        *done = true;
    });
    while (!*done) {
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

}  // namespace murmelo::test

#pragma once
#include "platform/GraphicsDriver.h"

#include <thread>
#include <vector>

namespace murmelo::linuxdesktop {

// The GLX driver loaded ahead: a thread opens a connection of its own to the X server and asks
// GLX about it, which loads the vendor library and the driver for the screen (Mesa's, with
// LLVM, on a software renderer); the libraries that came with it are held open, so that they
// stay when the connection closes, and Qt's first surface on its own connection finds them.
class GlxGraphicsDriver : public GraphicsDriver {
public:
    ~GlxGraphicsDriver() override;
    void loadAhead(std::function<void(const QString&)> ready) override;

    // Waits for the loading thread to end; its answers may still be queued.
    void join();

    // On any thread: loads the driver and answers the log line (what was loaded and how long it
    // took, or why nothing was).
    static QString load();

private:
    enum class State { idle, loading, loaded };
    State state_ = State::idle;
    QString outcome_;
    std::thread loader_;
    std::vector<std::function<void(const QString&)>> waiting_;
};

}  // namespace murmelo::linuxdesktop

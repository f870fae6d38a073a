#pragma once
#include <QString>
#include <functional>

namespace murmelo {

// The system's OpenGL driver. The program's first OpenGL surface loads it (on a software
// renderer a compiler library of a hundred megabytes, a few hundred milliseconds); loaded
// ahead on a thread of its own, that first surface finds it in.
class GraphicsDriver {
public:
    virtual ~GraphicsDriver() = default;

    // Loads the driver off the main thread, then calls ready on the main queue with a line for
    // the log saying what was loaded or why nothing was; once loaded, ready comes on the main
    // queue at once. Main thread.
    virtual void loadAhead(std::function<void(const QString& outcome)> ready) = 0;

    static GraphicsDriver& shared();
    static void install(GraphicsDriver* driver);
};

}  // namespace murmelo

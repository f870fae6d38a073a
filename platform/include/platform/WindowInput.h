#pragma once
#include <QRegion>
#include <optional>

class QWindow;

namespace murmelo {

// Which part of a window takes the pointer. A translucent window draws beyond the part it
// answers for (a shadow, a margin); clicks outside that part go to what lies below it;
// whether a window that no window manager stacks stays above the others; and whether the
// window manager may ever hand a window the keyboard.
class WindowInput {
public:
    virtual ~WindowInput() = default;
    // The region in the window's coordinates; none gives the whole window back its clicks.
    virtual void setInputRegion(QWindow& window, const std::optional<QRegion>& region) = 0;
    // While on, the window is raised again whenever another program's window comes above it
    // (the window manager raised it); our own windows may stand above it. Main thread.
    virtual void keepOnTop(QWindow& window, bool on) = 0;
    // The window never takes the keyboard: the window manager neither gives it the focus nor
    // falls back to it when the window that had the focus closes (it would park the focus
    // there, and the person's keys and dictations would go nowhere). Before it is shown.
    virtual void neverFocused(QWindow& window) = 0;

    static WindowInput& shared();
    static void install(WindowInput* input);
};

}  // namespace murmelo

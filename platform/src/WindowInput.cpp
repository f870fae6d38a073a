#include "platform/WindowInput.h"

#include "platform/Service.h"

namespace murmelo {
namespace {

// Before a backend is installed there is no window system to tell.
class NoWindowInput : public WindowInput {
public:
    void setInputRegion(QWindow&, const std::optional<QRegion>&) override {}
    void keepOnTop(QWindow&, bool) override {}
    void neverFocused(QWindow&) override {}
};

}  // namespace

WindowInput& WindowInput::shared() {
    if (auto* w = installedService<WindowInput>()) return *w;
    static NoWindowInput none;
    return none;
}

void WindowInput::install(WindowInput* input) { installService<WindowInput>(input); }

}  // namespace murmelo

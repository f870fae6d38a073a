#pragma once
#include "platform/WindowInput.h"

typedef struct _XDisplay Display;

namespace murmelo::linuxdesktop {

// The window's input shape (X Shape extension): its painted shape stays as it is. Own X
// connection; window ids are the server's, shared with Qt's.
class X11WindowInput : public WindowInput {
public:
    explicit X11WindowInput(const QString& displayName = {});
    ~X11WindowInput() override;
    void setInputRegion(QWindow& window, const std::optional<QRegion>& region) override;

private:
    Display* dpy_ = nullptr;
};

}  // namespace murmelo::linuxdesktop

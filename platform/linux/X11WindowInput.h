#pragma once
#include "platform/WindowInput.h"

#include <QObject>
#include <vector>

typedef struct _XDisplay Display;

namespace murmelo::linuxdesktop {

// The window's input shape (X Shape extension): its painted shape stays as it is. Windows kept
// on top: the root's restacking events (structure notifications of its children) are watched
// while one is kept, and a kept window that another client's window covers is raised again.
// A window that never takes the keyboard is one of the "no input" kind to the window manager:
// no input hint and no offer to take the focus (WM_TAKE_FOCUS).
// Own X connection; window ids are the server's, shared with Qt's.
class X11WindowInput : public QObject, public WindowInput {
public:
    explicit X11WindowInput(const QString& displayName = {});
    ~X11WindowInput() override;
    void setInputRegion(QWindow& window, const std::optional<QRegion>& region) override;
    void keepOnTop(QWindow& window, bool on) override;
    void neverFocused(QWindow& window) override;

private:
    void readEvents();
    void restack();

    Display* dpy_ = nullptr;
    std::vector<unsigned long> kept_;
    bool watching_ = false;
};

}  // namespace murmelo::linuxdesktop

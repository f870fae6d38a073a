#pragma once
#include "onboarding/MagicOnboarding.h"

#include <QPointF>
#include <functional>

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QWindow;

namespace murmelo {

// The scene window's pointer, keys and keyboard focus, whichever way its frames are drawn:
// the pointer hidden over the scene (the wand stands in) and the arrow along the bottom, a
// click taken by the skip button only, Escape and Space, and the end of the scene when the
// window loses the keyboard it once had or is closed.
class MagicWindowInput {
public:
    MagicWindowInput(QWindow& window, MagicView& view, MagicHUD& hud) : window_(window), view_(view), hud_(hud) {}

    void updatePointer();
    void mouseMoved(QMouseEvent* event);
    void mousePressed(QMouseEvent* event);
    // True when the key was the scene's.
    bool keyPressed(QKeyEvent* event);
    // Focus, leave and close; `running` while the scene's frames run.
    void event(QEvent* event, bool running, const std::function<void()>& onDeactivated);

private:
    // Points of the window with the origin at the bottom left.
    QPointF flipped(QPointF p) const;

    QWindow& window_;
    MagicView& view_;
    MagicHUD& hud_;
    bool wasActive_ = false;
    QPointF lastPointer_{-1, -1};
};

}  // namespace murmelo

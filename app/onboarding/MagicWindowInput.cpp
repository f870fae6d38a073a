#include "onboarding/MagicWindowInput.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace murmelo {

QPointF MagicWindowInput::flipped(QPointF p) const { return {p.x(), window_.height() - p.y()}; }

void MagicWindowInput::updatePointer() {
    window_.setCursor(view_.hidesPointerAt(flipped(lastPointer_), window_.size()) ? Qt::BlankCursor : Qt::ArrowCursor);
}

void MagicWindowInput::mouseMoved(QMouseEvent* event) {
    lastPointer_ = event->position();
    view_.mouseMoved(flipped(lastPointer_), window_.size());
    updatePointer();
}

void MagicWindowInput::mousePressed(QMouseEvent* event) {
    // Only the skip button takes a click; elsewhere the scene has nothing to do with it.
    hud_.click(flipped(event->position()));
}

bool MagicWindowInput::keyPressed(QKeyEvent* event) {
    const int code = event->key() == Qt::Key_Escape ? MagicView::KEY_ESCAPE
                     : event->key() == Qt::Key_Space ? MagicView::KEY_SPACE
                                                     : -1;
    return code >= 0 && view_.keyDown(code);
}

void MagicWindowInput::event(QEvent* event, bool running, const std::function<void()>& onDeactivated) {
    switch (event->type()) {
    case QEvent::FocusIn: wasActive_ = true; break;
    case QEvent::FocusOut:
        // Losing the keyboard it once had ends the scene; not having had it yet does not.
        if (wasActive_ && onDeactivated) onDeactivated();
        break;
    case QEvent::Leave:
        if (running) view_.mouseExited();
        break;
    case QEvent::Close:
        if (onDeactivated) onDeactivated();
        break;
    default: break;
    }
}

}  // namespace murmelo

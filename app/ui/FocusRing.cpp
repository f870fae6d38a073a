#include "ui/FocusRing.h"

#include "ui/Water.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QPainterPath>

namespace murmelo {

namespace {

// The ring in the program's teal, two points wide, around the control's rounded outline.
class Ring : public QFocusFrame {
public:
    Ring() { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = Water{false, false}.teal();
        c.setAlphaF(0.9f);
        p.setPen(QPen(c, 2));
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        path.addRoundedRect(r, 6, 6);
        p.drawPath(path);
    }
};

bool fromKeyboard(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

}  // namespace

FocusRing::FocusRing(QObject* parent) : QObject(parent), frame_(new Ring) {
    qApp->installEventFilter(this);
}

FocusRing::~FocusRing() {
    if (qApp) qApp->removeEventFilter(this);
    delete frame_.data();
}

QWidget* FocusRing::ringed() const { return frame_ ? frame_->widget() : nullptr; }

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && watched->isWidgetType() && frame_) {
        auto* w = static_cast<QWidget*>(watched);
        const bool keyboard = fromKeyboard(static_cast<QFocusEvent*>(event)->reason());
        // A window itself takes no ring: only a control inside one.
        if (keyboard && !w->isWindow()) {
            frame_->setWidget(w);
            frame_->show();
        } else if (frame_->widget() != w) {
            frame_->setWidget(nullptr);
        }
    }
    return false;
}

}  // namespace murmelo

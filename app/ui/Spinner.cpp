#include "ui/Spinner.h"

#include <QPainter>
#include <QTimer>

namespace murmelo {

Spinner::Spinner(const QColor& colour, double penWidth, QWidget* parent)
    : QWidget(parent), colour_(colour), penWidth_(penWidth), timer_(new QTimer(this)) {
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour_, penWidth_);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const double inset = penWidth_ / 2 + 1;
    p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -angle_ * 16, 270 * 16);
}

// Turns only while it can be seen: a hidden spinner costs no wake-ups.
void Spinner::showEvent(QShowEvent*) { timer_->start(); }
void Spinner::hideEvent(QHideEvent*) { timer_->stop(); }

}  // namespace murmelo

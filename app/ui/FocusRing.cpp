#include "ui/FocusRing.h"

#include "ui/Water.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QScrollArea>
#include <algorithm>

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

// The ring stands above the control in the window (or in the scrolling page that holds it),
// not beside it in the control's parent: a control that fills its parent would have the ring
// cut away with everything outside the parent.
class RingAbove : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_FocusFrame_AboveWidget) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

bool fromKeyboard(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

// Whether sibling a reads before sibling b: by position across when they share some height,
// else the higher first.
bool readsBefore(const QWidget* a, const QWidget* b) {
    const QRect ra = a->geometry(), rb = b->geometry();
    const int shared = std::min(ra.bottom(), rb.bottom()) - std::max(ra.top(), rb.top());
    if (shared > 0) return ra.left() < rb.left();
    return ra.top() < rb.top();
}

void collectReading(QWidget* parent, QWidget* root, QList<QWidget*>& out) {
    QList<QWidget*> kids;
    for (QObject* o : parent->children()) {
        if (!o->isWidgetType()) continue;
        auto* w = static_cast<QWidget*>(o);
        if (w->isWindow() || !w->isVisibleTo(root)) continue;
        // Insertion keeps the order made where the rule says nothing.
        qsizetype at = kids.size();
        while (at > 0 && readsBefore(w, kids[at - 1])) --at;
        kids.insert(at, w);
    }
    for (QWidget* w : kids) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->focusProxy()) out << w;
        collectReading(w, root, out);
    }
}

}  // namespace

QList<QWidget*> readingOrder(QWidget* container) {
    QList<QWidget*> out;
    if (container) collectReading(container, container, out);
    return out;
}

void setReadingTabOrder(QWidget* before, QWidget* container) {
    QWidget* last = before;
    for (QWidget* w : readingOrder(container)) {
        if (last) QWidget::setTabOrder(last, w);
        last = w;
    }
}

StandInButton::StandInButton(const QString& title, std::function<void()> press, QWidget* parent)
    : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    // The pointer keeps working on the painted button as before.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setText(title);
    setAccessibleName(title);
    connect(this, &QAbstractButton::clicked, this, [press = std::move(press)] {
        if (press) press();
    });
}

void StandInButton::place(const QRectF& place) {
    if (place.isEmpty()) {
        hide();
        return;
    }
    setGeometry(place.toAlignedRect());
    raise();
    show();
}

FocusRing::FocusRing(QObject* parent) : QObject(parent), style_(new RingAbove), frame_(new Ring) {
    frame_->setStyle(style_.get());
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
            // The control and its ring come into view in every scrolling area that holds it,
            // innermost first.
            for (QWidget* up = w->parentWidget(); up; up = up->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(up); area && area->widget() && area->widget()->isAncestorOf(w))
                    area->ensureWidgetVisible(w, 12, 12);
            frame_->setWidget(w);
            frame_->show();
        } else if (frame_->widget() != w) {
            frame_->setWidget(nullptr);
        }
    }
    return false;
}

}  // namespace murmelo

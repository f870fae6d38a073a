#pragma once
#include <QAbstractButton>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QFocusFrame;
class QStyle;
class QWidget;

namespace murmelo {

// A visible ring around the control that has the keyboard focus in any of our windows, drawn
// when the focus came from the keyboard (Tab, Shift+Tab, a shortcut): our controls paint
// themselves and draw no focus of their own. A control so focused is scrolled into view. One
// lives for the life of the application.
class FocusRing : public QObject {
public:
    explicit FocusRing(QObject* parent = nullptr);
    ~FocusRing() override;

    // The control the ring is around; none while the focus came from the pointer.
    QWidget* ringed() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<QStyle> style_;
    QPointer<QFocusFrame> frame_;
};

// The controls under `container` that Tab reaches (visible, enabled, taking the focus by Tab),
// in reading order: siblings side by side left to right, rows top to bottom, and everything
// inside a control or group before its next sibling.
QList<QWidget*> readingOrder(QWidget* container);
// Makes Tab go from `before` through the controls under `container` in reading order, whatever
// order they were made or replaced in.
void setReadingTabOrder(QWidget* before, QWidget* container);

// The keyboard's and a screen reader's handle on a button that its widget paints itself: an
// invisible child placed over the painted button, in the Tab order, named by the button's
// title, pressed by Space or the screen reader's action; the pointer passes through it to
// the painted one. The ring shows where it is.
class StandInButton : public QAbstractButton {
public:
    StandInButton(const QString& title, std::function<void()> press, QWidget* parent);
    // Over the painted button, or hidden with it while `place` is empty.
    void place(const QRectF& place);

protected:
    void paintEvent(QPaintEvent*) override {}
};

}  // namespace murmelo

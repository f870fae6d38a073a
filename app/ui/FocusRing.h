#pragma once
#include <QObject>
#include <QPointer>

class QFocusFrame;
class QWidget;

namespace murmelo {

// A visible ring around the control that has the keyboard focus in any of our windows, drawn
// when the focus came from the keyboard (Tab, Shift+Tab, a shortcut): our controls paint
// themselves and draw no focus of their own. One lives for the life of the application.
class FocusRing : public QObject {
public:
    explicit FocusRing(QObject* parent = nullptr);
    ~FocusRing() override;

    // The control the ring is around; none while the focus came from the pointer.
    QWidget* ringed() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QFocusFrame> frame_;
};

}  // namespace murmelo

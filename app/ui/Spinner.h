#pragma once
#include <QColor>
#include <QWidget>

class QTimer;

namespace murmelo {

// A small indeterminate spinner: a slowly turning arc in the given colour while work runs.
class Spinner : public QWidget {
public:
    Spinner(const QColor& colour, double penWidth, QWidget* parent = nullptr);
    // Degrees turned so far; the arc advances 30 degrees every 80 ms while shown.
    int angle() const { return angle_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QColor colour_;
    double penWidth_;
    QTimer* timer_;
    int angle_ = 0;
};

}  // namespace murmelo

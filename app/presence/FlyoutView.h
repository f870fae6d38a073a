#pragma once
#include "presence/QuickPanelState.h"
#include "ui/Water.h"

#include <QImage>
#include <QWidget>
#include <optional>

namespace murmelo {

class QuickPanel;

// The side flyout: every item of one section in a 320 pt card beside the panel, a scrolling
// column of rows at most 460 pt high, under a title and a count, over a hint.
class FlyoutView {
public:
    static constexpr double WIDTH = 320;
    static constexpr double PAD_V = 8;
    static constexpr double ROWS_MAX = 460;
    static constexpr double ROW_HEIGHT = QuickPanelMetrics::rowHeight;
    static constexpr double SIDE = 12;
    static constexpr double HEADER_HEIGHT = 20 + 6;
    static constexpr double FOOTER_HEIGHT = 5 + 0.5 + 7 + 16;
    static constexpr double RADIUS = 12;

    FlyoutView(QuickPanelState& state, QuickPanelState::FlyoutKind kind) : state_(state), kind_(kind) {}

    QuickPanelState::FlyoutKind kind() const { return kind_; }
    static double rowsHeight(int count);
    QString title() const;
    QString subtitle() const;
    QString footerHint() const;
    // The rows' texts, shortened as the panel's are.
    QStringList rowTexts() const;
    QString symbol() const;
    // The card without the window's padding.
    QSizeF size() const;
    // The row area in card coordinates.
    QRectF rowArea() const;
    // How far the rows scroll at most.
    double maxScroll() const;
    // The row under the point (card coordinates) at the scroll offset.
    std::optional<int> rowAt(QPointF at, double scroll) const;
    // The card with its shadow, padded by `padding` on every side.
    QImage render(double pixelRatio, bool dark, double padding, double scroll, std::optional<int> hovered) const;

private:
    int count() const;

    QuickPanelState& state_;
    QuickPanelState::FlyoutKind kind_;
};

// The flyout's own window beside the panel: frameless, never focused, placed by the
// controller (a window manager never moves it), raised above the panel. The first click on a
// row acts at once.
class FlyoutWindow : public QWidget {
public:
    explicit FlyoutWindow(QuickPanel& controller);

    // Shows the kind's list (the scroll starts again for another kind); the window's fitting
    // size with the padding.
    QSizeF prepare(QuickPanelState::FlyoutKind kind);
    void place(const QRectF& screenFrame);
    void orderFront();
    void orderOut();
    const FlyoutView* view() const { return view_ ? &*view_ : nullptr; }
    double scroll() const { return scroll_; }
    // Pointer and clicks in window coordinates.
    void pointerAt(std::optional<QPointF> at);
    void clickAt(QPointF at);
    void scrollBy(double points);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Only the card shows (without a compositor) or takes clicks (with one).
    void refreshShape();

    QuickPanel& controller_;
    std::optional<FlyoutView> view_;
    std::optional<int> hovered_;
    double scroll_ = 0;
};

}  // namespace murmelo

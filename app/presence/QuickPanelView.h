#pragma once
#include "presence/QuickPanelState.h"
#include "presence/Unfold.h"
#include "ui/Presence.h"
#include "ui/Water.h"

#include <QImage>
#include <QWidget>
#include <array>
#include <memory>
#include <utility>

namespace murmelo {

class QuickPanel;

// The quick panel's card: the black band with the name and the lens, then the sections, in a
// 380 pt card that unfolds from the indicator. Drawn into an offscreen image clipped by the
// unfold's outline as an antialiased mask, since QPainter's clip paths are not antialiased.
class QuickPanelView {
public:
    static constexpr double CARD_WIDTH = 380;
    static constexpr double PANEL_PAD_BOTTOM = 14;
    static constexpr double SIDE_PADDING = 14;
    static constexpr double BAND_SIDE_PADDING = 13;
    static constexpr double BLOCK_RADIUS = 13;
    static constexpr double CARD_GAP = 8;
    static constexpr double CARD_VERTICAL_PADDING = 9;
    static constexpr double ROW_HEIGHT = 31;
    static constexpr double CAPTION_HEIGHT = 22;
    static constexpr double REVEAL_SPAN = 0.34;
    static constexpr double REVEAL_SLIDE = 10;
    static constexpr std::array<double, 5> DELAYS{0.41, 0.49, 0.57, 0.65, 0.73};
    static constexpr int ROWS_SHOWN = 3;

    QuickPanelView(QuickPanelState& state, UnfoldDriver& driver, double bandH, double notchW, DropPlacement placement);

    double bandH() const { return bandH_; }
    double notchW() const { return notchW_; }
    DropPlacement placement() const { return placement_; }

    // Opacity and vertical offset of section i at unfold progress t.
    static std::pair<double, double> reveal(int i, double t);
    // The whole view: the card plus its side and bottom padding.
    QSizeF fittingSize() const;
    // The card's rectangle inside the view.
    QRectF cardRect() const;
    // The card's outline at the driver's progress, in view coordinates.
    QPainterPath outline() const;
    // The view at the driver's progress, at the given pixel ratio; transparent outside the
    // outline except for the shadow.
    QImage render(double pixelRatio, bool dark) const;

private:
    double sectionsHeight() const;
    void paintContent(QPainter& p, const Water& w) const;

    QuickPanelState& state_;
    UnfoldDriver& driver_;
    double bandH_;
    double notchW_;
    DropPlacement placement_;
};

// The panel window: never focused, above other windows on every desktop, outside the window
// manager's placement (so a top panel's reserved space does not push it down). Without a
// compositor it is shaped by the card's outline.
class QuickPanelWindow : public QWidget {
public:
    explicit QuickPanelWindow(QuickPanel& controller);

    // Rebuilds the view when the band, notch or placement changed; the card's fitting height.
    double prepare(double bandH, double notchW, DropPlacement placement);
    void place(const QRectF& screenFrame);
    void orderFront();
    void orderOut();
    bool viewRebuilt() const { return rebuilds_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void refreshShape();

    QuickPanel& controller_;
    std::unique_ptr<QuickPanelView> view_;
    int rebuilds_ = 0;
};

// The controller's window entries, served by this window.
void attachQuickPanelWindow(QuickPanel& panel, QuickPanelWindow& window);

}  // namespace murmelo

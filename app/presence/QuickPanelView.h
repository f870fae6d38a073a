#pragma once
#include "presence/QuickPanelState.h"
#include "presence/Unfold.h"
#include "ui/Presence.h"
#include "ui/Water.h"

#include <QImage>
#include <QMap>
#include <QPainterPath>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <utility>

namespace murmelo {

class QuickPanel;

// What a point of the panel acts on: a row, a section's "Все N" trigger, or one of the buttons.
struct QuickPanelHit {
    enum class Target { row, more, dismissHint, resumeOnboarding, record, savedTime, settings, quit, lens };
    Target target = Target::row;
    // The section of a row or trigger.
    std::optional<QuickPanelState::FlyoutKind> kind;
    // A row's position in its section's list.
    int index = -1;
    // In view coordinates, y down.
    QRectF rect;
    bool operator==(const QuickPanelHit&) const = default;
    // The same place wherever the layout has moved it.
    bool samePlace(const QuickPanelHit& o) const { return target == o.target && kind == o.kind && index == o.index; }
};

// The glass lens in the band, 28 × 16: its warm glow is strong while the drop shows anything
// but idle.
struct WaterLens {
    static constexpr double WIDTH = 28;
    static constexpr double HEIGHT = 16;
    static double glowOpacity(bool live) { return live ? 0.95 : 0.4; }
    static void paint(QPainter& p, const QRectF& box, bool live);
};

// The quick panel's card: the black band with the name and the lens, then the sections, in a
// 380 pt card that unfolds from the indicator. Drawn into an offscreen image: at rest once for
// what it shows; while it unfolds from its parts, each painted once and moved and faded at each
// frame. The unfold's outline is applied as its antialiased coverage, since QPainter's clip
// paths are not antialiased.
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
    static constexpr double MEETINGS_HEADER_HEIGHT = 32;
    static constexpr double REVEAL_SPAN = 0.34;
    static constexpr double REVEAL_SLIDE = 10;
    static constexpr std::array<double, 5> DELAYS{0.41, 0.49, 0.57, 0.65, 0.73};
    // A list section shows its first two items; the rest are in its flyout.
    static constexpr int ROWS_SHOWN = 2;
    static constexpr int ROW_TEXT_LIMIT = 60;

    // One section container with what is inside it, in card coordinates at rest.
    struct Block {
        QuickPanelState::FlyoutKind kind;
        QString caption;
        int count = 0;
        QRectF box;
        QRectF captionRect;
        QRectF more;
        std::optional<QRectF> record;
        std::vector<QRectF> rows;
        QStringList texts;  // shortened, one per row; empty with the empty row
        QString symbol;
    };
    struct Layout {
        double cardHeight = 0;
        std::optional<QRectF> notice, resume, hint, hintClose, saved;
        std::array<QRectF, 2> hintKeys;
        std::vector<Block> blocks;
        QRectF foot, settings, quit;
        // The lens in the band (none when the band is too low to hold it), in the card.
        std::optional<QRectF> lens;
        // Every clickable place, in view coordinates.
        std::vector<QuickPanelHit> hits;
        // The top of each section's caption in the card.
        QMap<QuickPanelState::FlyoutKind, double> capTops;
    };

    QuickPanelView(QuickPanelState& state, UnfoldDriver& driver, double bandH, double notchW, DropPlacement placement);

    double bandH() const { return bandH_; }
    double notchW() const { return notchW_; }
    DropPlacement placement() const { return placement_; }

    // Opacity and vertical offset of section i at unfold progress t.
    static std::pair<double, double> reveal(int i, double t);
    // The tooltip of a clickable place (empty where it has none).
    static QString toolTip(const QuickPanelHit& hit);
    // What a screen reader calls a clickable place of this layout: its title or its text.
    QString placeName(const Layout& l, const QuickPanelHit& hit) const;
    // A section's trigger for its full list.
    static QString moreText(int count);
    // The name's font for a band of this height: the name whole inside the band, smaller where
    // the band is thinner than the name (a panel of few pixels at a large scale); none where
    // the band cannot hold it at any size.
    static std::optional<QFont> brandFont(double bandH);
    // The meetings section's record button.
    static QString recordText(bool recording);
    // Line feeds become blanks; over 60 characters, the first 57 and "…".
    static QString shortened(const QString& text);
    // Where the meniscus line sits from the card's top, for a card of height cardH.
    static double meniscusOffset(double t, double bandH, double cardH, DropPlacement placement);
    // The sections as they stand for the model now.
    Layout layout() const;
    // While one lives, the layout is worked out once and kept: a frame of the unfold asks for it
    // some seven times (shape, drawn area, origin, picture), and the model cannot change within
    // one frame. Only for the span of one frame's work: the model changes between frames.
    class LayoutHold {
    public:
        explicit LayoutHold(const QuickPanelView& view);
        ~LayoutHold();
        LayoutHold(const LayoutHold&) = delete;
        LayoutHold& operator=(const LayoutHold&) = delete;

    private:
        const QuickPanelView& view_;
    };
    // What the point (view coordinates) acts on.
    std::optional<QuickPanelHit> hitAt(QPointF at) const;
    // The whole view: the card plus its side and bottom padding.
    QSizeF fittingSize() const;
    // The card's rectangle inside the view.
    QRectF cardRect() const;
    // The card's outline at the driver's progress, in view coordinates.
    QPainterPath outline() const;
    // Where the view at the driver's progress draws anything: the outline and its shadow.
    QRectF drawnArea() const;
    // The view at the driver's progress, at the given pixel ratio; transparent outside the
    // outline except for the shadow. The hovered place gets the hover fill; the lens glows
    // when live; the place the keyboard is on gets a ring.
    // Shaped: for a window without a compositor, which shows only the outline's pixels: no
    // shadow, and opaque where the window's shape shows it.
    QImage render(double pixelRatio, bool dark, const std::optional<QuickPanelHit>& hovered = std::nullopt,
                   bool lensLive = false, const std::optional<QuickPanelHit>& focused = std::nullopt,
                   bool shaped = false) const;
    // Makes what the unfold would make, for the card's look now: its layers (faces loaded, texts
    // laid out and drawn), the frame's pictures at their size and, for a panel never opened, its
    // picture at rest. The frames that follow are the same pictures as without it.
    void prepareAhead(double pixelRatio, bool dark, bool lensLive, bool shaped) const;

private:
    // The parts of the card that paintContent paints alone: the card's own ground with what
    // never moves, the notice, the sections, the footer, the meniscus; or all of it.
    static constexpr int WHOLE = -2, BASE = -1, NOTICE = 0, FOOT = 1, MENISCUS = 2, FIRST_BLOCK = 3;
    // A part painted once at its place at rest, with its top left in view coordinates.
    struct Layer {
        int part = BASE;
        QPointF at;
        QImage image;
    };
    void paintContent(QPainter& p, const Water& w, const Layout& l, const std::optional<QuickPanelHit>& hovered,
                      bool lensLive, int only) const;
    // The outline's shape at the driver's progress.
    UnfoldShape unfoldShape() const;
    // Everything the card's picture shows, in one string: the layers are painted anew when it changes.
    QString lookKey(const Layout& l, bool dark, double pixelRatio, const std::optional<QuickPanelHit>& hovered,
                    bool lensLive) const;
    void prepareLayers(const Water& w, const Layout& l, double pixelRatio, const std::optional<QuickPanelHit>& hovered,
                       bool lensLive, const QString& key) const;
    Layout freshLayout() const;

    QuickPanelState& state_;
    UnfoldDriver& driver_;
    double bandH_;
    double notchW_;
    DropPlacement placement_;
    // The card's water, the same at every frame: painted once for the card's size and look.
    mutable QImage water_;
    mutable bool waterDark_ = false;
    // A picture a frame paints into, and the rows it painted on.
    struct Buffer {
        QImage image;
        QRect dirty;
    };
    mutable Buffer outBuffer_;
    // The outline's coverage and its hairline's: a frame clears only what it reads of them.
    mutable QImage coverage_;
    mutable QImage hairline_;
    mutable QString layersKey_;
    mutable std::vector<Layer> layers_;
    mutable QString restKey_;
    mutable QImage rest_;
    // The layout kept while a LayoutHold lives, and how many live.
    mutable int holds_ = 0;
    mutable std::optional<Layout> held_;
};

// What a window was last shaped to: its pixels, whether a compositor blended it, and which
// native window took it.
struct SentShape {
    QRegion region;
    bool compositing = false;
    WId window = 0;
};

// The panel window: never focused, above other windows on every desktop, outside the window
// manager's placement (so a top panel's reserved space does not push it down). Without a
// compositor it is shaped by the card's outline.
class QuickPanelWindow : public QWidget {
public:
    explicit QuickPanelWindow(QuickPanel& controller);

    // Rebuilds the view when the band, notch or placement changed; the card's fitting height.
    double prepare(double bandH, double notchW, DropPlacement placement);
    // The native window, the window's own picture and the view's pictures made while it is hidden.
    void prepareAhead();
    void place(const QRectF& screenFrame);
    void orderFront();
    void orderOut();
    bool viewRebuilt() const { return rebuilds_; }
    // The pointer over the window (window coordinates): hover fill and the triggers' hover.
    void pointerAt(std::optional<QPointF> at);
    // A click at the point (window coordinates); the first click acts at once.
    void clickAt(QPointF at);
    // The clickable places as a screen reader is told them: each in window coordinates, with
    // its name; none while the panel is not shown.
    std::vector<std::pair<QuickPanelHit, QString>> places() const;
    // The notice line (its place in window coordinates and its text) as a screen reader reads
    // it; none while the panel shows none.
    std::optional<std::pair<QRectF, QString>> notice() const;
    // What a click on the place does.
    void press(const QuickPanelHit& hit);
    // The keyboard comes to the panel (the person opened it from the status item or clicked
    // its card): Tab and Shift+Tab walk its places, Return and Space press the one walked to,
    // Escape folds it. A hover alone never takes the keyboard from the application.
    void takeKeyboard();
    bool hasKeyboard() const { return keyboard_; }
    // The place the keyboard is on; none before the first Tab.
    std::optional<QuickPanelHit> focusedPlace() const { return focused_; }
    // Moves the keyboard to the next place (or the previous one), round the end.
    void walk(bool forward);
    const QuickPanelView* view() const { return view_.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void announceFocus();
    void refreshShape();
    // Where the view's origin sits in the window: pinned to the edge the card grows from.
    QPointF viewOrigin() const;

    QuickPanel& controller_;
    std::unique_ptr<QuickPanelView> view_;
    // The shape last given to the window: the same one is not sent to the server again.
    std::optional<SentShape> shaped_;
    std::optional<QuickPanelHit> hovered_;
    std::optional<QuickPanelHit> focused_;
    bool keyboard_ = false;
    int rebuilds_ = 0;
    // Where the last frame of the unfold drew, in window coordinates.
    QRect lastDrawn_;
};

// Without a compositor a pixel's transparency is lost and it shows black. Every pixel a window's
// shape may show is made opaque: a half-drawn one at a card's rounded edge takes the colour of
// the nearest fully drawn pixel of its row (or of the nearest row that has one).
QImage opaqueWhereShaped(const QImage& image);
// The same in place, over the rows from firstRow to lastRow only (the rows a shape can show).
void makeOpaqueWhereShaped(QImage& image, int firstRow, int lastRow);

// The card's outline in device pixels: a rectangle whose rounded corners are each a quadratic
// curve with its control point at the corner (the bottom two always, the top two only for a
// card that opens upward; the top of a hanging one is flush with the band).
struct RoundedOutline {
    double left = 0, top = 0, right = 0, bottom = 0, radius = 0;
    bool roundTop = false;
};
// Writes the outline's antialiased coverage into `mask` and that of its hairline (a line `half`
// either side of it) into `edge`, both of format Alpha8, for the pixels of `box` outside
// `hollow`; the others are left as they are.
void traceOutline(QImage& mask, QImage& edge, const RoundedOutline& outline, double half, const QRect& box,
                  const QRect& hollow);

// Shapes a card's window to the card's outline (in the window's coordinates): with a compositor
// only the outline takes clicks, without one the window shows only the outline.
void shapeToOutline(QWidget& window, const QPainterPath& outline);
// The pixels of the window the outline holds: those whose centres it covers.
QRegion outlineShape(const QWidget& window, const QPainterPath& outline);
// Gives the window the shape (pixels of its own) as shapeToOutline does; `last` is what the
// previous call gave it, and nothing that stays the same is sent again. Keeps in `last` what
// the window has now.
void shapeToRegion(QWidget& window, const QRegion& shape, std::optional<SentShape>& last);

// The controller's window entries, served by this window.
void attachQuickPanelWindow(QuickPanel& panel, QuickPanelWindow& window);

}  // namespace murmelo

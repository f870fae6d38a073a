#pragma once
#include "input/HotkeyDef.h"
#include "ui/Water.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QMenu;

namespace murmelo {

class OnboardingMotion;

// A key's name for the introduction's pickers and pages; a code no option has (or none) is the
// no-key name.
QString onboardingHotkeyTitle(std::optional<qint64> code);

// What the key picture shows: the key's sign, its word (empty for no key) and whether both
// sit at the key's leading edge.
struct OnboardingKeyFace {
    QString sign;
    QString word;
    bool leading = false;
    bool operator==(const OnboardingKeyFace&) const = default;
};
OnboardingKeyFace onboardingKeyFace(std::optional<qint64> code);

// The picker of one hotkey: a floating picture of the chosen key over a "Изменить" button
// whose menu lists the keys on offer. It stores nothing: a choice goes to `select` (none for
// the no-key entry) and the page hands the stored key back through setSelected().
class OnboardingKeyMenu : public QWidget {
public:
    static constexpr double HALF_CYCLE = 4.9;
    static constexpr double PICTURE_WIDTH = 166, PICTURE_HEIGHT = 106;
    static constexpr double KEY_WIDTH = 150, KEY_HEIGHT = 94, SLAB_DROP = 9;
    static constexpr double SPACING = 9, BUTTON_HEIGHT = 30, BUTTON_PAD = 12;
    // Room around the picture for its glow and shadow, which reach past its frame.
    static constexpr double MARGIN = 24;

    struct Entry {
        QString title;
        std::optional<qint64> code;  // none: the no-key entry
        bool divider = false;        // a divider follows
        bool operator==(const Entry&) const = default;
    };
    static QList<Entry> entries(const QList<HotkeyDef>& options, qint64 recommended, bool allowsOff);

    // t 0 is the rest pose, 1 the floating one.
    struct Pose {
        double rotation;  // degrees, clockwise
        double rise;      // points upwards
    };
    static Pose pose(double tilt, double t) { return {tilt - 0.38 * tilt * t, 4 * t}; }

    OnboardingKeyMenu(std::optional<qint64> selected, QList<HotkeyDef> options, qint64 recommended, bool allowsOff,
                      const Water& w, const QColor& accent, double tilt, bool motionEnabled,
                      std::function<void(std::optional<qint64>)> select, QWidget* parent = nullptr);

    void setSelected(std::optional<qint64> code);
    void setOptions(QList<HotkeyDef> options) { options_ = std::move(options); }
    const QList<HotkeyDef>& options() const { return options_; }
    qint64 recommended() const { return recommended_; }
    std::optional<qint64> selected() const { return selected_; }
    OnboardingMotion& motion() { return *motion_; }
    // The "Изменить" button's frame inside the widget.
    QRectF buttonRect() const;
    QRectF pictureRect() const;
    // A fresh menu of the entries; choosing one calls `select`.
    QMenu* buildMenu(QWidget* parent);
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    QString buttonTitle() const;
    // The key menu, opened under the button.
    void openMenu();
    void paintPicture(QPainter& p, const QRectF& frame) const;
    // Brings the upright picture and its shadow up to date (on a change of key, look or size).
    void prepareShadowed();
    // The "Изменить" button as drawn: its frame, title, accent and appearance.
    struct Button {
        QRectF rect;
        QString title;
        QColor accent;
        bool dark;
    };
    Button button() const;
    // Draws the shadowed picture in `pose`, and the button under it.
    static void paintPosed(QPainter& p, const QImage& shadowed, QPointF centre, Pose pose, const Button& button);
    // A new pose: drawn aside, on a thread of the pool, and shown once ready.
    void requestFrame();

    std::optional<qint64> selected_;
    QList<HotkeyDef> options_;
    qint64 recommended_;
    bool allowsOff_;
    Water w_;
    QColor accent_;
    double tilt_;
    bool motionEnabled_;
    std::function<void(std::optional<qint64>)> select_;
    OnboardingMotion* motion_;
    // The upright picture for the key and pixel ratio it was drawn for: it floats without
    // changing, and drawing it again for every frame of the float held the main thread.
    QString pictureKey_;
    QImage picture_;
    // The picture last shadowed (its size and cache key), its shadow's colour and the result.
    QSize shadowedSize_;
    size_t shadowedHash_ = 0;
    QColor shadowColour_;
    QImage shadowed_;
    // The shadowed picture in its pose last drawn (for `frameValue_`), and a spare image for
    // the next. Turning a picture with smooth sampling on the main thread split each frame
    // over every core of the machine.
    QImage frame_, spare_;
    double frameValue_ = -1;
    QString frameTitle_;
    bool rendering_ = false;
};

}  // namespace murmelo

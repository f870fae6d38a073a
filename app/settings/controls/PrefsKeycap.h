#pragma once
#include "input/HotkeySign.h"
#include "ui/Water.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace murmelo {

// Empty space left under a key drawing for its shadows, and beside it for the soft drop
// shadow's spread, until the shadow has faded: a widget cuts what it draws at its edges, and
// a shadow cut there shows as a grey band with hard edges.
inline constexpr double PREFS_KEYCAP_SHADOW_CLEARANCE = 40;
inline constexpr double PREFS_KEYCAP_SHADOW_SIDE = 16;

// The drawing of a hotkey's key, the same in light and dark: a dark face with a light rim, its
// side and drop shadow below, and the key's sign and word on the side the key sits.
class PrefsKeycap : public QWidget {
public:
    static constexpr double keyWidth = 184;
    static constexpr double keyHeight = 118;
    static constexpr double faceRadius = 11;
    static constexpr double rimRadius = 13;
    static constexpr double rimWidth = 1.5;
    // Legend paddings.
    static constexpr double padLeading = 14, padTrailing = 19, padTop = 15, padBottom = 17;

    PrefsKeycap(qint64 code, const Water& w, QWidget* parent = nullptr);
    HotkeySign sign() const { return sign_; }
    // The key's own rectangle inside the widget (the rest is room for its shadows).
    static QRectF keyRect() { return {PREFS_KEYCAP_SHADOW_SIDE, 0, keyWidth, keyHeight}; }
    // Where the sign and the word are drawn, inside the widget.
    QRectF signRect() const;
    QRectF wordRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage face(double dpr) const;
    HotkeySign sign_;
};

// The small button of the settings pages.
struct PrefsPillModel {
    QString title;
    QString icon;
    bool accent = false;
    bool enabled = true;
    Water w;

    static constexpr double radius = 7;
    static constexpr double padH = 10, padV = 5, spacing = 5;
    QColor content() const { return accent ? w.acc() : w.dim(); }
    QColor fill() const;
    QColor border() const;
    double opacity() const;
    // The face's frames for the icon and the title (empty when absent), from the left edge.
    struct Layout {
        QRectF icon, title;
        QSizeF size;
    };
    Layout layout() const;
};

class PrefsPill : public QAbstractButton {
public:
    PrefsPill(const QString& title, const QString& icon, bool accent, bool enabled, const Water& w,
              std::function<void()> act, QWidget* parent = nullptr);
    PrefsPillModel model;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// An explanation under a setting: wraps onto as many lines as it needs.
class PrefsHint : public QLabel {
public:
    PrefsHint(const QString& text, const Water& w, QWidget* parent = nullptr);
};

// A card that opens and closes by its header. The body is made by `content` each time the
// card opens and dropped when it closes; the card starts as the page says and starts so
// again whenever it is shown anew.
class PrefsDisclosureCard : public QWidget {
public:
    static constexpr double radius = 10;
    PrefsDisclosureCard(const QString& title, const Water& w, std::function<QWidget*()> content, bool expanded = false,
                        QWidget* parent = nullptr);
    bool expanded() const { return expanded_; }
    // The body while open; none while closed.
    QWidget* body() const { return body_; }
    QAbstractButton* header() const { return header_; }
    QString chevron() const { return expanded_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"); }
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void setExpanded(bool expanded);

    QString title_;
    Water w_;
    std::function<QWidget*()> content_;
    bool start_;
    bool expanded_ = false;
    bool hidden_ = false;
    QVBoxLayout* column_;
    QAbstractButton* header_;
    QWidget* body_ = nullptr;
};

// The keys a picker offers: the hotkey list in its order, less Fn, which no X11 program
// receives. A stored Fn still shows its title on the face.
std::vector<qint64> homeHotkeyCodes();

}  // namespace murmelo

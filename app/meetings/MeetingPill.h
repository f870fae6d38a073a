#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPixmap>

namespace murmelo {

// A pill of the meetings' windows (tabs and actions of the meetings window, the choices of the
// card after a recording): the symbol, the title and, for a tab whose file is not made yet, a
// trailing plus, on a rounded rectangle of radius 7 with a half-point outline. Drawn whole, so
// that the symbols are our drawings, not glyphs some font may lack.
class MeetingPill : public QAbstractButton {
public:
    struct Look {
        QColor fg, bg, outline;
    };
    MeetingPill(const QString& title, const QString& symbol, const QString& trailing, const Look& look,
                QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // The side of a symbol drawn beside text of this font: the height of its ascenders, as the
    // system's symbols take.
    static double symbolSide(const QFont& font);
    static QPixmap symbolPixmap(const QString& name, double side, const QColor& colour, double dpr);

    static constexpr double PADDING_H = 10, PADDING_V = 5, SPACING = 5, RADIUS = 7;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_, trailing_;
    Look look_;
};

}  // namespace murmelo

#pragma once
#include "settings/model/PrefsState.h"
#include "ui/Water.h"

#include <QLayout>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace murmelo {

// --- Plain models ----------------------------------------------------------------------

// One entry of the settings rail.
struct PrefsNavRowModel {
    PrefsTab tab = PrefsTab::home;
    bool selected = false;
    Water w;
    bool hovered = false;

    static constexpr double height = 48;
    static constexpr double radius = 15;
    static constexpr double padding = 13;
    static constexpr double spacing = 12;
    static constexpr double iconWidth = 20;

    QString icon() const { return PrefsTabs::icon(tab); }
    QString title() const { return PrefsTabs::title(tab); }
    QColor content() const { return selected ? w.acc() : w.cap(); }
    QColor fill() const;
    QColor outline() const { return selected ? w.prefsSidebarSelectedLine() : QColor(Qt::transparent); }
};

// The rail's list of pages: the column that holds the page rows, heard as a list of page tabs.
class PrefsNavList : public QWidget {
public:
    explicit PrefsNavList(QWidget* parent = nullptr);
    QVBoxLayout* rows() const { return rows_; }

private:
    QVBoxLayout* rows_;
};

// A caption's text as shown: upper case by the default Unicode mapping, whatever the locale.
QString prefsSectionText(const QString& text);

// The flow of items of the wrap layout, by their ideal sizes.
namespace PrefsWrapFlow {
// Width open (no proposal): this wide.
inline constexpr double openWidth = 400;
// The available width by the height of the rows.
QSizeF measure(const QList<QSizeF>& items, double spacing, std::optional<double> width);
// Each item's frame inside bounds; an item wider than the bounds overflows alone on its row.
QList<QRectF> place(const QList<QSizeF>& items, double spacing, const QRectF& bounds);
}  // namespace PrefsWrapFlow

// The width of the bar's accent capsule: the fraction clamped to 0..1 (a fraction that is no
// number counts as 0).
double prefsBarFill(double width, double value);

// --- Widgets ---------------------------------------------------------------------------

// One page of the rail. A screen reader hears it as a page tab named by the page, selected
// while its page shows, that a press opens.
class PrefsNavRow : public QWidget {
public:
    PrefsNavRow(PrefsTab tab, bool selected, const Water& w, std::function<void()> action, QWidget* parent = nullptr);
    PrefsNavRowModel model;
    void setSelected(bool selected);
    void press();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    std::function<void()> action_;
};

// The rounded container of a block of settings rows: rows go into content(), and whatever
// they draw is cut to the group's corners.
class PrefsGroup : public QWidget {
public:
    static constexpr double radius = 12;
    explicit PrefsGroup(const Water& w, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return content_; }
    QColor fill() const;
    QPainterPath shape() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    Water w_;
    QVBoxLayout* content_;
    QWidget* outline_;
};

class PrefsSectionLabel : public QWidget {
public:
    static constexpr double tracking = 0.55;
    static constexpr double leading = 2;
    static constexpr double top = 9;
    // The caption's layout is this much shorter than its text: the group after it comes closer.
    static constexpr double bottom = -5;

    PrefsSectionLabel(const QString& text, const Water& w, QWidget* parent = nullptr);
    QString shownText() const { return prefsSectionText(text_); }
    static QFont font();
    // Its own height holds the top padding and the text; the negative bottom padding is
    // taken from the gap the column leaves after it.
    QSize sizeHint() const override;
    // Adds the caption to a column that spaces its items by hand: `spacing` after it less 5.
    static void addTo(QVBoxLayout* column, PrefsSectionLabel* label, int spacing);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    Water w_;
};

// Places its items left to right at their ideal sizes, wrapping onto new rows.
class PrefsWrap : public QLayout {
public:
    explicit PrefsWrap(double spacing, QWidget* parent = nullptr);
    ~PrefsWrap() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect& rect) override;

private:
    QList<QSizeF> ideal() const;
    double spacing_;
    QList<QLayoutItem*> items_;
};

class PrefsBar : public QWidget {
public:
    static constexpr int barHeight = 4;
    PrefsBar(double value, const Water& w, QWidget* parent = nullptr);
    void setValue(double value);
    double value() const { return value_; }
    QSize sizeHint() const override { return {100, barHeight}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double value_;
    Water w_;
};

// How a page tells the window its content height: each writer reports its height to the
// nearest ancestor that reads the key; when several write, the largest wins, and with no
// writer the value is 0.
struct PrefsPageHeightKey {
    static constexpr double defaultValue = 0;
    static void reduce(double& value, double next) { value = std::max(value, next); }
    // Reports `height` for `writer`, replacing what it reported before.
    static void write(QWidget* writer, double height);
};

// Reads the key below the widget it is attached to.
class PrefsPageHeightReader : public QObject {
public:
    explicit PrefsPageHeightReader(QWidget* owner, std::function<void(double)> changed = {});
    double value() const;
    static PrefsPageHeightReader* of(QWidget* widget);

private:
    friend struct PrefsPageHeightKey;
    void take(QWidget* writer, double height);
    void settle();
    std::vector<std::pair<QPointer<QWidget>, double>> values_;
    std::function<void(double)> changed_;
    double last_ = PrefsPageHeightKey::defaultValue;
};

}  // namespace murmelo

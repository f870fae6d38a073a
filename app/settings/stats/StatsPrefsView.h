#pragma once
#include "settings/model/PrefsState.h"
#include "settings/stats/StatsDrawing.h"
#include "stats/MonthlyStatsSnapshot.h"
#include "ui/Water.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QDialog;
class QVBoxLayout;

namespace murmelo {

// What a section or a sheet of the statistics page is built from, for one redraw.
struct StatsPageContext {
    const MonthlyStatsSnapshot& snapshot;  // the shown month, fetched afresh for this redraw
    PrefsState& st;
    const Water& w;
};

// A section of the page under the month header. The page calls it on every redraw and puts
// the widget it returns into its stack, taking ownership; nullptr means the section has
// nothing to show this time and takes no place (the support counters without items). The
// page keeps nothing between redraws, so a section reads what it shows from the context.
using StatsPageSection = std::function<QWidget*(const StatsPageContext&)>;

// A sheet over the page: the content widget, built when the sheet opens; `dismiss` closes it.
using StatsPageSheet = std::function<QWidget*(const StatsPageContext&, std::function<void()> dismiss)>;

// The sections of the settings window's statistics page, in the order they stand under the
// month header (StatsPageSections.cpp holds the list).
std::vector<StatsPageSection> statsPageSections();

// The month header's texts in the interface language.
struct StatsMonthHeaderTexts {
    QString title;         // "Итоги за март 2025"
    QString note;          // where the numbers are kept
    QString methodButton;  // opens the methodology sheet
    QString shareButton;   // opens the share options sheet
};
StatsMonthHeaderTexts statsMonthHeaderTexts(const QDateTime& month);

// The title stays on one line: its font scales down to fit the room, to 0.78 of its size at
// most; what still does not fit is cut.
inline constexpr double statsTitleMinimumScale = 0.78;
double statsTitleScale(double textWidth, double available);

// A button of the statistics page drawn in one of the three looks, with an optional symbol
// before its text. A disabled button is drawn dimmed and takes no clicks.
class StatsPageButton : public QAbstractButton {
public:
    StatsPageButton(StatsButtonStyle style, QString symbol, QString text, QFont font, Water w,
                    QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QString symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    StatsButtonStyle style_;
    QString symbol_;
    QFont font_;
    Water w_;
};

// The title of the month header: one line that shrinks to fit, then is cut.
class StatsMonthTitle : public QWidget {
public:
    StatsMonthTitle(QFont font, QColor color, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    // The scale the title is drawn at in its current width.
    double scale() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont font_;
    QColor color_;
    QString text_;
};

// The statistics page of the settings window: the month header over a stack of sections, one
// month at a time. It reads statistics only through month snapshots and keeps none: a change
// of the model's month or revision redraws it from a fresh snapshot. Showing it records the
// first tracked month and raises the revision; every statistics change raises the revision
// while it exists. Main thread only.
class StatsPrefsView : public QWidget {
    Q_OBJECT
public:
    static constexpr double spacing = 11;

    StatsPrefsView(PrefsState& st, Water w, std::vector<StatsPageSection> sections = statsPageSections(),
                   QWidget* parent = nullptr);
    ~StatsPrefsView() override;

    // The sheets the header's two buttons open; without one the button only sets its state.
    void setMethodSheet(StatsPageSheet sheet) { methodSheet_ = std::move(sheet); }
    void setShareSheet(StatsPageSheet sheet) { shareSheet_ = std::move(sheet); }

    // The page snapshot: the revision is read first, then the model's month.
    MonthlyStatsSnapshot snapshot() const;
    // Steps the shown month by `months` (−1, 1), held between the first tracked month and the
    // current one, and raises the revision; nothing when the month would not change.
    void moveMonth(int months);

    bool showShareOptions() const { return showShareOptions_; }
    bool showMethod() const { return showMethod_; }

    StatsPageButton* backArrow() const { return back_; }
    StatsPageButton* forwardArrow() const { return forward_; }
    StatsPageButton* methodButton() const { return method_; }
    StatsPageButton* shareButton() const { return share_; }
    StatsMonthTitle* title() const { return title_; }
    QString note() const;
    // The section widgets of the current redraw, in stack order.
    QList<QWidget*> sectionWidgets() const { return sectionWidgets_; }
    // How many times the page was drawn from a fresh snapshot.
    int redraws() const { return redraws_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void raiseRevision();
    void redraw();
    void present(bool& state, const StatsPageSheet& sheet, QPointer<QDialog>& open);

    PrefsState& st_;
    Water w_;
    std::vector<StatsPageSection> sections_;
    StatsPageSheet methodSheet_, shareSheet_;
    bool showShareOptions_ = false;
    bool showMethod_ = false;
    QPointer<QDialog> methodDialog_, shareDialog_;

    QVBoxLayout* stack_ = nullptr;
    StatsPageButton* back_ = nullptr;
    StatsPageButton* forward_ = nullptr;
    StatsPageButton* method_ = nullptr;
    StatsPageButton* share_ = nullptr;
    StatsMonthTitle* title_ = nullptr;
    QWidget* noteLabel_ = nullptr;
    QList<QWidget*> sectionWidgets_;
    int redraws_ = 0;
    // A month step redraws once, with the revision it raises.
    bool holdRedraw_ = false;
};

}  // namespace murmelo

#pragma once
#include "settings/model/PrefsActions.h"
#include "settings/model/PrefsState.h"
#include "settings/stats/StatsPrefsView.h"
#include "ui/Water.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace murmelo {

class PrefsActions;
class PrefsNavRow;

// The rail's statistics entry: this month's saved time and the way into the statistics page.
class PrefsStatsEntry : public QAbstractButton {
public:
    PrefsStatsEntry(const Water& w, QWidget* parent = nullptr);
    // Home draws the entry smaller; statistics shown draw it selected.
    void setLook(bool homeShown, bool statisticsShown, const QString& savedTime);
    bool homeShown() const { return home_; }
    bool statisticsShown() const { return statistics_; }
    QString savedTime() const { return saved_; }
    QFont savedTimeFont() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr double radius = 15;
    static constexpr double padding = 14;
    static constexpr double spacing = 5;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Water w_;
    bool home_ = true;
    bool statistics_ = false;
    QString saved_;
};

// The settings root view: the rail of pages on the left and the scrolling page column that
// shows the selected page under its title, or the statistics page. Made once per window by
// the controller, so the view state below lives as long as the window: closing, reopening and
// switching pages keep it. Nothing of it is stored.
class PrefsView : public QWidget, public PrefsHomeNavigation {
public:
    static constexpr double railW = 210;
    static constexpr double columnW = PREFS_WINDOW_WIDTH - railW;

    PrefsView(PrefsState& st, PrefsActions& ctl, QWidget* parent = nullptr);

    PrefsState& st;
    PrefsActions& ctl;

    // The pages' shared view state.
    bool homeDictationPickerOpen = false;
    bool homeCommandPickerOpen = false;
    bool showDictationHistory = false;
    bool showClipboardHistory = false;
    bool showStayAwakeLimits = false;
    bool showMeetingAudioHelp = false;
    QString dictationHistoryQuery;
    QString clipboardHistoryQuery;

    // The palette of every settings page, for the window's scheme now.
    Water water() const;

    // ---- the frame's rules
    // The root's height: the main screen's visible height less 90, at most 736; 736 with no screen.
    static double windowHeight(std::optional<double> visibleHeight);
    // The main screen's visible height, none without a screen.
    static std::optional<double> mainVisibleHeight();
    struct PageInsets {
        double horizontal, top, bottom, maxWidth;
        bool operator==(const PageInsets&) const = default;
    };
    static PageInsets pageInsets(bool statisticsShown);
    static QString pageSubtitle(PrefsTab tab);
    static double headerBottom(PrefsTab tab);
    static double bodyTop(PrefsTab tab);
    static double statsEntryMinHeight(bool homeShown);
    // This month's saved time as the rail shows it.
    QString sidebarSavedTime() const;
    static QString sidebarSavedTime(std::optional<double> savedSeconds);

    void openHomeDestination(PrefsTab tab) override;

    // A measured height of the page content, padding included: on a later turn of the main
    // queue it is stored in the model when it moved by more than half a point.
    void reportPageHeight(double height);

    QScrollArea* pageColumn() const { return column_; }
    // What the column shows now: the page with its header, or the statistics page.
    QWidget* page() const { return page_; }
    QWidget* pageBody() const { return body_; }
    QLabel* pageTitle() const { return title_; }
    QLabel* pageSubtitleLabel() const { return subtitle_; }
    StatsPrefsView* statisticsPage() const { return statsPage_; }
    PrefsNavRow* railRow(PrefsTab tab) const;
    PrefsStatsEntry* statisticsEntry() const { return statsEntry_; }
    // The page's laid-out height at the column's width, padding included.
    double measuredPageHeight() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab walks the page in reading order, however its parts were made or remade.
    bool focusNextPrevChild(bool next) override;

private:
    void buildRail();
    // The rail, the column and the overlay over the whole view, also before it is shown.
    void placeChildren();
    void syncRail();
    void rebuildPage();
    std::pair<PrefsTab, bool> pageKey() const;
    // The body of a tab's page: one widget per tab.
    QWidget* makePageBody(PrefsTab tab);
    void measure();

    QWidget* rail_ = nullptr;
    QWidget* overlay_ = nullptr;
    QScrollArea* column_ = nullptr;
    QPointer<QWidget> page_;
    QPointer<QWidget> body_;
    QPointer<QLabel> title_;
    QPointer<QLabel> subtitle_;
    QPointer<StatsPrefsView> statsPage_;
    std::vector<PrefsNavRow*> rows_;
    PrefsStatsEntry* statsEntry_ = nullptr;
    double lastMeasured_ = -1;
    // What the column was built for: a write of the same page changes nothing.
    std::optional<std::pair<PrefsTab, bool>> built_;
    bool builtDark_ = false;
};

}  // namespace murmelo

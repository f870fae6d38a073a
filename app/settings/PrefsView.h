#pragma once
#include "settings/PrefsState.h"
#include "settings/StatsPrefsView.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <QPointer>
#include <QWidget>

namespace murmelo {

// The settings root view: the rail of pages and the page column, drawn from the model. Until
// the pages are built the column holds the page's title and the status lines the model
// already carries.
class PrefsView : public QWidget {
public:
    static constexpr double railW = 210;
    static constexpr double railRowHeight = 36;
    static constexpr double padding = 24;

    explicit PrefsView(PrefsState& state, QWidget* parent = nullptr);

    // What the page column shows, first line the title.
    QStringList pageLines() const;
    QSize sizeHint() const override;
    // The statistics page while the model shows statistics, else null.
    StatsPrefsView* statisticsPage() const { return statsPage_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncStatisticsPage();
    QRect pageColumn() const;

    PrefsState& state_;
    QPointer<StatsPrefsView> statsPage_;
};

}  // namespace murmelo

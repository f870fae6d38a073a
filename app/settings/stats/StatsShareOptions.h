#pragma once
#include "settings/stats/StatsPrefsView.h"
#include "settings/stats/StatsShareCard.h"
#include "settings/stats/StatsSharePresenter.h"
#include "ui/Water.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class QLabel;

namespace murmelo {

// The share options sheet: what others will see (the card preview and the message), the
// switch for the typing speed, and the buttons that save the card, copy the message or hand
// both on. 958 wide; its height follows the content. Keeps its choice only while it is open.
class StatsShareOptions : public QWidget {
public:
    static constexpr int sheetWidth = 958;
    static constexpr QSize previewSize{620, 413};

    StatsShareOptions(MonthlyStatsSnapshot snapshot, Water w, std::function<void()> dismiss,
                      QWidget* parent = nullptr);

    bool includeSpeed() const { return includeSpeed_; }
    QString status() const;
    QString message() const;
    StatsSharePresenter::Options options() const { return {includeSpeed_}; }

    // The note under the switch label: the speed, or that it is still being measured.
    static QString speedDetail(std::optional<qint64> typingCharactersPerMinute);

    QAbstractButton* closeButton() const { return close_; }
    QAbstractButton* speedSwitch() const { return switch_; }
    QAbstractButton* saveButton() const { return save_; }
    QAbstractButton* copyButton() const { return copy_; }
    QAbstractButton* shareButton() const { return share_; }
    StatsShareCard* preview() const { return preview_; }
    QColor background() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void setIncludeSpeed(bool on);
    void setStatus(const QString& text);

    MonthlyStatsSnapshot snapshot_;
    Water w_;
    std::function<void()> dismiss_;
    bool includeSpeed_ = true;
    StatsShareCard* preview_;
    QLabel* message_;
    QLabel* status_;
    QAbstractButton* close_;
    QAbstractButton* switch_;
    QAbstractButton* save_;
    QAbstractButton* copy_;
    QAbstractButton* share_;
};

// The statistics page's share sheet over the page's current month.
StatsPageSheet statsShareSheet();

}  // namespace murmelo

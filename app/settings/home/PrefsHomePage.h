#pragma once
#include "settings/home/PrefsHomeCards.h"
#include "settings/model/Appearance.h"
#include "ui/Water.h"

#include <QAbstractButton>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace murmelo {

class PrefsPresenceMap;
class PrefsPicker;

// One presence design's button of the home page's appearance card: its preview and title,
// the accent and a checkmark when chosen.
class PrefsDesignButton : public QAbstractButton {
public:
    PrefsDesignButton(AppOrbStyle style, bool selected, const Water& w, QWidget* parent = nullptr);
    AppOrbStyle style() const { return style_; }
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    QColor fill() const;
    QColor outline() const;
    QColor titleColour() const;

    static constexpr double radius = 10;
    static constexpr double minHeight = 92;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    // Checked only as the page says: the selected trait follows the stored design.
    void nextCheckState() override {}

private:
    QSizeF titleSize(double width) const;
    AppOrbStyle style_;
    bool selected_;
    Water w_;
};

// The first page of the settings window: the appearance and position cards and, while
// keep-awake is on, the row that leads to its settings.
class PrefsHomePage : public QWidget {
public:
    explicit PrefsHomePage(const PrefsHomeView& view);

    QWidget* appearanceCard() const { return appearanceCard_; }
    QWidget* positionCard() const { return positionCard_; }
    QAbstractButton* appearanceHeader() const { return header_; }
    PrefsDesignButton* designButton(AppOrbStyle style) const;
    PrefsPicker* themePicker() const { return picker_; }
    PrefsPresenceMap* presenceMap() const { return map_; }
    // Null while keep-awake is off.
    QAbstractButton* stayAwakeRow() const { return stayAwake_; }
    PrefsVoiceCard* voiceCard() const { return voice_; }
    PrefsToolsSection* tools() const { return tools_; }

private:
    void makeThemePicker();
    void syncStayAwake();

    PrefsHomeView view_;
    Water w_;
    QWidget* appearanceCard_ = nullptr;
    QWidget* positionCard_ = nullptr;
    QAbstractButton* header_ = nullptr;
    PrefsDesignButton* designs_[2] = {};
    QHBoxLayout* themeRow_ = nullptr;
    PrefsPicker* picker_ = nullptr;
    PrefsPresenceMap* map_ = nullptr;
    QAbstractButton* stayAwake_ = nullptr;
    PrefsVoiceCard* voice_ = nullptr;
    PrefsToolsSection* tools_ = nullptr;
};

}  // namespace murmelo

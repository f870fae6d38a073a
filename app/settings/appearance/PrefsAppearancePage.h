#pragma once
#include "settings/model/PrefsActions.h"
#include "settings/model/Appearance.h"
#include "settings/model/PrefsState.h"
#include "ui/Water.h"

#include <QAbstractButton>
#include <QWidget>

class QHBoxLayout;

namespace murmelo {

class PrefsPicker;
class PrefsPresenceMap;

// One design's card of the appearance page: the preview, the title and "Текущий дизайн" or
// "Выбрать"; the current one filled and outlined in the accent.
class PrefsDesignCard : public QAbstractButton {
public:
    static constexpr double radius = 10;
    static constexpr double minHeight = 136;
    static constexpr double previewFrameHeight = 72;

    PrefsDesignCard(AppOrbStyle style, bool current, const Water& w, QWidget* parent = nullptr);
    AppOrbStyle style() const { return style_; }
    bool current() const { return current_; }
    void setCurrent(bool current);
    QString caption() const;
    QColor fill() const;
    QColor stroke() const;
    QColor titleColour() const;
    QColor captionColour() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void describe();
    AppOrbStyle style_;
    bool current_;
    Water w_;
};

// The appearance page: the window theme, the presence designs and the presence place.
class PrefsAppearancePage : public QWidget {
public:
    PrefsAppearancePage(PrefsState& st, PrefsLookActions& ctl, const Water& w, QWidget* parent = nullptr);

    PrefsPicker* themePicker() const { return picker_; }
    PrefsDesignCard* designCard(AppOrbStyle style) const;
    PrefsPresenceMap* presenceMap() const { return map_; }

private:
    void rebuildThemePicker();

    PrefsState& st_;
    PrefsLookActions& ctl_;
    Water w_;
    QHBoxLayout* themeRow_ = nullptr;
    PrefsPicker* picker_ = nullptr;
    PrefsDesignCard* cards_[2] = {};
    PrefsPresenceMap* map_ = nullptr;
};

}  // namespace murmelo

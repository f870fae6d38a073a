#pragma once
#include "ui/Water.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace murmelo {

// The switch of a settings row: a plain button whose face is the switch drawing of the value
// the page hands in. A press only calls the action; the face changes when the page passes the
// value the owner gives back. Assistive technologies see a checkable button in that state.
class PrefsSwitch : public QAbstractButton {
public:
    PrefsSwitch(bool on, const Water& w, std::function<void()> action, QWidget* parent = nullptr);
    void setOn(bool on);
    bool on() const { return on_; }
    // The two-way binding of every switch: writing the value it shows does nothing, writing
    // the other calls the action once and stores nothing. A press writes the other value.
    void write(bool value);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    // Checked only as the page says.
    void nextCheckState() override {}

private:
    bool on_;
    Water w_;
    std::function<void()> action_;
};

// A settings row: title and optional detail on the leading side, any control on the trailing
// side.
class PrefsSettingsRow : public QWidget {
public:
    static constexpr double spacing = 20;
    static constexpr double padH = 15, padV = 12;
    static constexpr double minHeight = 61.29;

    PrefsSettingsRow(const QString& title, const QString& detail, const Water& w, QWidget* control,
                     QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setDetail(const QString& detail);
    QLabel* titleLabel() const { return title_; }
    QLabel* detailLabel() const { return detail_; }
    QWidget* control() const { return control_; }

private:
    QLabel* title_;
    QLabel* detail_;
    QWidget* control_;
};

// The switch row of the home page that other pages reuse: title in the text font, optional
// detail, the switch at the trailing side, which calls the action only when pressed while
// enabled.
class PrefsToggleRow : public QWidget {
public:
    static constexpr double spacing = 20;
    static constexpr double padH = 20, padV = 16;
    static constexpr double minHeight = 58;

    PrefsToggleRow(const QString& title, const QString& detail, bool on, bool enabled, const Water& w,
                   std::function<void()> action, QWidget* parent = nullptr);
    void refresh(const QString& detail, bool on, bool enabled);
    QLabel* detailLabel() const { return detail_; }
    PrefsSwitch* toggle() const { return switch_; }

private:
    QLabel* detail_;
    PrefsSwitch* switch_;
};

// The header of a section that opens and closes: chevron (down while open), title, the whole
// width a button. The flag is the page's; the press handler flips it.
class PrefsDisclosureHeader final : public QAbstractButton {
public:
    static constexpr double minHeight = 46;
    PrefsDisclosureHeader(const QString& title, const Water& w, const bool& open, QWidget* parent = nullptr);
    QString chevron() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Water w_;
    const bool& open_;
};

// A rectangle 1 pt high across the card in the line colour.
QWidget* prefsSeparator(const Water& w, QWidget* parent = nullptr);

}  // namespace murmelo

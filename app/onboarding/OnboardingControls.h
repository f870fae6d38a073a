#pragma once
#include "ui/Water.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace murmelo {

// The onboarding on/off switch: a 38 by 22 capsule, teal when on, with a 16-point knob that
// jumps between the ends. Pressing only reports; the caller decides `on`.
// A plain text link in the onboarding's own drawing: the text in one colour, no chrome.
QAbstractButton* onboardingTextLink(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);

class OnboardingSwitch : public QAbstractButton {
public:
    static constexpr double WIDTH = 38, HEIGHT = 22, KNOB = 16, INSET = 3;

    struct Look {
        QColor track, knob;
        QRectF knobFrame;  // inside the switch, y down
    };
    static Look look(bool on, const Water& w);

    OnboardingSwitch(bool on, const Water& w, std::function<void()> action, QWidget* parent = nullptr);
    bool on() const { return on_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool on_;
    Water w_;
};

// A feature card: title and switch on the first row, the explanation and an optional link on
// the second; at least 94 high, radius 18.
class OnboardingOption : public QWidget {
public:
    static constexpr double MIN_HEIGHT = 94, RADIUS = 18;

    OnboardingOption(const QString& title, const QString& detail, bool on, const Water& w, std::function<void()> action,
                     const std::optional<QString>& moreTitle = std::nullopt, std::function<void()> more = nullptr,
                     QWidget* parent = nullptr);
    // The link, when both its title and its action were given.
    QAbstractButton* link() const { return link_; }
    OnboardingSwitch* toggle() const { return switch_; }
    QLabel* detailLabel() const { return detail_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Water w_;
    OnboardingSwitch* switch_;
    QLabel* detail_;
    QAbstractButton* link_ = nullptr;
};

// A card that names one permission: a badge ("✓" once granted), the title and detail, and a
// request button while the permission is missing; at least 98 high, radius 20.
class PermissionCard : public QWidget {
public:
    static constexpr double MIN_HEIGHT = 98, RADIUS = 20, BADGE = 44;

    PermissionCard(const QString& icon, const QString& title, const QString& detail, bool granted,
                   const QString& button, const Water& w, std::function<void()> action, QWidget* parent = nullptr);
    QString badgeText() const;
    // The request button; none once granted.
    QAbstractButton* requestButton() const { return button_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString icon_;
    bool granted_;
    Water w_;
    QAbstractButton* button_ = nullptr;
};

}  // namespace murmelo

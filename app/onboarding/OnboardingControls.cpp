#include "onboarding/OnboardingControls.h"

#include "onboarding/OnboardingAccents.h"
#include "onboarding/OnboardingFoundation.h"
#include "ui/Blur.h"
#include "ui/ContinuousCorners.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace murmelo {

namespace {
QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, bool wraps, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wraps);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    if (wraps) label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    return label;
}

// A plain button that draws only its text.
class TextButton : public QAbstractButton {
public:
    TextButton(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
        : QAbstractButton(parent), colour_(colour) {
        setText(text);
        setFont(font);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetricsF fm(font());
        return QSizeF(fm.horizontalAdvance(text()) + 1, fm.height()).toSize();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(colour_);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor colour_;
};

}  // namespace

QAbstractButton* onboardingTextLink(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    return new TextButton(text, font, colour, parent);
}

namespace {

// The permission card's request button: white text on the action surface, radius 11.
class RequestButton : public QAbstractButton {
public:
    RequestButton(const QString& text, const Water& w, QWidget* parent) : QAbstractButton(parent), w_(w) {
        setText(text);
        setFont(OnboardingFont::control());
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        return QSizeF(QFontMetricsF(font()).horizontalAdvance(text()) + 28, 34).toSize();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        const QPainterPath shape = ContinuousCorners::path(r, 11);
        p.save();
        p.setClipPath(shape);
        OnboardingActionSurface::paint(p, r);
        p.restore();
        p.setPen(QPen(withOpacity(w_.teal(), 0.36), 0.8));
        p.setBrush(Qt::NoBrush);
        p.drawPath(ContinuousCorners::path(ContinuousCorners::strokeRect(r, 0.8), 11));
        p.setFont(font());
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, text());
    }

private:
    Water w_;
};

// The badge: a teal-tinted rounded square with one centred glyph.
class Badge : public QWidget {
public:
    Badge(const QString& text, const Water& w, QWidget* parent) : QWidget(parent), text_(text), w_(w) {
        setFixedSize(int(PermissionCard::BADGE), int(PermissionCard::BADGE));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(ContinuousCorners::path(QRectF(rect()), 12), withOpacity(w_.teal(), 0.1));
        p.setFont(OnboardingFont::bodyStrong());
        p.setPen(w_.teal());
        p.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    Water w_;
};

// A card's rounded fill and outline; the outline takes the plain palette's edge whatever the
// variant of the card's own palette.
void paintCardShape(QPainter& p, const QRectF& r, double radius, bool dark, double opacity) {
    p.setRenderHint(QPainter::Antialiasing);
    ContinuousCorners::paint(p, r, radius, withOpacity(onboardingCardFill(dark), opacity), Water{dark, false}.edge(), 0.8);
}
}  // namespace

// --- Switch -----------------------------------------------------------------------------------

OnboardingSwitch::Look OnboardingSwitch::look(bool on, const Water& w) {
    const double x = on ? WIDTH - HEIGHT + INSET : INSET;
    return {on ? w.teal() : w.swOff(), on ? w.knobOn() : w.knob(), QRectF(x, INSET, KNOB, KNOB)};
}

OnboardingSwitch::OnboardingSwitch(bool on, const Water& w, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), on_(on), w_(w) {
    setFixedSize(int(WIDTH), int(HEIGHT));
    setCursor(Qt::PointingHandCursor);
    // A toggle to the accessibility bus, named by its owner after the setting it switches.
    setCheckable(true);
    setChecked(on);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

void OnboardingSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Look l = look(on_, w_);
    // A switch that cannot work is drawn faded, as the disabled buttons are.
    if (!isEnabled()) p.setOpacity(0.42);
    p.fillPath(ContinuousCorners::path(QRectF(0, 0, WIDTH, HEIGHT), HEIGHT / 2), l.track);
    const double dpr = devicePixelRatioF();
    const double margin = 8;
    const QImage shadow = Blur::cached(QStringLiteral("switch-knob"), QSize(int(KNOB + 2 * margin), int(KNOB + 2 * margin)),
                                       dpr, 2, [&](QPainter& q) {
                                           q.setPen(Qt::NoPen);
                                           q.setBrush(srgb(0, 0, 0, 0.34));
                                           q.drawEllipse(QRectF(margin, margin, KNOB, KNOB));
                                       });
    Blur::draw(p, l.knobFrame.topLeft() - QPointF(margin, margin) + QPointF(0, 1), shadow);
    p.setPen(Qt::NoPen);
    p.setBrush(l.knob);
    p.drawEllipse(l.knobFrame);
}

// --- Option card ------------------------------------------------------------------------------

OnboardingOption::OnboardingOption(const QString& title, const QString& detail, bool on, const Water& w,
                                   std::function<void()> action, const std::optional<QString>& moreTitle,
                                   std::function<void()> more, QWidget* parent)
    : QWidget(parent), w_(w) {
    setMinimumHeight(int(MIN_HEIGHT));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    first->addWidget(textLabel(title, OnboardingFont::bodyStrong(), w.ink(), false, this), 0, Qt::AlignTop);
    first->addSpacing(4);
    first->addStretch(1);
    switch_ = new OnboardingSwitch(on, w, std::move(action), this);
    switch_->setAccessibleName(title);
    first->addWidget(switch_, 0, Qt::AlignTop);
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(8);
    detail_ = textLabel(detail, OnboardingFont::caption(), w.cap(), true, this);
    // Its last line stands on the link's line, also when the label was given room for more.
    detail_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    second->addWidget(detail_, 1, Qt::AlignBottom);
    second->addSpacing(4);
    if (moreTitle && more) {
        link_ = new TextButton(*moreTitle, OnboardingFont::caption(), w.teal(), this);
        connect(link_, &QAbstractButton::clicked, this, [more = std::move(more)] { more(); });
        second->addWidget(link_, 0, Qt::AlignBottom);
    }
    column->addLayout(second);
}

QSize OnboardingOption::sizeHint() const { return QWidget::sizeHint().expandedTo(QSize(0, int(MIN_HEIGHT))); }

void OnboardingOption::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintCardShape(p, QRectF(rect()), RADIUS, w_.dark, 0.82);
}

// --- Permission card --------------------------------------------------------------------------

PermissionCard::PermissionCard(const QString& icon, const QString& title, const QString& detail, bool granted,
                               const QString& button, const Water& w, std::function<void()> action, QWidget* parent)
    : QWidget(parent), icon_(icon), granted_(granted), w_(w) {
    setMinimumHeight(int(MIN_HEIGHT));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(14);
    row->addWidget(new Badge(badgeText(), w, this), 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(textLabel(title, OnboardingFont::bodyStrong(), w.ink(), false, this));
    column->addWidget(textLabel(detail, OnboardingFont::caption(), w.cap(), true, this));
    row->addLayout(column, 1);
    row->addSpacing(12);
    if (!granted) {
        button_ = new RequestButton(button, w, this);
        connect(button_, &QAbstractButton::clicked, this, [action = std::move(action)] {
            if (action) action();
        });
        row->addWidget(button_, 0, Qt::AlignVCenter);
    }
}

QString PermissionCard::badgeText() const { return granted_ ? QStringLiteral("✓") : icon_; }

QSize PermissionCard::sizeHint() const { return QWidget::sizeHint().expandedTo(QSize(0, int(MIN_HEIGHT))); }

void PermissionCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintCardShape(p, QRectF(rect()), RADIUS, w_.dark, 0.86);
}

}  // namespace murmelo

#include "settings/controls/PrefsSettingsRow.h"

#include "settings/controls/PrefsInputControls.h"
#include "ui/FloatingCard.h"
#include "ui/SmallControls.h"
#include "ui/Symbols.h"
#include <QFontMetricsF>
#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace murmelo {

namespace {

QLabel* wrappedLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    QLabel* label = FloatingCard::label(text, font, colour, parent, true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Title over detail, the detail hidden while empty; the column takes the free width.
QVBoxLayout* textColumn(QLabel* title, QLabel* detail) {
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(title);
    column->addWidget(detail);
    detail->setVisible(!detail->text().isEmpty());
    return column;
}

}  // namespace

PrefsSwitch::PrefsSwitch(bool on, const Water& w, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), on_(on), w_(w), action_(std::move(action)) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCheckable(true);
    setChecked(on);
    connect(this, &QAbstractButton::clicked, this, [this] { write(!on_); });
}

void PrefsSwitch::setOn(bool on) {
    setChecked(on);
    if (on_ == on) return;
    on_ = on;
    update();
}

void PrefsSwitch::write(bool value) {
    if (value != on_ && action_) action_();
}

QSize PrefsSwitch::sizeHint() const { return SwModel{on_, w_}.trackSize().toSize(); }

void PrefsSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) p.setOpacity(PREFS_DISABLED_OPACITY);
    const SwModel model{on_, w_};
    const QSizeF track = model.trackSize();
    paintSw(p, model, QPointF((width() - track.width()) / 2, (height() - track.height()) / 2));
}

PrefsSettingsRow::PrefsSettingsRow(const QString& title, const QString& detail, const Water& w, QWidget* control,
                                   QWidget* parent)
    : QWidget(parent), control_(control) {
    // The row's name names a control in it that has no label of its own (a picker).
    setAccessibleName(title);
    title_ = wrappedLabel(title, F::bold(), w.ink(), this);
    detail_ = wrappedLabel(detail, F::sec(), w.cap(), this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(padH), int(padV), int(padH), int(padV));
    row->setSpacing(int(spacing));
    row->addLayout(textColumn(title_, detail_), 1);
    if (control_) row->addWidget(control_, 0, Qt::AlignVCenter);
    setMinimumHeight(int(std::ceil(minHeight)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void PrefsSettingsRow::setTitle(const QString& title) {
    title_->setText(title);
    setAccessibleName(title);
}

void PrefsSettingsRow::setDetail(const QString& detail) {
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
}

PrefsToggleRow::PrefsToggleRow(const QString& title, const QString& detail, bool on, bool enabled, const Water& w,
                               std::function<void()> action, QWidget* parent)
    : QWidget(parent) {
    auto* titleLabel = wrappedLabel(title, F::text(), w.ink(), this);
    detail_ = wrappedLabel(detail, F::sec(), w.cap(), this);
    switch_ = new PrefsSwitch(on, w, std::move(action), this);
    switch_->setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(padH), int(padV), int(padH), int(padV));
    row->setSpacing(int(spacing));
    row->addLayout(textColumn(titleLabel, detail_), 1);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    setMinimumHeight(int(minHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    refresh(detail, on, enabled);
}

void PrefsToggleRow::refresh(const QString& detail, bool on, bool enabled) {
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
    switch_->setToolTip(detail);
    switch_->setOn(on);
    switch_->setEnabled(enabled);
}

QWidget* prefsSeparator(const Water& w, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, w.line());
    line->setPalette(pal);
    return line;
}

PrefsDisclosureHeader::PrefsDisclosureHeader(const QString& title, const Water& w, const bool& open, QWidget* parent)
    : QAbstractButton(parent), w_(w), open_(open) {
    setText(title);
    setAccessibleName(title);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(int(minHeight));
}

QString PrefsDisclosureHeader::chevron() const {
    return open_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
}

QSize PrefsDisclosureHeader::sizeHint() const {
    return {200, int(std::max(minHeight, std::ceil(QFontMetricsF(F::text()).height())))};
}

void PrefsDisclosureHeader::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = QFontMetricsF(F::sec()).height() * 0.8;
    Symbols::paint(p, QRectF(15, (height() - side) / 2, side, side), chevron(), w_.cap());
    p.setFont(F::text());
    p.setPen(w_.ink());
    p.drawText(QRectF(15 + side + 6, 0, width() - 30 - side - 6, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace murmelo

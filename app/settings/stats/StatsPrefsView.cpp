#include "settings/stats/StatsPrefsView.h"

#include "base/Localization.h"
#include "platform/MainQueue.h"
#include "settings/stats/StatsMonthStep.h"
#include "stats/MonthlyStats.h"
#include "stats/MonthlyStatsStore.h"
#include "stats/StatsFormat.h"
#include "ui/Symbols.h"

#include <QDialog>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace murmelo {

namespace {

// Spacing of the month header.
constexpr double kArrowSide = 28;
constexpr double kArrowGap = 7;
constexpr double kHeaderGap = 12;
constexpr double kHeaderMinHeight = 50;
constexpr double kShareHeight = 36;
constexpr double kShareInset = 13;
constexpr double kPlainHeight = 34;
constexpr double kPlainInset = 13;
constexpr double kLabelGap = 6;
// The platform draws a disabled button faded.
constexpr double kDisabledOpacity = 0.4;

QFont scaled(QFont font, double scale) {
    if (font.pixelSize() > 0) font.setPixelSize(std::max(1, int(std::floor(font.pixelSize() * scale))));
    else font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

// The drawings leave a margin inside their square, as symbol images do beside text: a line
// high square lets the glyph stand about as tall as the text's capitals.
double symbolSide(const QFont& font) { return QFontMetricsF(font).height(); }

}  // namespace

StatsMonthHeaderTexts statsMonthHeaderTexts(const QDateTime& month) {
    return {
        L(QStringLiteral("stats.month.summary"), QStringLiteral("Итоги за %@"), {StatsFormat::month(month)}),
        L(QStringLiteral("stats.month.local"), QStringLiteral("Считается локально и остаётся на этом компьютере.")),
        L(QStringLiteral("stats.method.button"), QStringLiteral("Как считаем")),
        L(QStringLiteral("stats.share.button"), QStringLiteral("Поделиться")),
    };
}

double statsTitleScale(double textWidth, double available) {
    if (!(textWidth > 0) || available >= textWidth) return 1.0;
    if (!(available > 0)) return statsTitleMinimumScale;
    return std::max(statsTitleMinimumScale, available / textWidth);
}

// --- StatsPageButton -----------------------------------------------------------------------

StatsPageButton::StatsPageButton(StatsButtonStyle style, QString symbol, QString text, QFont font, Water w,
                                 QWidget* parent)
    : QAbstractButton(parent), style_(style), symbol_(std::move(symbol)), font_(std::move(font)), w_(w) {
    setText(text);
    setAccessibleName(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize StatsPageButton::sizeHint() const {
    if (style_ == StatsButtonStyle::Icon) return {int(kArrowSide), int(kArrowSide)};
    double label = QFontMetricsF(font_).horizontalAdvance(text());
    if (!symbol_.isEmpty()) label += symbolSide(font_) + (text().isEmpty() ? 0 : kLabelGap);
    const double inset = style_ == StatsButtonStyle::Accent ? kShareInset : kPlainInset;
    const double height = style_ == StatsButtonStyle::Accent ? kShareHeight : kPlainHeight;
    return {int(std::ceil(label + 2 * inset)), int(height)};
}

void StatsPageButton::paintEvent(QPaintEvent*) {
    const StatsButtonLook look = statsButtonLook(style_, w_, isDown());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(look.opacity * (isEnabled() ? 1.0 : kDisabledOpacity));
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(look.outline ? QPen(*look.outline, 1) : Qt::NoPen);
    p.setBrush(look.fill);
    p.drawRoundedRect(r, look.radius, look.radius);

    const double side = symbolSide(font_);
    const QFontMetricsF fm(font_);
    const double textWidth = fm.horizontalAdvance(text());
    const double content = (symbol_.isEmpty() ? 0 : side) + (symbol_.isEmpty() || text().isEmpty() ? 0 : kLabelGap) +
                           textWidth;
    double x = (width() - content) / 2;
    if (!symbol_.isEmpty()) {
        Symbols::paint(p, QRectF(x, (height() - side) / 2, side, side), symbol_, look.label);
        x += side + (text().isEmpty() ? 0 : kLabelGap);
    }
    if (!text().isEmpty()) {
        p.setFont(font_);
        p.setPen(look.label);
        p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
}

// --- StatsMonthTitle -----------------------------------------------------------------------

StatsMonthTitle::StatsMonthTitle(QFont font, QColor color, QWidget* parent)
    : QWidget(parent), font_(std::move(font)), color_(std::move(color)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StatsMonthTitle::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

double StatsMonthTitle::scale() const {
    return statsTitleScale(QFontMetricsF(font_).horizontalAdvance(text_), width());
}

QSize StatsMonthTitle::sizeHint() const {
    const QFontMetricsF fm(font_);
    return {int(std::ceil(fm.horizontalAdvance(text_))), int(std::ceil(fm.height()))};
}

QSize StatsMonthTitle::minimumSizeHint() const { return {0, int(std::ceil(QFontMetricsF(font_).height()))}; }

void StatsMonthTitle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = scaled(font_, scale());
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(color_);
    p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(text_, Qt::ElideRight, width()));
}

// --- StatsPrefsView ------------------------------------------------------------------------

StatsPrefsView::StatsPrefsView(PrefsState& st, Water w, std::vector<StatsPageSection> sections, QWidget* parent)
    : QWidget(parent), st_(st), w_(w), sections_(std::move(sections)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(int(spacing));

    // The month header: arrows around the title with the note under them, then the two buttons.
    auto* header = new QWidget(this);
    header->setMinimumHeight(int(kHeaderMinHeight));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(int(kHeaderGap));
    auto* titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(int(kArrowGap));
    back_ = new StatsPageButton(StatsButtonStyle::Icon, QStringLiteral("chevron.left"), {}, F::bold(), w_, header);
    forward_ = new StatsPageButton(StatsButtonStyle::Icon, QStringLiteral("chevron.right"), {}, F::bold(), w_, header);
    // The arrows draw a symbol only: a screen reader hears what they do.
    back_->setAccessibleName(L(QStringLiteral("stats.month.previous"), QStringLiteral("Предыдущий месяц")));
    forward_->setAccessibleName(L(QStringLiteral("stats.month.next"), QStringLiteral("Следующий месяц")));
    title_ = new StatsMonthTitle(F::statsMetric(), w_.ink(), header);
    titleRow->addWidget(back_, 0, Qt::AlignVCenter);
    titleRow->addWidget(title_, 1, Qt::AlignVCenter);
    titleRow->addWidget(forward_, 0, Qt::AlignVCenter);
    titleColumn->addLayout(titleRow);
    const StatsMonthHeaderTexts texts = statsMonthHeaderTexts(st_.statsMonth());
    auto* note = new QLabel(texts.note, header);
    note->setFont(F::text());
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, w_.dim());
    note->setPalette(palette);
    note->setWordWrap(true);
    // Starts under the title: the arrow and the gap beside it.
    note->setContentsMargins(int(kArrowSide + kArrowGap), 0, 0, 0);
    noteLabel_ = note;
    titleColumn->addWidget(note);
    row->addLayout(titleColumn, 1);
    row->addSpacing(0);  // the flexible space of at least 12 is the row's spacing plus the stretch
    method_ = new StatsPageButton(StatsButtonStyle::Plain, {}, texts.methodButton, F::bold(), w_, header);
    share_ = new StatsPageButton(StatsButtonStyle::Accent, QStringLiteral("square.and.arrow.up"), texts.shareButton,
                                 F::bold(), w_, header);
    row->addWidget(method_, 0, Qt::AlignTop);
    row->addWidget(share_, 0, Qt::AlignTop);
    stack_->addWidget(header);
    stack_->addStretch(1);

    connect(back_, &QAbstractButton::clicked, this, [this] { moveMonth(-1); });
    connect(forward_, &QAbstractButton::clicked, this, [this] { moveMonth(1); });
    connect(method_, &QAbstractButton::clicked, this, [this] {
        showMethod_ = true;
        present(showMethod_, methodSheet_, methodDialog_);
    });
    connect(share_, &QAbstractButton::clicked, this, [this] {
        showShareOptions_ = true;
        present(showShareOptions_, shareSheet_, shareDialog_);
    });
    // Only the month and the revision change what the page reads.
    connect(&st_, &PrefsState::changed, this, [this](PrefsModelField field) {
        if ((field == PrefsModelField::statsMonth || field == PrefsModelField::statsRevision) && !holdRedraw_) redraw();
    });
    connect(&MonthlyStatsNotifier::shared(), &MonthlyStatsNotifier::didChange, this, [this] { raiseRevision(); });
    redraw();
}

StatsPrefsView::~StatsPrefsView() {
    delete methodDialog_;
    delete shareDialog_;
}

MonthlyStatsSnapshot StatsPrefsView::snapshot() const {
    (void)st_.statsRevision();
    return MonthlyStats::snapshot(st_.statsMonth());
}

void StatsPrefsView::moveMonth(int months) {
    MonthlyStatsStore& store = MonthlyStats::store();
    const std::optional<QString> first = store.firstTrackedMonth();
    const QDateTime firstDate = first ? store.date(*first).value_or(QDateTime()) : QDateTime();
    const std::optional<QDateTime> next = steppedStatsMonth(st_.statsMonth(), months, firstDate, Clock::shared().now());
    if (!next) return;
    holdRedraw_ = true;
    st_.setStatsMonth(*next);
    holdRedraw_ = false;
    raiseRevision();
}

QString StatsPrefsView::note() const { return static_cast<QLabel*>(noteLabel_)->text(); }

void StatsPrefsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window coming back from the taskbar is no new appearance of the page.
    if (event->spontaneous()) return;
    MonthlyStats::activate();
    raiseRevision();
}

void StatsPrefsView::raiseRevision() { st_.setStatsRevision(st_.statsRevision() + 1); }

void StatsPrefsView::redraw() {
    const MonthlyStatsSnapshot snap = snapshot();
    ++redraws_;
    title_->setText(statsMonthHeaderTexts(snap.month).title);
    back_->setEnabled(snap.canGoBack);
    forward_->setEnabled(snap.canGoForward);

    // A section may be what started this redraw (a button of its own), so the old widgets go
    // once the event loop is back.
    for (QWidget* old : std::as_const(sectionWidgets_)) {
        stack_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    sectionWidgets_.clear();
    const StatsPageContext context{snap, st_, w_};
    int at = 1;  // after the header
    for (const StatsPageSection& section : sections_) {
        QWidget* widget = section(context);
        if (!widget) continue;
        widget->setParent(this);
        stack_->insertWidget(at++, widget);
        widget->show();
        sectionWidgets_ << widget;
    }
    updateGeometry();
    update();
}

void StatsPrefsView::present(bool& state, const StatsPageSheet& sheet, QPointer<QDialog>& open) {
    if (!sheet || open) return;
    const MonthlyStatsSnapshot snap = snapshot();
    auto* dialog = new QDialog(window());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<QDialog> guard(dialog);
    layout->addWidget(sheet(StatsPageContext{snap, st_, w_}, [guard] {
        if (guard) guard->close();
    }));
    connect(dialog, &QDialog::finished, this, [&state] { state = false; });
    open = dialog;
    dialog->open();
}

}  // namespace murmelo

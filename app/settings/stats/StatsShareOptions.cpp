#include "settings/stats/StatsShareOptions.h"

#include "base/Localization.h"
#include "settings/stats/StatsSections.h"
#include "ui/FloatingCard.h"
#include "ui/Blur.h"
#include "ui/SmallControls.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace murmelo {
namespace {

QColor fadedTo(QColor c, double opacity) {
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

QLabel* textLabel(const QString& content, const QFont& font, const QColor& color, QWidget* parent, bool wrap = false) {
    return FloatingCard::label(content, font, color, parent, wrap);
}

// The switch look bound to the sheet's choice.
class SpeedSwitch : public QAbstractButton {
public:
    SpeedSwitch(Water w, QWidget* parent) : QAbstractButton(parent), w_(w) {
        setCheckable(true);
        setFixedSize(SwModel{false, w_}.trackSize().toSize());
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintSw(p, SwModel{isChecked(), w_}, QPointF(0, 0));
    }

private:
    Water w_;
};

// The note under the preview: a faint accent box.
class NoteBox : public QWidget {
public:
    NoteBox(Water w, QWidget* parent) : QWidget(parent), w_(w) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
        p.fillPath(path, fadedTo(w_.acc(), 0.09));
        p.setPen(QPen(fadedTo(w_.acc(), 0.2), 1));
        p.drawPath(path);
    }

private:
    Water w_;
};

}  // namespace

StatsShareOptions::StatsShareOptions(MonthlyStatsSnapshot snapshot, Water w, std::function<void()> dismiss,
                                     QWidget* parent)
    : QWidget(parent), snapshot_(std::move(snapshot)), w_(w), dismiss_(std::move(dismiss)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    QFont eyebrow = F::bold();
    eyebrow.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    titles->addWidget(textLabel(L(QStringLiteral("stats.share.eyebrow"), QStringLiteral("ПЕРЕД ОТПРАВКОЙ")), eyebrow, w.acc(), this));
    titles->addWidget(textLabel(L(QStringLiteral("stats.share.title"), QStringLiteral("Что увидят другие")), F::statsTitle(),
                           w.ink(), this));
    titles->addWidget(textLabel(L(QStringLiteral("stats.share.detail"),
                             QStringLiteral("Ниже — изображение и готовое сообщение. Нажмёте «Поделиться…» — передадим оба.")),
                           F::text(), w.cap(), this, true));
    header->addLayout(titles, 1);
    close_ = new StatsPageButton(StatsButtonStyle::Icon, QStringLiteral("xmark"), {}, F::bold(), w, this);
    close_->setFixedSize(30, 30);
    close_->setAccessibleName(L(QStringLiteral("stats.share.close"), QStringLiteral("Закрыть")));
    header->addWidget(close_, 0, Qt::AlignTop);
    stack->addLayout(header);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(16);
    auto* left = new QVBoxLayout;
    left->setSpacing(10);
    preview_ = new StatsShareCard(snapshot_, options(), this);
    preview_->setFixedSize(previewSize);
    left->addWidget(preview_);
    auto* note = new NoteBox(w, this);
    note->setFixedWidth(previewSize.width());
    auto* noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(12, 12, 12, 12);
    noteRow->setSpacing(10);
    noteRow->addWidget(new StatsSymbolMark(QStringLiteral("lock.fill"), F::statsBody(), w.acc(), note), 0, Qt::AlignTop);
    auto* noteText = new QVBoxLayout;
    noteText->setSpacing(4);
    noteText->addWidget(textLabel(L(QStringLiteral("stats.share.notSent.title"), QStringLiteral("Что не отправляется")),
                             F::bold(), w.ink(), note));
    noteText->addWidget(textLabel(L(QStringLiteral("stats.share.notSent.detail"),
                               QStringLiteral("Ваши тексты, названия приложений и языки остаются только на вашем Mac.")),
                             F::text(), w.cap(), note, true));
    noteRow->addLayout(noteText, 1);
    left->addWidget(note);
    left->addStretch(1);
    middle->addLayout(left);

    auto* rightColumn = new QWidget(this);
    rightColumn->setFixedWidth(290);
    auto* right = new QVBoxLayout(rightColumn);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(10);
    auto* switchCard = new StatsCardWidget(w, rightColumn);
    auto* switchRow = new QHBoxLayout(switchCard);
    switchRow->setContentsMargins(12, 12, 12, 12);
    auto* switchText = new QVBoxLayout;
    switchText->setSpacing(3);
    switchText->addWidget(textLabel(L(QStringLiteral("stats.share.speed"), QStringLiteral("Показывать мой темп")), F::bold(),
                               w.ink(), switchCard));
    switchText->addWidget(textLabel(speedDetail(snapshot_.record.typingCharactersPerMinute()), F::text(), w.cap(), switchCard,
                               true));
    switchRow->addLayout(switchText, 1);
    switch_ = new SpeedSwitch(w, switchCard);
    switch_->setChecked(includeSpeed_);
    switch_->setAccessibleName(L(QStringLiteral("stats.share.speed"), QStringLiteral("Показывать мой темп")));
    switchRow->addWidget(switch_, 0, Qt::AlignVCenter);
    right->addWidget(switchCard);
    auto* messageCard = new StatsCardWidget(w, rightColumn);
    auto* messageStack = new QVBoxLayout(messageCard);
    messageStack->setContentsMargins(12, 12, 12, 12);
    messageStack->setSpacing(7);
    messageStack->addWidget(textLabel(L(QStringLiteral("stats.share.message.title"), QStringLiteral("Сообщение к карточке")),
                                 F::bold(), w.ink(), messageCard));
    QFont delivery = F::text();
    delivery.setWeight(QFont::DemiBold);
    messageStack->addWidget(textLabel(L(QStringLiteral("stats.share.message.delivery"),
                                   QStringLiteral("Передадим вместе с изображением. Некоторые приложения покажут текст "
                                                  "отдельным сообщением.")),
                                 delivery, w.acc(), messageCard, true));
    message_ = textLabel(StatsSharePresenter::summary(snapshot_, options()), F::text(), w.cap(), messageCard, true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    messageStack->addWidget(message_);
    right->addWidget(messageCard);
    right->addStretch(1);
    middle->addWidget(rightColumn, 0, Qt::AlignTop);
    stack->addLayout(middle);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    status_ = textLabel({}, F::text(), w.acc(), this);
    bottom->addWidget(status_);
    bottom->addStretch(1);
    save_ = new StatsPageButton(StatsButtonStyle::Plain, {}, L(QStringLiteral("stats.share.save"), QStringLiteral("Сохранить изображение")),
                                F::bold(), w, this);
    copy_ = new StatsPageButton(StatsButtonStyle::Plain, {}, L(QStringLiteral("stats.share.copy"), QStringLiteral("Скопировать текст")),
                                F::bold(), w, this);
    auto* share = new StatsPageButton(StatsButtonStyle::Accent, QStringLiteral("square.and.arrow.up"),
                                      L(QStringLiteral("stats.share.system"), QStringLiteral("Поделиться…")), F::bold(), w, this);
    // 14 on each side of the label, 38 tall.
    share->setFixedSize(share->sizeHint().width() + 2, 38);
    share_ = share;
    bottom->addWidget(save_);
    bottom->addWidget(copy_);
    bottom->addWidget(share_);
    stack->addLayout(bottom);

    connect(close_, &QAbstractButton::clicked, this, [this] {
        if (dismiss_) dismiss_();
    });
    connect(switch_, &QAbstractButton::clicked, this, [this] { setIncludeSpeed(!includeSpeed_); });
    connect(save_, &QAbstractButton::clicked, this, [this] { setStatus(StatsSharePresenter::save(snapshot_, options())); });
    connect(copy_, &QAbstractButton::clicked, this, [this] {
        StatsSharePresenter::copy(snapshot_, options());
        setStatus(L(QStringLiteral("stats.share.copied"), QStringLiteral("Текст скопирован")));
    });
    connect(share_, &QAbstractButton::clicked, this, [this] {
        StatsSharePresenter::share(snapshot_, options());
        if (dismiss_) dismiss_();
    });

    const int h = stack->hasHeightForWidth() ? stack->totalHeightForWidth(sheetWidth) : stack->totalSizeHint().height();
    setFixedSize(sheetWidth, std::max(h, stack->totalMinimumSize().height()));
}

QString StatsShareOptions::speedDetail(std::optional<qint64> cpm) {
    if (!cpm) return L(QStringLiteral("stats.speed.measuring"), QStringLiteral("Ещё измеряем"));
    return L(QStringLiteral("stats.share.speed.detail"), QStringLiteral("Добавим %d зн/мин и сравнение с голосом."),
             {qlonglong(*cpm)});
}

QString StatsShareOptions::status() const { return status_->text(); }
QString StatsShareOptions::message() const { return message_->text(); }

void StatsShareOptions::setIncludeSpeed(bool on) {
    includeSpeed_ = on;
    switch_->setChecked(on);
    preview_->setOptions(options());
    message_->setText(StatsSharePresenter::summary(snapshot_, options()));
}

void StatsShareOptions::setStatus(const QString& textLabel) { status_->setText(textLabel); }

QColor StatsShareOptions::background() const {
    const QList<QColor> body = w_.prefsContentBody();
    return body.isEmpty() ? w_.fill() : body.first();
}

void StatsShareOptions::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), background());
    // The preview's shadow: black at 0.22, blur 18, 10 down.
    const QRectF card = preview_->geometry();
    constexpr double room = 3 * 18 + 10;
    const qreal dpr = devicePixelRatioF();
    QImage layer(((card.size() + QSizeF(2 * room, 2 * room)) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.fillRect(QRectF(QPointF(room, room + 10), card.size()), QColor::fromRgbF(0, 0, 0, 0.22f));
    }
    p.drawImage(card.topLeft() - QPointF(room, room), Blur::blurred(layer, 18 * dpr));
}

StatsPageSheet statsShareSheet() {
    return [](const StatsPageContext& c, std::function<void()> dismiss) -> QWidget* {
        return new StatsShareOptions(c.snapshot, c.w, std::move(dismiss));
    };
}

}  // namespace murmelo

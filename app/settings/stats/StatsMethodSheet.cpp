#include "settings/stats/StatsMethodSheet.h"

#include "base/Localization.h"
#include "platform/MainQueue.h"
#include "stats/MonthlyStats.h"
#include "ui/FloatingCard.h"
#include "ui/AlertPresenter.h"
#include "ui/SmallControls.h"
#include "settings/stats/StatsPrefsView.h"
#include "ui/Symbols.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace murmelo {
namespace {

QColor withAlpha(QColor c, double opacity) {
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

QFont weighted(QFont f, QFont::Weight weight) {
    f.setWeight(weight);
    return f;
}

using FloatingCard::label;

// A rounded box with a fill and, when given, a 1 pt border of the same shape.
void paintBox(QWidget* widget, double radius, const QColor& fill, std::optional<QColor> border) {
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(path, fill);
    if (border) {
        p.setPen(QPen(*border, 1));
        p.drawPath(path);
    }
}

// A symbol on a tinted rounded square.
class IconTile : public QWidget {
public:
    IconTile(QString symbol, QColor color, int side, double radius, double tint, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), color_(std::move(color)), radius_(radius), tint_(tint) {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        paintBox(this, radius_, withAlpha(color_, tint_), std::nullopt);
        // The symbol at the body font's size, as a semibold glyph of it would stand.
        const double glyph = QFontMetricsF(F::statsBody()).capHeight() * 1.45;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        Symbols::paint(p, QRectF((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph), symbol_, color_);
    }

private:
    QString symbol_;
    QColor color_;
    double radius_, tint_;
};

// A vertical hairline inset 2 pt at top and bottom.
class Separator : public QWidget {
public:
    Separator(QColor color, QWidget* parent) : QWidget(parent), color_(std::move(color)) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(0, 2, 1, height() - 4), color_); }

private:
    QColor color_;
};

// The facts panel: a faint accent fill with an accent bar on its leading edge.
class FactsPanel : public QWidget {
public:
    FactsPanel(Water w, QWidget* parent) : QWidget(parent), w_(w) {}

protected:
    void paintEvent(QPaintEvent*) override {
        paintBox(this, 14, withAlpha(w_.acc(), 0.075), std::nullopt);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(0, 12, 3, std::max(0, height() - 24)), 2, 2);
        p.fillPath(bar, w_.acc());
    }

private:
    Water w_;
};

// The collection switch: shows the facade's value as it is now, asks for the opposite.
class CollectSwitch : public QAbstractButton {
public:
    CollectSwitch(Water w, std::function<void(bool)> flip, QWidget* parent)
        : QAbstractButton(parent), w_(w), flip_(std::move(flip)) {
        const SwModel m{false, w_};
        setFixedSize(m.trackSize().toSize());
        connect(this, &QAbstractButton::clicked, this, [this] { flip_(!StatsMethodPrivacy::collecting()); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintSw(p, SwModel{StatsMethodPrivacy::collecting(), w_}, QPointF(0, 0));
    }

private:
    Water w_;
    std::function<void(bool)> flip_;
};

}  // namespace

// --- Formula -----------------------------------------------------------------------------

StatsMethodFormulaStep::StatsMethodFormulaStep(const QString& title, QColor color, QColor fill, Water w,
                                               QWidget* parent)
    : QWidget(parent), fill_(std::move(fill)), w_(w) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(8, 0, 8, 0);
    title_ = label(title, F::bold(), color, this, true);
    title_->setAlignment(Qt::AlignCenter);
    box->addWidget(title_);
    setMinimumHeight(42);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QFont StatsMethodFormulaStep::titleFont() const { return title_->font(); }

void StatsMethodFormulaStep::resizeEvent(QResizeEvent*) {
    // At most two lines: shrink towards 88 % before a third line would be needed; what still
    // does not fit is cut.
    const double room = std::max(1, width() - 16);
    auto lines = [&](const QFont& f) {
        const QFontMetricsF fm(f);
        const QRectF r = fm.boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap | Qt::AlignCenter, title_->text());
        return r.height() / fm.lineSpacing();
    };
    QFont f = F::bold();
    const QFont full = f;
    for (int step = 0; step <= 5 && lines(f) > 2.01; ++step) {
        const double scale = 1.0 - 0.02 * (step + 1);
        f = full;
        if (full.pixelSize() > 0) f.setPixelSize(int(std::floor(full.pixelSize() * scale)));
        else f.setPointSizeF(full.pointSizeF() * scale);
    }
    title_->setFont(f);
    title_->setMaximumHeight(int(std::ceil(QFontMetricsF(f).lineSpacing() * 2)));
}

void StatsMethodFormulaStep::paintEvent(QPaintEvent*) { paintBox(this, 10, fill_, w_.line()); }

StatsMethodVoiceFormula::StatsMethodVoiceFormula(Water w, QWidget* parent) : QWidget(parent), w_(w) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(9);
    header->addWidget(new IconTile(QStringLiteral("waveform"), StatsPalette::voice(), 32, 10, 0.12, this));
    header->addWidget(label(L(QStringLiteral("stats.breakdown.voice"), QStringLiteral("Голосовой ввод")),
                            weighted(F::statsBody(), QFont::DemiBold), w.ink(), this));
    header->addStretch(1);
    stack->addLayout(header);

    auto* formula = new QHBoxLayout;
    formula->setSpacing(7);
    auto step = [&](const char* key, const char* text, QColor color, QColor fill) {
        auto* s = new StatsMethodFormulaStep(L(QLatin1String(key), QString::fromUtf8(text)), color, fill, w, this);
        steps_ << s;
        formula->addWidget(s, 1);
    };
    auto sign = [&](const QString& symbol) {
        formula->addWidget(new StatsSymbolMark(symbol, F::bold(), w.dim(), this), 0, Qt::AlignVCenter);
    };
    step("stats.method.voice.manual", "Ручная печать", w.cap(), w.fill());
    sign(QStringLiteral("minus"));
    step("stats.method.voice.cost", "Диктовка и обработка", w.cap(), w.fill());
    sign(QStringLiteral("equal"));
    step("stats.method.voice.result", "Экономия", w.acc(), withAlpha(w.acc(), 0.1));
    stack->addLayout(formula);

    stack->addWidget(label(L(QStringLiteral("stats.method.voice"),
                             QStringLiteral("В ручном вводе и диктовке одна пауза учитывается максимум как 5 секунд. "
                                            "После готового текста экономия сразу прибавляется к текущему дню и больше "
                                            "не пересчитывается из-за изменения среднего темпа.")),
                           F::text(), w.cap(), this, true));
}

void StatsMethodVoiceFormula::paintEvent(QPaintEvent*) { paintBox(this, 15, w_.fill(), w_.line()); }

// --- Additive items and facts ------------------------------------------------------------

StatsMethodAdditiveItem::StatsMethodAdditiveItem(const QString& icon, const QString& title, const QString& detail,
                                                 QColor color, Water w, QWidget* parent)
    : QWidget(parent), w_(w) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, 11, 11, 11);
    row->setSpacing(11);
    row->addWidget(new IconTile(icon, color, 30, 9, 0.11, this), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->addWidget(label(title, F::bold(), w.ink(), this), 0, Qt::AlignBaseline);
    first->addStretch(1);
    first->addSpacing(8);
    credit_ = label(L(QStringLiteral("stats.method.seconds"), QStringLiteral("3 сек")), F::statsMetric(), color, this);
    first->addWidget(credit_, 0, Qt::AlignBaseline);
    column->addLayout(first);
    column->addWidget(label(detail, F::text(), w.cap(), this, true));
    column->addStretch(1);
    row->addLayout(column, 1);
    setMinimumHeight(84);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QString StatsMethodAdditiveItem::credit() const { return credit_->text(); }

void StatsMethodAdditiveItem::paintEvent(QPaintEvent*) { paintBox(this, 14, w_.fill(), w_.line()); }

StatsMethodFact::StatsMethodFact(const QString& title, const QString& detail, Water w, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(15, 0, 15, 0);
    column->setSpacing(5);
    column->addWidget(label(title, F::bold(), w.ink(), this));
    column->addWidget(label(detail, F::text(), w.cap(), this, true));
    column->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// --- Privacy card ------------------------------------------------------------------------

StatsMethodPrivacy::StatsMethodPrivacy(PrefsState& st, Water w, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), st_(st), w_(w), dismiss_(std::move(dismiss)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(11);
    header->addWidget(new IconTile(QStringLiteral("lock.fill"), w.acc(), 32, 10, 0.12, this), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(label(L(QStringLiteral("stats.privacy.title"), QStringLiteral("Ваши данные остаются на этом компьютере")),
                          F::bold(), w.ink(), this));
    text->addWidget(label(L(QStringLiteral("stats.privacy.detail"),
                            QStringLiteral("Для статистики Ondrix сохраняет только месячные числа: количество слов, "
                                           "знаков, правок и действий, а также длительность работы. Сами тексты "
                                           "диктовок, переписок и встреч в статистике не сохраняются.")),
                          F::text(), w.cap(), this, true));
    header->addLayout(text, 1);
    stack->addLayout(header);
    stack->addWidget(new StatsHairline(Qt::Horizontal, w.line(), this));

    auto* controls = new QHBoxLayout;
    delete_ = new StatsPageButton(StatsButtonStyle::Plain, QStringLiteral("trash"),
                                  L(QStringLiteral("stats.delete"), QStringLiteral("Удалить статистику")), F::bold(), w,
                                  this);
    connect(delete_, &QAbstractButton::clicked, this, [this] { confirmDelete(); });
    controls->addWidget(delete_);
    controls->addStretch(1);
    controls->addWidget(label(L(QStringLiteral("stats.enabled"), QStringLiteral("Собирать статистику")), F::text(),
                              w.ink(), this));
    switch_ = new CollectSwitch(w, [this](bool on) { setCollecting(on); }, this);
    controls->addWidget(switch_);
    stack->addLayout(controls);

    // A new revision means the statistics may have changed: draw the switch again.
    connect(&st_, &PrefsState::changed, this, [this](PrefsModelField field) {
        if (field == PrefsModelField::statsRevision) switch_->update();
    });
}

bool StatsMethodPrivacy::collecting() { return MonthlyStats::enabled(); }

bool StatsMethodPrivacy::hasStatisticsToDelete() {
    const MonthlyStatsSnapshot snapshot = MonthlyStats::snapshot();
    const MonthlyStatsMonth empty;
    return std::any_of(snapshot.trackedMonths.begin(), snapshot.trackedMonths.end(),
                       [&](const auto& month) { return !(month.second == empty); });
}

void StatsMethodPrivacy::setCollecting(bool on) {
    MonthlyStats::setEnabled(on);
    st_.setStatsRevision(st_.statsRevision() + 1);
}

AlertModel StatsMethodPrivacy::deleteQuestion() {
    return {AlertModel::Style::warning,
            L(QStringLiteral("stats.delete.confirm.title"), QStringLiteral("Удалить статистику?")),
            L(QStringLiteral("stats.delete.confirm.detail"),
              QStringLiteral("Все месячные числа будут удалены с этого компьютера. Отменить это действие нельзя.")),
            {L(QStringLiteral("stats.delete.confirm.action"), QStringLiteral("Удалить")),
             L(QStringLiteral("stats.cancel"), QStringLiteral("Отмена"))}};
}

void StatsMethodPrivacy::confirmDelete() {
    if (!hasStatisticsToDelete()) return;
    // Only the first button deletes; any other way of closing the question cancels.
    if (AlertPresenter::shared().run(deleteQuestion()) != 0) return;
    MonthlyStats::deleteAll();
    st_.setStatsMonth(Clock::shared().now());
    st_.setStatsRevision(st_.statsRevision() + 1);
    if (dismiss_) dismiss_();
}

void StatsMethodPrivacy::paintEvent(QPaintEvent*) {
    paintBox(this, 15, withAlpha(w_.acc(), 0.09), withAlpha(w_.acc(), 0.2));
}

// --- The sheet ---------------------------------------------------------------------------

StatsMethodSheet::StatsMethodSheet(PrefsState& st, Water w, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent), w_(w), dismiss_(std::move(dismiss)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    QFont eyebrow = F::bold();
    eyebrow.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    titles->addWidget(label(L(QStringLiteral("stats.method.eyebrow"), QStringLiteral("КАК СЧИТАЕМ")), eyebrow, w.acc(), this));
    titles->addWidget(label(L(QStringLiteral("stats.method.title"), QStringLiteral("Так складывается экономия времени")),
                            F::statsTitle(), w.ink(), this));
    titles->addWidget(label(L(QStringLiteral("stats.method.intro"),
                              QStringLiteral("Для каждой функции считаем только ту работу, которую иначе пришлось бы "
                                             "сделать вручную.")),
                            F::text(), w.cap(), this, true));
    header->addLayout(titles, 1);
    close_ = new StatsPageButton(StatsButtonStyle::Icon, QStringLiteral("xmark"), {}, F::bold(), w, this);
    close_->setFixedSize(30, 30);
    connect(close_, &QAbstractButton::clicked, this, [this] {
        if (dismiss_) dismiss_();
    });
    header->addWidget(close_, 0, Qt::AlignTop);
    stack->addLayout(header);

    formula_ = new StatsMethodVoiceFormula(w, this);
    stack->addWidget(formula_);

    auto* additive = new QHBoxLayout;
    additive->setSpacing(8);
    additive_ << new StatsMethodAdditiveItem(
        QStringLiteral("text.badge.checkmark"), L(QStringLiteral("stats.breakdown.corrections"), QStringLiteral("Правки текста")),
        L(QStringLiteral("stats.method.corrections"), QStringLiteral("За каждое исправление в тексте, который вы набрали вручную.")),
        StatsPalette::corrections(), w, this);
    additive_ << new StatsMethodAdditiveItem(
        QStringLiteral("keyboard.badge.ellipsis"), L(QStringLiteral("stats.breakdown.layout"), QStringLiteral("Помощь с раскладкой")),
        L(QStringLiteral("stats.method.layout"), QStringLiteral("За исправленный текст или автоматическое переключение раскладки.")),
        StatsPalette::layout(), w, this);
    for (auto* item : additive_) additive->addWidget(item, 1);
    stack->addLayout(additive);

    auto* facts = new FactsPanel(w, this);
    auto* factsRow = new QHBoxLayout(facts);
    factsRow->setContentsMargins(0, 11, 0, 11);
    factsRow->setSpacing(0);
    factsRow->addWidget(new StatsMethodFact(
                            L(QStringLiteral("stats.method.share.title"), QStringLiteral("Доля голоса")),
                            L(QStringLiteral("stats.method.adoption"),
                              QStringLiteral("Символы, введённые через Ondrix, относительно всех сопоставимых символов "
                                             "— голосом и вручную за тот же период.")),
                            w, facts),
                        1);
    factsRow->addWidget(new Separator(w.line(), facts));
    factsRow->addWidget(new StatsMethodFact(
                            L(QStringLiteral("stats.method.potential.title"), QStringLiteral("Потенциал на 30 дней")),
                            L(QStringLiteral("stats.method.potential"),
                              QStringLiteral("Дополнительная экономия, если четверть оставшегося ручного текста "
                                             "перевести на голос. Учитываем фактический период и скорость обработки на "
                                             "этом компьютере.")),
                            w, facts),
                        1);
    stack->addWidget(facts);

    auto* note = new QHBoxLayout;
    note->setContentsMargins(2, 0, 2, 0);
    note->setSpacing(8);
    note->addWidget(new StatsSymbolMark(QStringLiteral("info.circle"), F::bold(), w.dim(), this), 0, Qt::AlignTop);
    note->addWidget(label(L(QStringLiteral("stats.method.note"),
                            QStringLiteral("Голосовой ввод вне Ondrix не учитывается. Встречи, неиспользованные ответы "
                                           "и действия не прибавляют сэкономленное время.")),
                          F::text(), w.dim(), this, true),
                    1);
    stack->addLayout(note);

    privacy_ = new StatsMethodPrivacy(st, w, dismiss_, this);
    stack->addWidget(privacy_);

    // The width is fixed; wrapped texts decide the height.
    const int h = stack->hasHeightForWidth() ? stack->totalHeightForWidth(sheetWidth) : stack->totalSizeHint().height();
    setFixedSize(sheetWidth, std::max(h, stack->totalMinimumSize().height()));
}

QColor StatsMethodSheet::background() const {
    const QList<QColor> body = w_.prefsContentBody();
    return body.isEmpty() ? w_.fill() : body.first();
}

void StatsMethodSheet::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), background()); }

StatsPageSheet statsMethodSheet() {
    return [](const StatsPageContext& c, std::function<void()> dismiss) -> QWidget* {
        return new StatsMethodSheet(c.st, c.w, std::move(dismiss));
    };
}

}  // namespace murmelo

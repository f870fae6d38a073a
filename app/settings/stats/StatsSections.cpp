#include "settings/stats/StatsSections.h"

#include "base/AppLanguage.h"
#include "base/Localization.h"
#include "base/Plural.h"
#include "ui/FloatingCard.h"
#include "stats/StatsFormat.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace murmelo {
namespace StatsSections {

std::vector<HeroRow> heroRows(const MonthlyStatsMonth& record) {
    std::vector<HeroRow> rows;
    rows.push_back({L(QStringLiteral("stats.breakdown.voice"), QStringLiteral("Голосовой ввод")),
                    record.voiceSavedSeconds(), StatsPalette::voice()});
    if (record.correctionsTotal() > 0)
        rows.push_back({L(QStringLiteral("stats.breakdown.corrections"), QStringLiteral("Правки текста")),
                        record.correctionSavedSeconds(), StatsPalette::corrections()});
    if (record.layoutCorrections > 0)
        rows.push_back({L(QStringLiteral("stats.breakdown.layout"), QStringLiteral("Помощь с раскладкой")),
                        record.layoutSavedSeconds(), StatsPalette::layout()});
    return rows;
}

bool showsTimesSign(std::optional<double> m) { return m && std::isfinite(*m); }

QString speedMultiplier(std::optional<double> m) {
    if (!showsTimesSign(m)) return QStringLiteral("—");
    // Formatted without a locale, then given the interface language's decimal mark.
    QString text = QString::asprintf("%.1f", *m);
    if (AppLanguage::current() == QLatin1String("ru")) text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString typingNote(std::optional<qint64> cpm) {
    if (!cpm) return L(QStringLiteral("stats.speed.measuring"), QStringLiteral("Ещё измеряем"));
    return L(QStringLiteral("stats.value.speed.note"), QStringLiteral("Печать — %d зн/мин"), {*cpm});
}

QString characterCount(qint64 n) {
    return Plural::format(n, QStringLiteral("stats.count.characters"), QStringLiteral("%@ знак"), QStringLiteral("%@ знака"),
                          QStringLiteral("%@ знаков"), {StatsFormat::number(n)});
}

QString proofLine(const MonthlyStatsMonth& record) {
    return L(QStringLiteral("stats.hero.proof"), QStringLiteral("%1$@ · %2$@"),
             {characterCount(record.dictatedCharacters),
              Plural::format(record.dictations, QStringLiteral("stats.count.dictations"), QStringLiteral("%@ диктовка"),
                             QStringLiteral("%@ диктовки"), QStringLiteral("%@ диктовок"), {StatsFormat::number(record.dictations)})});
}

std::vector<StatsSupportItem> supportItems(const MonthlyStatsMonth& record) {
    std::vector<StatsSupportItem> items;
    // The noun after a count takes the count's form: one, few, many.
    auto add = [&](const char* id, const char* kind, const char* verb, StatsSupportItem::Value value, const char* one,
                   const char* few, const char* many) {
        const QString base = QStringLiteral("stats.support.") + QLatin1String(kind);
        const QString result = std::holds_alternative<qint64>(value)
                                   ? Plural::noun(std::get<qint64>(value), base + QStringLiteral(".result"), QString::fromUtf8(one),
                                                  QString::fromUtf8(few), QString::fromUtf8(many))
                                   : L(base + QStringLiteral(".result"), QString::fromUtf8(many));
        items.push_back({QLatin1String(id), L(base + QStringLiteral(".verb"), QString::fromUtf8(verb)), value, result});
    };
    if (record.correctionsTotal() > 0)
        add("corrections", "corrections", "внесла за вас", record.correctionsTotal(), "правку в текст", "правки в текст",
            "правок в текст");
    if (record.layoutCorrections > 0)
        add("layout", "layout", "исправила раскладку", record.layoutCorrections, "раз", "раза", "раз");
    if (record.meetingSeconds > 0) add("meetings", "meetings", "расшифровала", record.meetingSeconds, "встреч", "встреч", "встреч");
    // Counters read from a hand-edited file may be anything: the sum must not wrap.
    qint64 texts = 0;
    if (!__builtin_add_overflow(record.quickActions, record.quickReplies, &texts) && texts > 0)
        add("texts", "texts", "подготовила", texts, "текст", "текста", "текстов");
    return items;
}

QString supportHeading(const QDateTime& month) {
    return L(QStringLiteral("stats.support.heading"), QStringLiteral("А ещё за %@ Ondrix"),
             {StatsFormat::monthName(month)});
}

QString voiceShareValue(std::optional<double> share) {
    if (!share || !std::isfinite(*share))
        return L(QStringLiteral("stats.speed.measuring"), QStringLiteral("Ещё измеряем"));
    // std::round takes halves away from zero.
    const qint64 percent = qint64(std::round(std::clamp(*share, -1e6, 1e6) * 100));
    return L(QStringLiteral("stats.share.percent"), QStringLiteral("%d %%"), {percent});
}

std::optional<QString> potentialSentence(std::optional<double> f) {
    // A forecast that is not a number or not finite says nothing worth a sentence.
    if (!f || !std::isfinite(*f) || !(*f >= 30)) return std::nullopt;
    return L(QStringLiteral("stats.potential.value"), QStringLiteral("примерно %1$@"), {savedCompact(*f)});
}

TrendSeries trendSeries(const MonthlyStatsSnapshot& snapshot) {
    TrendSeries s;
    for (const auto& [date, record] : snapshot.trackedMonths) {
        if (snapshot.month < date) continue;
        s.labels << StatsFormat::monthShort(date);
        s.savedSeconds.push_back(record.savedSeconds());
        const auto share = record.voiceInputShare();
        s.voiceSharePercent.push_back(share ? std::optional<double>(*share * 100) : std::nullopt);
    }
    return s;
}

}  // namespace StatsSections

namespace {

QColor withAlpha(QColor c, double opacity) {
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

QFont weighted(QFont f, QFont::Weight weight) {
    f.setWeight(weight);
    return f;
}

QFont tracked(QFont f, double tracking) {
    f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return f;
}

using FloatingCard::label;

// The pace column: a translucent fill with a hairline along its leading edge.
class PaceColumn : public QWidget {
public:
    PaceColumn(Water w, QWidget* parent) : QWidget(parent), w_(w) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), withAlpha(w_.fill(), 0.48));
        p.fillRect(QRect(0, 0, 1, height()), w_.line());
    }

private:
    Water w_;
};

void strokeDecorCircle(QPainter& p, const QRectF& r, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r);
    p.restore();
}

}  // namespace

// --- Card surface ------------------------------------------------------------------------

StatsCardWidget::StatsCardWidget(Water w, QWidget* parent) : QWidget(parent), w_(w) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void StatsCardWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    statsCard(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), w_);
    p.setClipRect(rect());
    paintDecoration(p);
}

// --- Hero --------------------------------------------------------------------------------

StatsHeroCard::StatsHeroCard(const MonthlyStatsSnapshot& snapshot, Water w, QWidget* parent)
    : StatsCardWidget(w, parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, 14, 20, 14);
    row->setSpacing(20);
    setMinimumHeight(232);
    // The ring draws its glow and strokes beyond its square: it sits behind a 204 square slot
    // and is placed over it on every resize.
    ringSlot_ = new QWidget(this);
    ringSlot_->setFixedSize(204, 204);
    row->addWidget(ringSlot_, 0, Qt::AlignVCenter);
    ring_ = new StatsTimeRing(snapshot.record, w, 204, this);
    ring_->lower();

    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    auto* heading = label(L(QStringLiteral("stats.hero.sources"), QStringLiteral("Из чего сложилось")),
                          F::statsTitle(), w.ink(), this);
    column->addWidget(heading);
    column->addSpacing(5);
    for (const auto& r : StatsSections::heroRows(snapshot.record)) {
        auto* benefit = new StatsBenefitRow(r.label, r.seconds, r.color, w, this);
        rows_.push_back(benefit);
        column->addWidget(benefit);
    }
    row->addLayout(column, 1);
    row->setAlignment(column, Qt::AlignVCenter);
}

void StatsHeroCard::resizeEvent(QResizeEvent*) {
    ring_->move(ringSlot_->geometry().topLeft() - QPoint(int(StatsTimeRing::margin), int(StatsTimeRing::margin)));
}

// --- Voice story -------------------------------------------------------------------------

StatsValueStoryCard::StatsValueStoryCard(const MonthlyStatsSnapshot& snapshot, Water w, QWidget* parent)
    : StatsCardWidget(w, parent) {
    const MonthlyStatsMonth& record = snapshot.record;
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    auto* voice = new QWidget(this);
    voice->setMinimumHeight(165);
    auto* voiceRow = new QHBoxLayout(voice);
    voiceRow->setContentsMargins(21, 0, 21, 0);
    voiceRow->setSpacing(14);
    auto* voiceText = new QVBoxLayout;
    voiceText->setSpacing(7);
    const QFont semibold = weighted(F::statsBody(), QFont::DemiBold);
    auto* eyebrow = label(L(QStringLiteral("stats.value.voice.eyebrow"), QStringLiteral("ГОЛОСОВОЙ ВВОД")),
                          tracked(F::bold(), 0.5), w.acc(), voice);
    auto* title = label(L(QStringLiteral("stats.value.voice.title"), QStringLiteral("Вы говорили — Ondrix печатала")),
                        semibold, w.cap(), voice);
    auto* wordsRow = new QHBoxLayout;
    wordsRow->setSpacing(7);
    auto* words = label(StatsFormat::number(record.dictatedWords), F::statsEmphasis(), w.ink(), voice);
    auto* wordsUnit = label(Plural::noun(record.dictatedWords, QStringLiteral("stats.value.words"), QStringLiteral("слово"),
                                         QStringLiteral("слова"), QStringLiteral("слов")),
                            semibold, w.ink(), voice);
    wordsRow->addWidget(words, 0, Qt::AlignBaseline);
    wordsRow->addWidget(wordsUnit, 0, Qt::AlignBaseline);
    wordsRow->addStretch(1);
    auto* proof = label(StatsSections::proofLine(record), F::text(), w.dim(), voice, true);
    // At most two lines.
    proof->setMaximumHeight(int(std::ceil(QFontMetricsF(F::text()).lineSpacing() * 2)));
    voiceText->addWidget(eyebrow);
    voiceText->addWidget(title);
    voiceText->addLayout(wordsRow);
    voiceText->addWidget(proof);
    voiceRow->addLayout(voiceText, 1);
    voiceRow->addSpacing(4);
    voiceRow->addWidget(new StatsWaveMark(w, voice), 0, Qt::AlignVCenter);
    columns->addWidget(voice, 1);

    pace_ = new PaceColumn(w, this);
    pace_->setFixedWidth(paceWidth);
    pace_->setMinimumHeight(165);
    auto* paceText = new QVBoxLayout(pace_);
    paceText->setContentsMargins(20, 0, 20, 0);
    paceText->setSpacing(7);
    paceText->addStretch(1);
    auto* paceEyebrow = label(L(QStringLiteral("stats.value.speed.eyebrow"), QStringLiteral("ВАШ ТЕМП")),
                              tracked(F::bold(), 0.5), w.acc(), pace_);
    auto* speedRow = new QHBoxLayout;
    speedRow->setSpacing(2);
    auto* multiplier = label(StatsSections::speedMultiplier(record.voiceToTypingMultiplier()), F::statsValue(), w.acc(), pace_);
    speedRow->addWidget(multiplier, 0, Qt::AlignBaseline);
    QLabel* times = nullptr;
    if (StatsSections::showsTimesSign(record.voiceToTypingMultiplier())) {
        times = label(QStringLiteral("×"), F::statsMetric(), w.acc(), pace_);
        speedRow->addWidget(times, 0, Qt::AlignBaseline);
    }
    speedRow->addStretch(1);
    auto* paceTitle = label(L(QStringLiteral("stats.value.speed.title"), QStringLiteral("быстрее голосом, чем вручную")),
                            semibold, w.cap(), pace_, true);
    auto* note = label(StatsSections::typingNote(record.typingCharactersPerMinute()), F::text(), w.dim(), pace_, true);
    paceText->addWidget(paceEyebrow);
    paceText->addLayout(speedRow);
    paceText->addWidget(paceTitle);
    paceText->addWidget(note);
    paceText->addStretch(1);
    columns->addWidget(pace_);

    labels_ = {eyebrow, title, words, wordsUnit, proof, paceEyebrow, multiplier};
    if (times) labels_ << times;
    labels_ << paceTitle << note;
}

QStringList StatsValueStoryCard::texts() const {
    QStringList out;
    for (const QLabel* l : labels_) out << l->text();
    return out;
}

void StatsValueStoryCard::paintDecoration(QPainter& p) {
    // A large circle whose arc shows at the top, right of the centre.
    const QRectF circle(width() / 2.0 - 150 + 75, -116, 300, 300);
    strokeDecorCircle(p, circle, w_.line());
}

// --- Support counters --------------------------------------------------------------------

StatsSupportCard::StatsSupportCard(const MonthlyStatsSnapshot& snapshot, Water w, QWidget* parent)
    : StatsCardWidget(w, parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 5);
    stack->setSpacing(12);
    heading_ = label(StatsSections::supportHeading(snapshot.month), F::statsTitle(), w.ink(), this);
    heading_->setContentsMargins(18, 15, 18, 0);
    stack->addWidget(heading_);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    for (const auto& item : StatsSections::supportItems(snapshot.record)) {
        if (!tiles_.empty()) {
            row->addWidget(new StatsHairline(Qt::Vertical, w.line(), this));
            ++dividers_;
        }
        auto* tile = new StatsSupportMetric(item, w, this);
        tiles_.push_back(tile);
        row->addWidget(tile, 1);
    }
    stack->addLayout(row);
}

QString StatsSupportCard::heading() const { return heading_->text(); }

void StatsSupportCard::paintDecoration(QPainter& p) {
    const QRectF circle(width() - 300 + 34, -225, 300, 300);
    strokeDecorCircle(p, circle, w_.line());
}

// --- Trend -------------------------------------------------------------------------------

StatsTrendCard::StatsTrendCard(const MonthlyStatsSnapshot& snapshot, Water w, QWidget* parent)
    : StatsCardWidget(w, parent) {
    const MonthlyStatsMonth& record = snapshot.record;
    const auto series = StatsSections::trendSeries(snapshot);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(17, 17, 17, 17);
    stack->setSpacing(12);
    auto* heading = new QVBoxLayout;
    heading->setSpacing(3);
    heading->addWidget(label(L(QStringLiteral("stats.trend.eyebrow"), QStringLiteral("ОТ МЕСЯЦА К МЕСЯЦУ")),
                             tracked(F::bold(), 0.55), w.acc(), this));
    heading->addWidget(label(L(QStringLiteral("stats.trend.title"), QStringLiteral("Ваша динамика")), F::statsTitle(),
                             w.ink(), this));
    stack->addLayout(heading);
    auto* tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    saved_ = new StatsTrendMetric(L(QStringLiteral("stats.trend.saved"), QStringLiteral("Сэкономленное время")),
                                  savedCompact(record.savedSeconds()), std::nullopt, series.savedSeconds,
                                  series.labels, StatsPalette::voice(), w, this);
    share_ = new StatsTrendMetric(L(QStringLiteral("stats.trend.voiceShare"), QStringLiteral("Доля текста голосом")),
                                  StatsSections::voiceShareValue(record.voiceInputShare()),
                                  L(QStringLiteral("stats.trend.voiceScope"), QStringLiteral("через Ondrix")),
                                  series.voiceSharePercent, series.labels, StatsPalette::adoption(), w, this);
    tiles->addWidget(saved_, 1);
    tiles->addWidget(share_, 1);
    stack->addLayout(tiles);
    if (const auto value = StatsSections::potentialSentence(record.potentialSavedSeconds())) {
        // The hairline sits right on the sentence's top edge.
        auto* block = new QWidget(this);
        auto* blockStack = new QVBoxLayout(block);
        blockStack->setContentsMargins(0, 0, 0, 0);
        blockStack->setSpacing(0);
        blockStack->addWidget(new StatsHairline(Qt::Horizontal, w.line(), block));
        const QString prefix = L(QStringLiteral("stats.potential.prefix"),
                                 QStringLiteral("Если перевести на голос четверть оставшегося ручного текста, за полный "
                                                "месяц Ondrix поможет сэкономить ещё "));
        forecast_ = label({}, weighted(F::statsBody(), QFont::DemiBold), w.cap(), block, true);
        forecast_->setTextFormat(Qt::RichText);
        forecast_->setText(prefix.toHtmlEscaped() + QStringLiteral("<b style=\"color:%1\">").arg(w.acc().name()) +
                           value->toHtmlEscaped() + QStringLiteral("</b>."));
        forecast_->setContentsMargins(13, 11, 13, 0);
        forecast_->setMinimumHeight(50);
        forecast_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        blockStack->addWidget(forecast_);
        stack->addWidget(block);
    }
}

QString StatsTrendCard::forecast() const {
    if (!forecast_) return {};
    QTextDocument doc;
    doc.setHtml(forecast_->text());
    return doc.toPlainText();
}

}  // namespace murmelo

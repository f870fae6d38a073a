#include "settings/dictation/PrefsCommandShowcase.h"

#include "base/Localization.h"
#include "input/HotkeySign.h"
#include "settings/controls/PrefsLayoutPieces.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <cmath>

namespace murmelo {

namespace {

constexpr int OPTION_KEY = 61;

QLabel* text(const QString& s, QFont font, const QColor& colour, QWidget* parent) {
    auto* l = new QLabel(s, parent);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

QFont weighted(QFont f, QFont::Weight weight) {
    f.setWeight(weight);
    return f;
}

QColor rgba(int r, int g, int b, double a) {
    QColor c(r, g, b);
    c.setAlphaF(float(a));
    return c;
}

// One example command on a capsule.
class Chip final : public QLabel {
public:
    Chip(const QString& s, const Water& w, QWidget* parent) : QLabel(s, parent) {
        setFont(F::sec());
        QPalette pal = palette();
        pal.setColor(QPalette::WindowText, w.ink());
        setPalette(pal);
        setContentsMargins(9, 5, 9, 5);
        setMinimumHeight(29);
        setAlignment(Qt::AlignCenter);
        setObjectName(QStringLiteral("chip"));
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(rgba(125, 190, 213, 0.20), 1));
        p.setBrush(rgba(125, 190, 213, 0.075));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.end();
        QLabel::paintEvent(e);
    }
};

// The key to hold, drawn as a small dark cap.
class HoldCap final : public QWidget {
public:
    HoldCap(const Water& w, QWidget* parent) : QWidget(parent), w_(w) {
        const HotkeySign sign = hotkeySign(OPTION_KEY);
        sign_ = sign.sign;
        word_ = sign.word;
        const double width = QFontMetricsF(F::text()).horizontalAdvance(sign_) + 6 +
                             QFontMetricsF(weighted(F::small(), QFont::Medium)).horizontalAdvance(word_) + 18;
        setFixedSize(int(std::ceil(width)), 28);
        setAccessibleName(PrefsCommandShowcase::capText());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(w_.line(), 1));
        p.setBrush(w_.dark ? rgba(0, 0, 0, 0.36) : rgba(13, 25, 31, 0.86));
        p.drawRoundedRect(r, 7, 7);
        const QColor ink = rgba(255, 255, 255, 0.94);
        p.setPen(ink);
        p.setFont(F::text());
        const double signW = QFontMetricsF(F::text()).horizontalAdvance(sign_);
        p.drawText(QRectF(9, 0, signW + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, sign_);
        p.setFont(weighted(F::small(), QFont::Medium));
        p.drawText(QRectF(9 + signW + 6, 0, width() - signW - 15, height()), Qt::AlignVCenter | Qt::AlignLeft, word_);
    }

private:
    Water w_;
    QString sign_, word_;
};

// The small glowing dot before the example.
class Dot final : public QWidget {
public:
    Dot(const Water& w, QWidget* parent) : QWidget(parent), w_(w) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient g(QPointF(20 * 0.34, 20 * 0.28), 14);
        QColor a = w_.acc(), t = w_.teal(), s = w_.sky();
        a.setAlphaF(0.94f);
        t.setAlphaF(0.68f);
        s.setAlphaF(0.66f);
        g.setColorAt(1.0 / 14, a);
        g.setColorAt(0.5, t);
        g.setColorAt(1, s);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QRectF(0, 0, 20, 20));
    }

private:
    Water w_;
};

}  // namespace

QStringList PrefsCommandShowcase::examples() {
    static const std::pair<const char*, const char*> table[] = {
        {"prefs.commands.try.translate", "Переведи"},   {"prefs.commands.try.shorten", "Сократи"},
        {"prefs.commands.try.explain", "Объясни"},      {"prefs.commands.try.reply", "Ответь"},
        {"prefs.commands.try.find", "Найди"},           {"prefs.commands.try.recommend", "Порекомендуй"},
        {"prefs.commands.try.compare", "Сравни"},       {"prefs.commands.try.rewrite", "Перепиши"},
        {"prefs.commands.try.keyPoints", "Выдели главное"}, {"prefs.commands.try.plan", "Составь план"},
        {"prefs.commands.try.options", "Придумай варианты"}, {"prefs.commands.try.continue", "Продолжи"},
    };
    QStringList out;
    for (const auto& [key, text] : table) out << L(QString::fromLatin1(key), QString::fromUtf8(text));
    return out;
}

QString PrefsCommandShowcase::capText() {
    const HotkeySign sign = hotkeySign(OPTION_KEY);
    return sign.sign + QLatin1Char(' ') + sign.word;
}

PrefsCommandShowcase::PrefsCommandShowcase(const Water& w, QWidget* parent) : QWidget(parent), w_(w) {
    setMinimumHeight(int(std::ceil(minHeight)));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    card_ = new QWidget(this);
    outer->addWidget(card_, 0, Qt::AlignTop);
    outer->addStretch(1);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(16, 15, 16, 15);
    column->setSpacing(0);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(18);
    heading->setContentsMargins(0, 0, 0, 12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(text(L(QStringLiteral("prefs.card.selectionActions"), QStringLiteral("Попросите Ondrix")),
                           weighted(F::section(), QFont::DemiBold), w.ink(), card_));
    auto* hint = text(L(QStringLiteral("prefs.commands.showcase.hint"),
                        QStringLiteral("Говорите своими словами — порядок и точная формулировка не важны.")),
                      F::small(), w.cap(), card_);
    hint->setWordWrap(true);
    titles->addWidget(hint);
    heading->addLayout(titles, 1);
    heading->addSpacing(4);
    hold_ = text(L(QStringLiteral("prefs.commands.hold"), QStringLiteral("Удерживайте")), F::small(), w.cap(), card_);
    heading->addWidget(hold_);
    cap_ = new HoldCap(w, card_);
    heading->addWidget(cap_);
    off_ = text(L(QStringLiteral("prefs.commands.keyOff"), QStringLiteral("Клавиша команд выключена — выберите её выше")),
                F::small(), w.cap(), card_);
    off_->setWordWrap(true);
    off_->hide();
    heading->addWidget(off_, 1);
    column->addLayout(heading);

    auto* example = new QWidget(card_);
    example->setObjectName(QStringLiteral("example"));
    auto* exampleRow = new QHBoxLayout(example);
    exampleRow->setContentsMargins(0, 12, 0, 0);
    exampleRow->setSpacing(8);
    exampleRow->addWidget(new Dot(w, example));
    exampleRow->addWidget(text(L(QStringLiteral("prefs.commands.showcase.exampleLabel"), QStringLiteral("Например")),
                               weighted(F::small(), QFont::DemiBold), w.acc(), example));
    auto* exampleText = text(L(QStringLiteral("prefs.commands.showcase.example"),
                               QStringLiteral("«Ответь на это письмо коротко и дружелюбно»")),
                             weighted(F::text(), QFont::Medium), w.ink(), example);
    exampleText->setWordWrap(true);
    exampleRow->addWidget(exampleText, 1);
    column->addWidget(example);

    auto* chips = new QWidget(card_);
    auto* wrap = new PrefsWrap(7, chips);
    wrap->setContentsMargins(0, 12, 0, 0);
    for (const QString& s : examples()) wrap->addWidget(new Chip(s, w, chips));
    column->addWidget(chips);
}

void PrefsCommandShowcase::setCommandKeyOn(bool on) {
    keyOn_ = on;
    hold_->setVisible(on);
    cap_->setVisible(on);
    off_->setVisible(!on);
}

QString PrefsCommandShowcase::holdText() const {
    return keyOn_ ? hold_->text() + QLatin1Char(' ') + capText() : off_->text();
}

QStringList PrefsCommandShowcase::chipTexts() const {
    QStringList out;
    for (const QLabel* l : card_->findChildren<QLabel*>(QStringLiteral("chip"))) out << l->text();
    return out;
}

void PrefsCommandShowcase::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(card_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 12, 12);
    p.fillPath(shape, w_.dark ? rgba(15, 28, 42, 0.34) : rgba(255, 255, 255, 0.36));
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, rgba(216, 237, 244, w_.dark ? 0.105 : 0.10));
    g.setColorAt(1, rgba(103, 137, 190, w_.dark ? 0.14 : 0.055));
    p.fillPath(shape, g);
    p.setPen(QPen(rgba(196, 228, 240, 0.18), 1));
    p.drawPath(shape);
    // The hairline over the example.
    if (const QWidget* example = card_->findChild<QWidget*>(QStringLiteral("example"))) {
        const QRect e = example->geometry().translated(card_->pos());
        p.setPen(QPen(w_.line(), 1));
        p.drawLine(QPointF(e.left(), e.top() + 0.5), QPointF(e.right(), e.top() + 0.5));
    }
}

}  // namespace murmelo

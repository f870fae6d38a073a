#include "settings/dictation/PrefsWordsCards.h"

#include "base/Localization.h"
#include "reply/ReplyProfile.h"
#include "settings/controls/PrefsInputControls.h"
#include "settings/controls/PrefsKeycap.h"
#include "settings/controls/PrefsLayoutPieces.h"
#include "ui/FloatingCard.h"
#include "ui/ContinuousCorners.h"
#include "ui/SmallControls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace murmelo {

namespace {

QLabel* textLine(const QString& text, const QFont& font, const QColor& colour, QWidget* parent) {
    return FloatingCard::label(text, font, colour, parent, true);
}

// The rounded well a text area sits in, of a fixed height; the area itself is transparent.
class TextWell final : public QWidget {
public:
    TextWell(PrefsTextArea* area, int height, const Water& w, QWidget* parent) : QWidget(parent), w_(w) {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(1, 1, 1, 1);
        box->addWidget(area);
        setFixedHeight(height);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ContinuousCorners::paint(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, w_.fill(), w_.line());
    }

private:
    Water w_;
};

QVBoxLayout* bareColumn(QWidget* owner, int spacing) {
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

void clear(QVBoxLayout* box) {
    while (QLayoutItem* item = box->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

QList<PrefsOption<QString>> scopeOptions(const QList<PrefsScope>& scopes) {
    QList<PrefsOption<QString>> out;
    for (const PrefsScope& s : scopes) out << PrefsOption<QString>{s.title, s.id};
    return out;
}

template <class E>
QList<PrefsOption<int>> caseOptions(const QList<E>& cases) {
    QList<PrefsOption<int>> out;
    for (int i = 0; i < cases.size(); ++i) out << PrefsOption<int>{title(cases[i]), i};
    return out;
}

}  // namespace

PrefsPersonalization::PrefsPersonalization(PrefsState& st, PrefsDictationActions& ctl, const Water& w, QWidget* parent)
    : QWidget(parent), st_(st), ctl_(ctl), w_(w) {
    auto* column = bareColumn(this, 0);
    PrefsSectionLabel::addTo(
        column,
        new PrefsSectionLabel(L(QStringLiteral("prefs.section.personalization"), QStringLiteral("Персонализация")), w, this),
        14);
    words_ = new PrefsDisclosureCard(L(QStringLiteral("prefs.card.words"), QStringLiteral("Слова")), w,
                                     [this] { return wordsContent(); }, false, this);
    column->addWidget(words_);
    column->addSpacing(14);
    reply_ = new PrefsDisclosureCard(L(QStringLiteral("prefs.card.replyProfiles"), QStringLiteral("Стиль ответа")), w,
                                     [this] { return replyContent(); }, false, this);
    column->addWidget(reply_);
    connect(&st_, &PrefsState::changed, this, [this](PrefsModelField f) {
        syncWords(f);
        syncReply(f);
    });
}

// ---- words

QWidget* PrefsPersonalization::wordsContent() {
    auto* body = new QWidget;
    auto* column = bareColumn(body, 6);
    wp_ = {};
    auto saveRow = [&](QLabel*& status, PrefsPill*& pill, const QString& statusText, const QString& title,
                       std::function<void()> act) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        status = textLine(statusText, F::small(), w_.cap(), body);
        row->addWidget(status, 1);
        row->addSpacing(4);
        pill = new PrefsPill(title, QStringLiteral("checkmark"), true, true, w_, std::move(act), body);
        row->addWidget(pill, 0, Qt::AlignVCenter);
        column->addLayout(row);
    };
    auto area = [&](PrefsTextArea*& out, const QString& name, const QString& text, bool mono, int height,
                    std::function<void(const QString&)> bind) {
        out = new PrefsTextArea(text, w_, mono, !mono, true, std::move(bind));
        out->setName(name);
        column->addWidget(new TextWell(out, height, w_, body));
    };

    const QString termsTitle = L(QStringLiteral("prefs.card.vocab"), QStringLiteral("Свои термины"));
    column->addWidget(new Cap(termsTitle, w_, body));
    column->addWidget(new PrefsHint(L(QStringLiteral("prefs.vocab.hint"),
                                      QStringLiteral("Имена, бренды и термины, которые распознаются неверно, - через запятую. "
                                                     "Держите список коротким, а самое важное - в конце.")),
                                    w_, body));
    auto* pickerHolder = new QWidget(body);
    wordsPickerBox_ = bareColumn(pickerHolder, 0);
    column->addWidget(pickerHolder);
    remakeWordsPicker();
    column->addWidget(new PrefsHint(L(QStringLiteral("prefs.vocab.scope.hint"),
                                      QStringLiteral("Словарь приложения работает вместо общего, а не вместе с ним. "
                                                     "Пусто - значит здесь работает общий.")),
                                    w_, body));
    area(wp_.terms, termsTitle, st_.vocabText(), false, termsHeight, [this](const QString& t) { st_.setVocabText(t); });
    saveRow(wp_.termsSaved, wp_.saveTerms, st_.vocabSaved(), L(QStringLiteral("prefs.vocab.save"), QStringLiteral("Сохранить термины")),
            [this] { ctl_.saveVocab(); });

    column->addSpacing(4);
    const QString replacementsTitle = L(QStringLiteral("prefs.card.replacements"), QStringLiteral("Замены слов"));
    column->addWidget(new Cap(replacementsTitle, w_, body));
    column->addWidget(new PrefsHint(
        L(QStringLiteral("prefs.replacements.hint"),
          QStringLiteral("Слово, которое раз за разом слышится неверно, чинится заменой. Формат: как слышится = как писать, по "
                         "правилу на строку.\nСтрочными слева - поймает в любом регистре. С заглавной - только точное совпадение.")),
        w_, body));
    area(wp_.replacements, replacementsTitle, st_.replacementsText(), true, replacementsHeight,
         [this](const QString& t) { st_.setReplacementsText(t); });
    saveRow(wp_.replacementsSaved, wp_.saveReplacements, st_.replacementsSaved(),
            L(QStringLiteral("prefs.replacements.save"), QStringLiteral("Сохранить замены")), [this] { ctl_.saveReplacements(); });

    column->addSpacing(4);
    const QString myWordsTitle = L(QStringLiteral("prefs.card.myWords"), QStringLiteral("Мои слова"));
    column->addWidget(new Cap(myWordsTitle, w_, body));
    column->addWidget(new PrefsHint(
        L(QStringLiteral("prefs.myWords.hint"),
          QStringLiteral("Слова, которые вы добавили при выделении кнопкой «В словарь». Их не трогают ни переключение раскладки, "
                         "ни исправление опечаток, ни полировка. Через запятую; лишнее просто сотрите.")),
        w_, body));
    auto* budget = new PrefsHint(st_.myWordsBudget(), w_, body);
    wp_.budget = budget;
    column->addWidget(budget);
    area(wp_.myWords, myWordsTitle, st_.myWordsText(), false, myWordsHeight, [this](const QString& t) { st_.setMyWordsText(t); });
    saveRow(wp_.myWordsSaved, wp_.saveMyWords, st_.myWordsSaved(), L(QStringLiteral("prefs.myWords.save"), QStringLiteral("Сохранить слова")),
            [this] { ctl_.saveMyWords(); });
    bodyWatch_ << QObject::connect(body, &QObject::destroyed, this, [this] {
        wp_ = {};
        wordsPickerBox_ = nullptr;
    });
    return body;
}

PrefsPersonalization::~PrefsPersonalization() {
    for (const QMetaObject::Connection& c : bodyWatch_) QObject::disconnect(c);
}

void PrefsPersonalization::remakeWordsPicker() {
    if (!wordsPickerBox_) return;
    clear(wordsPickerBox_);
    wp_.scope = new PrefsPicker(QString(), scopeOptions(st_.vocabScopes()), st_.vocabScopeID(), true, false, w_,
                                std::function<void(QString)>([this](const QString& id) { ctl_.pickVocabScope(id); }));
    wp_.scope->setAccessibleName(L(QStringLiteral("prefs.vocab.scope.title"), QStringLiteral("Словарь")));
    wordsPickerBox_->addWidget(wp_.scope);
}

void PrefsPersonalization::syncWords(PrefsModelField f) {
    if (!wp_.terms) return;
    using F = PrefsModelField;
    switch (f) {
    case F::vocabScopes:
    case F::vocabScopeID: remakeWordsPicker(); break;
    case F::vocabText: wp_.terms->update(st_.vocabText(), w_, true, [this](const QString& t) { st_.setVocabText(t); }); break;
    case F::replacementsText:
        wp_.replacements->update(st_.replacementsText(), w_, true, [this](const QString& t) { st_.setReplacementsText(t); });
        break;
    case F::myWordsText: wp_.myWords->update(st_.myWordsText(), w_, true, [this](const QString& t) { st_.setMyWordsText(t); }); break;
    case F::vocabSaved: wp_.termsSaved->setText(st_.vocabSaved()); break;
    case F::replacementsSaved: wp_.replacementsSaved->setText(st_.replacementsSaved()); break;
    case F::myWordsSaved: wp_.myWordsSaved->setText(st_.myWordsSaved()); break;
    case F::myWordsBudget: wp_.budget->setText(st_.myWordsBudget()); break;
    default: break;
    }
}

// ---- reply style

QWidget* PrefsPersonalization::replyContent() {
    auto* body = new QWidget;
    auto* column = bareColumn(body, 6);
    rp_ = {};
    const QString globalSignatureTitle = L(QStringLiteral("prefs.reply.globalSignature"), QStringLiteral("Подпись в письмах"));
    column->addWidget(textLine(globalSignatureTitle, F::text(), w_.cap(), body));
    rp_.globalSignature = new PrefsField(
        st_.globalSignature(), L(QStringLiteral("prefs.reply.globalSignature.placeholder"), QStringLiteral("пусто - без подписи")),
        w_, true, [this](const QString& t) { ctl_.setGlobalSignature(t); }, body);
    rp_.globalSignature->setName(globalSignatureTitle);
    column->addWidget(rp_.globalSignature);
    column->addWidget(new PrefsHint(L(QStringLiteral("prefs.reply.globalSignature.hint"),
                                      QStringLiteral("Так подписываются письма везде, где не задан свой профиль. "
                                                     "В мессенджерах подписи нет никогда.")),
                                    w_, body));
    auto* holder = new QWidget(body);
    replyPickerBox_ = bareColumn(holder, 6);
    column->addWidget(holder);
    remakeReplyPickers();
    const QString ownRuleTitle = L(QStringLiteral("prefs.reply.ownRule"), QStringLiteral("Своё правило"));
    column->addWidget(textLine(ownRuleTitle, F::text(), w_.cap(), body));
    rp_.ownRule = new PrefsTextArea(st_.replyExtra(), w_, false, true, st_.replyEnabled(),
                                    [this](const QString& t) { ctl_.setReplyExtra(t); });
    rp_.ownRule->setName(ownRuleTitle);
    column->addWidget(new TextWell(rp_.ownRule, ownRuleHeight, w_, body));
    auto* reset = new QHBoxLayout;
    reset->setContentsMargins(0, 0, 0, 0);
    reset->setSpacing(8);
    rp_.reset = new PrefsPill(L(QStringLiteral("prefs.reply.reset"), QStringLiteral("Вернуть умолчание")),
                              QStringLiteral("arrow.uturn.backward"), false, st_.replyEnabled(), w_,
                              [this] { ctl_.replyProfileReset(); }, body);
    reset->addWidget(rp_.reset);
    rp_.saved = textLine(st_.replySaved(), F::small(), w_.cap(), body);
    rp_.saved->setWordWrap(false);
    reset->addWidget(rp_.saved);
    reset->addStretch(1);
    column->addLayout(reset);
    column->addWidget(new PrefsHint(
        L(QStringLiteral("prefs.reply.hint"),
          QStringLiteral("Ответ подстраивается под приложение сам: в почте - письмо с обращением и подписью, в мессенджере - "
                         "одна-две фразы. Здесь это можно переопределить. «Своё правило» - фраза вроде «всегда на ты», она "
                         "сильнее остальных настроек.")),
        w_, body));
    bodyWatch_ << QObject::connect(body, &QObject::destroyed, this, [this] {
        rp_ = {};
        replyPickerBox_ = nullptr;
    });
    return body;
}

QString PrefsPersonalization::replyKey() const {
    QStringList key;
    for (const PrefsScope& s : st_.replyScopes()) key << s.id << s.title;
    key << st_.replyScopeID() << QString::number(st_.replyMedium()) << QString::number(st_.replyTone())
        << QString::number(st_.replyLength()) << QString::number(st_.replyEnabled());
    return key.join(QChar(0x1f));
}

void PrefsPersonalization::remakeReplyPickers() {
    if (!replyPickerBox_) return;
    clear(replyPickerBox_);
    replyMade_ = replyKey();
    const bool on = st_.replyEnabled();
    rp_.scope = new PrefsPicker(QString(), scopeOptions(st_.replyScopes()), st_.replyScopeID(), on, false, w_,
                                std::function<void(QString)>([this](const QString& id) { ctl_.pickReplyScope(id); }));
    rp_.scope->setAccessibleName(L(QStringLiteral("prefs.reply.scope.title"), QStringLiteral("Профиль ответа")));
    replyPickerBox_->addWidget(rp_.scope);
    auto row = [&](const QString& title, QWidget* control) {
        auto* box = new QWidget;
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        QLabel* label = textLine(title, F::text(), w_.cap(), box);
        label->setWordWrap(false);
        label->setFixedWidth(96);
        line->addWidget(label);
        line->addWidget(control, 1);
        replyPickerBox_->addWidget(box);
    };
    auto profileRow = [&](const QString& title, const QList<PrefsOption<int>>& options, qint64 selected,
                          void (PrefsDictationActions::*pick)(int)) {
        auto* picker = new PrefsPicker(QString(), options, int(selected), on, false, w_,
                                       std::function<void(int)>([this, pick](int i) { (ctl_.*pick)(i); }));
        picker->setAccessibleName(title);
        row(title, picker);
        return picker;
    };
    rp_.medium = profileRow(L(QStringLiteral("prefs.reply.medium"), QStringLiteral("Жанр")), caseOptions(allMediums()), st_.replyMedium(),
                            &PrefsDictationActions::setReplyMedium);
    rp_.tone = profileRow(L(QStringLiteral("prefs.reply.tone"), QStringLiteral("Тон")), caseOptions(allTones()), st_.replyTone(),
                          &PrefsDictationActions::setReplyTone);
    rp_.length = profileRow(L(QStringLiteral("prefs.reply.length"), QStringLiteral("Длина")), caseOptions(allLengths()), st_.replyLength(),
                            &PrefsDictationActions::setReplyLength);
    rp_.signature = new PrefsField(st_.replySignature(),
                                   L(QStringLiteral("prefs.reply.signature.placeholder"), QStringLiteral("пусто - без подписи")), w_,
                                   on, [this](const QString& t) { ctl_.setReplySignature(t); });
    const QString signatureTitle = L(QStringLiteral("prefs.reply.signature"), QStringLiteral("Подпись"));
    rp_.signature->setName(signatureTitle);
    row(signatureTitle, rp_.signature);
}

void PrefsPersonalization::syncReply(PrefsModelField f) {
    if (!rp_.globalSignature) return;
    using F = PrefsModelField;
    switch (f) {
    case F::globalSignature: rp_.globalSignature->setText(st_.globalSignature()); break;
    case F::replySignature: rp_.signature->setText(st_.replySignature()); break;
    case F::replyExtra:
        rp_.ownRule->update(st_.replyExtra(), w_, st_.replyEnabled(), [this](const QString& t) { ctl_.setReplyExtra(t); });
        break;
    case F::replySaved: rp_.saved->setText(st_.replySaved()); break;
    case F::replyEnabled:
        rp_.ownRule->update(st_.replyExtra(), w_, st_.replyEnabled(), [this](const QString& t) { ctl_.setReplyExtra(t); });
        rp_.reset->model.enabled = st_.replyEnabled();
        rp_.reset->setEnabled(st_.replyEnabled());
        rp_.reset->update();
        [[fallthrough]];
    case F::replyScopes:
    case F::replyScopeID:
    case F::replyMedium:
    case F::replyTone:
    case F::replyLength: {
        // Typing into the profile's signature field must keep its focus: the pickers are
        // remade only when they would show something else.
        if (replyKey() != replyMade_) remakeReplyPickers();
        break;
    }
    default: break;
    }
}

}  // namespace murmelo

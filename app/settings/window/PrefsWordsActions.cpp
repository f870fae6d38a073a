// The dictation page's words and reply-style actions of the settings controller.
#include "settings/window/PrefsWindow.h"

#include "ai/QuickActionID.h"
#include "base/Localization.h"
#include "base/Plural.h"
#include "base/Log.h"
#include "dictation/DictationPreparation.h"
#include "reply/ReplyProfiles.h"
#include "vocabulary/AppVocab.h"
#include "vocabulary/PersonalDictionary.h"
#include "vocabulary/TextReplacements.h"

#include <algorithm>

namespace murmelo {

namespace {

// A stored position read back into a list: below the start is the first value, past the end
// the last.
template <class T>
T clampedAt(const QList<T>& list, qint64 index) {
    return list.at(int(std::clamp<qint64>(index, 0, list.size() - 1)));
}

template <class T>
qint64 positionOf(const QList<T>& list, T value) {
    return std::max<qint64>(0, list.indexOf(value));
}

}  // namespace

// ---- scopes

QString PrefsWindow::scopeVocab() const {
    if (vocabScope_) return AppVocab::vocab(vocabScope_->first).value_or(QString());
    return owners_.customVocab();
}

void PrefsWindow::rebuildVocabScopes() {
    QList<PrefsScope> scopes{{QString(), L(QStringLiteral("prefs.vocab.scope.shared"), QStringLiteral("Общий словарь")), QString()}};
    bool listed = false;
    for (const AppVocab::PickerEntry& e : AppVocab::pickerEntries()) {
        const QString title = e.hasOwn ? L(QStringLiteral("prefs.vocab.scope.own"), QStringLiteral("%1$@ - свой словарь"), {e.name})
                                       : e.name;
        scopes << PrefsScope{e.bundleID, title, e.name};
        if (vocabScope_ && e.bundleID == vocabScope_->first) listed = true;
    }
    state_.setVocabScopes(scopes);
    if (listed) {
        state_.setVocabScopeID(vocabScope_->first);
        return;
    }
    const bool dropped = vocabScope_.has_value();
    state_.setVocabScopeID(QString());
    vocabScope_.reset();
    // The editor held the application's terms; left there they would be stored into the
    // shared vocabulary at the next close or scope change.
    if (dropped) {
        vocabBuffer_.loaded = owners_.customVocab();
        state_.setVocabText(vocabBuffer_.loaded);
    }
}

void PrefsWindow::persistCurrentVocabBuffer() {
    const QString text = state_.vocabText().trimmed();
    if (vocabScope_)
        AppVocab::setVocab(text, vocabScope_->first, vocabScope_->second);
    else
        owners_.setCustomVocab(text);
    vocabBuffer_.loaded = state_.vocabText();
}

void PrefsWindow::rebuildReplyScopes() {
    const std::optional<QString> previous = replyScope_ ? std::optional(replyScope_->first) : std::nullopt;
    QList<PrefsScope> scopes;
    for (const ReplyProfiles::PickerEntry& e : ReplyProfiles::pickerEntries()) {
        const QString title = e.hasOwn ? L(QStringLiteral("prefs.reply.scope.own"), QStringLiteral("%1$@ - свой профиль"), {e.name})
                                       : e.name;
        scopes << PrefsScope{e.bundleID, title, e.name};
    }
    state_.setReplyScopes(scopes);
    if (scopes.isEmpty()) {
        replyScope_.reset();
        state_.setReplyEnabled(false);
        state_.setReplyScopeID(QString());
        return;
    }
    state_.setReplyEnabled(true);
    const PrefsScope* chosen = &scopes.front();
    for (const PrefsScope& s : scopes)
        if (previous && s.id == *previous) {
            chosen = &s;
            break;
        }
    state_.setReplyScopeID(chosen->id);
    const QString stored = ReplyProfiles::appName(chosen->id);
    replyScope_ = std::pair(chosen->id, stored != chosen->id ? stored : chosen->name);
    loadReplyProfileIntoControls();
}

void PrefsWindow::loadReplyProfileIntoControls() {
    if (!replyScope_) return;
    const QuickActionAppCategory category = QuickActionAppCategories::classify(replyScope_->first);
    const std::optional<ReplyProfile> stored = ReplyProfiles::stored(replyScope_->first);
    const ReplyProfile profile = stored.value_or(ReplyProfiles::categoryDefault(category));
    state_.setReplyMedium(positionOf(allMediums(), profile.medium));
    state_.setReplyTone(positionOf(allTones(), profile.tone));
    state_.setReplyLength(positionOf(allLengths(), profile.length));
    state_.setReplySignature(profile.signature);
    state_.setReplyExtra(profile.extra);
    state_.setReplySaved(stored ? L(QStringLiteral("prefs.reply.saved.own"), QStringLiteral("свой профиль"))
                                : L(QStringLiteral("prefs.reply.saved.category"), QStringLiteral("умолчание для типа «%1$@»"),
                                    {title(category)}));
}

ReplyProfile PrefsWindow::currentReplyProfileFromControls() const {
    ReplyProfile p;
    p.medium = clampedAt(allMediums(), state_.replyMedium());
    p.tone = clampedAt(allTones(), state_.replyTone());
    p.length = clampedAt(allLengths(), state_.replyLength());
    p.signature = state_.replySignature().trimmed();
    p.extra = state_.replyExtra().trimmed();
    return p;
}

// ---- words card

void PrefsWindow::pickVocabScope(const QString& id) {
    // Only typing is stored: an untouched editor may show the seed terms, which stay unstored.
    if (edited(vocabBuffer_)) persistCurrentVocabBuffer();
    if (!id.isEmpty()) {
        // An application known only from its dictations has no remembered name yet: the
        // picker's name then, so that its own vocabulary is not stored under the identifier.
        QString name = AppVocab::appName(id);
        for (const PrefsScope& s : state_.vocabScopes())
            if (s.id == id && name == id && !s.name.isEmpty()) name = s.name;
        vocabScope_ = std::pair(id, name);
    } else {
        vocabScope_.reset();
    }
    vocabBuffer_.loaded = scopeVocab();
    state_.setVocabText(vocabBuffer_.loaded);
    state_.setVocabScopeID(id);
    state_.setVocabSaved(QString());
    rebuildVocabScopes();
}

void PrefsWindow::saveVocab() {
    const QString t = state_.vocabText().trimmed();
    persistCurrentVocabBuffer();
    const QString chars = QString::number(t.size());
    const QString saved = L(QStringLiteral("prefs.vocab.saved"), QStringLiteral("сохранено ✓"));
    if (vocabScope_) {
        state_.setVocabSaved(t.isEmpty() ? L(QStringLiteral("prefs.vocab.saved.ownRemoved"),
                                             QStringLiteral("свой словарь убран - работает общий"))
                                         : saved);
        logLine(QStringLiteral("словарь ") + vocabScope_->second + QStringLiteral(": ") +
                (t.isEmpty() ? QStringLiteral("убран") : QStringLiteral("сохранён (") + chars + QStringLiteral(" симв.)")));
    } else {
        state_.setVocabSaved(t.isEmpty() ? L(QStringLiteral("prefs.vocab.saved.cleared"), QStringLiteral("термины очищены")) : saved);
        logLine(QStringLiteral("словарь сохранён (") + chars + QStringLiteral(" симв.)"));
    }
    rebuildVocabScopes();
}

void PrefsWindow::saveReplacements() {
    // Stored exactly as typed: a line the rules skip stays for the user to mend.
    const QString raw = state_.replacementsText();
    const qsizetype rules = TextReplacements::parse(raw).size();
    TextReplacements::setRaw(raw);
    replacementsBuffer_.loaded = raw;
    qsizetype lines = 0;
    for (const QString& piece : raw.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString t = piece.trimmed();
        if (!t.isEmpty() && !t.startsWith(QLatin1Char('#'))) ++lines;
    }
    if (rules == lines && rules > 0)
        state_.setReplacementsSaved(L(QStringLiteral("prefs.replacements.saved"), QStringLiteral("Правил: %1$@"), {rules}));
    else if (rules == 0 && lines == 0)
        state_.setReplacementsSaved(
            L(QStringLiteral("prefs.replacements.saved.empty"), QStringLiteral("Список пуст - замены не применяются")));
    else
        // "из 1 строки", "из 21 строки", "из 5 строк".
        state_.setReplacementsSaved(Plural::format(lines, QStringLiteral("prefs.replacements.saved.partial"),
                                                   QStringLiteral("Правил: %1$@ из %2$@ строки - в остальных нет знака ="),
                                                   QStringLiteral("Правил: %1$@ из %2$@ строк - в остальных нет знака ="),
                                                   QStringLiteral("Правил: %1$@ из %2$@ строк - в остальных нет знака ="),
                                                   {rules, lines}));
}

void PrefsWindow::saveMyWords() {
    const QStringList entries = PersonalDictionary::parse(state_.myWordsText());
    PersonalDictionary::setWords(entries);
    const QString kept = PersonalDictionary::joined();
    myWordsBuffer_.loaded = kept;
    state_.setMyWordsText(kept);
    state_.setMyWordsBudget(myWordsBudgetLine());
    const int n = PersonalDictionary::count();
    QString status = n > 0 ? L(QStringLiteral("prefs.myWords.saved"), QStringLiteral("Слов: %1$@"), {QString::number(n)})
                           : L(QStringLiteral("prefs.myWords.cleared"), QStringLiteral("Список очищен"));
    // The rewritten editor alone would hide what was left out; the status names the count.
    if (const qsizetype dropped = entries.size() - n; dropped > 0)
        status += L(QStringLiteral("prefs.myWords.dropped"),
                    QStringLiteral(" - не сохранено: %1$@ (короче 2 или длиннее 32 знаков, не буквы, повтор или сверх 500)"),
                    {QString::number(dropped)});
    state_.setMyWordsSaved(status);
    logLine(QStringLiteral("личный словарь: сохранён из настроек, слов ") + QString::number(n));
}

QString PrefsWindow::myWordsBudgetLine() {
    const DictationPromptPlan plan = dictationPromptPlan(std::nullopt, DictationVocabulary::shared(), PersonalDictionary::words());
    if (plan.personalTotal == 0)
        return L(QStringLiteral("prefs.myWords.budget.empty"),
                 QStringLiteral("Список пуст. Выделите незнакомое слово - в панели появится кнопка «В словарь»."));
    if (plan.personalFit == plan.personalTotal)
        return L(QStringLiteral("prefs.myWords.budget.all"), QStringLiteral("Слов: %1$@, и все подсказаны распознаванию."),
                 {QString::number(plan.personalTotal)});
    return L(QStringLiteral("prefs.myWords.budget.partial"),
             QStringLiteral("Слов: %1$@, распознаванию подсказаны первые %2$@ - подсказка короткая, места больше нет. "
                            "Остальные защищены от правок. Нужно больше - укоротите «Свои термины» выше."),
             {QString::number(plan.personalTotal), QString::number(plan.personalFit)});
}

// ---- reply-style card

void PrefsWindow::setGlobalSignature(const QString& text) {
    state_.setGlobalSignature(text);
    ReplyProfile::setDefaultSignature(text);
}

void PrefsWindow::pickReplyScope(const QString& id) {
    for (const PrefsScope& s : state_.replyScopes())
        if (s.id == id) {
            replyScope_ = std::pair(id, s.name);
            state_.setReplyScopeID(id);
            loadReplyProfileIntoControls();
            return;
        }
}

bool PrefsWindow::storeReplyProfileFromControls() {
    if (!replyScope_) return false;
    ReplyProfiles::save(currentReplyProfileFromControls(), replyScope_->first, replyScope_->second);
    state_.setReplySaved(L(QStringLiteral("prefs.reply.saved.stored"), QStringLiteral("свой профиль - сохранён")));
    return true;
}

void PrefsWindow::setReplyMedium(int index) {
    state_.setReplyMedium(index);
    if (storeReplyProfileFromControls()) rebuildReplyScopes();
}

void PrefsWindow::setReplyTone(int index) {
    state_.setReplyTone(index);
    if (storeReplyProfileFromControls()) rebuildReplyScopes();
}

void PrefsWindow::setReplyLength(int index) {
    state_.setReplyLength(index);
    if (storeReplyProfileFromControls()) rebuildReplyScopes();
}

// Typed text stores the profile on every edit but leaves the picker titles until the next rebuild.
void PrefsWindow::setReplySignature(const QString& text) {
    state_.setReplySignature(text);
    storeReplyProfileFromControls();
}

void PrefsWindow::setReplyExtra(const QString& text) {
    state_.setReplyExtra(text);
    storeReplyProfileFromControls();
}

void PrefsWindow::replyProfileReset() {
    if (!replyScope_) return;
    ReplyProfiles::save(std::nullopt, replyScope_->first, replyScope_->second);
    loadReplyProfileIntoControls();
    rebuildReplyScopes();
}

}  // namespace murmelo

#include "layout/WordChecks.h"

#include "layout/RuForms.h"
#include "platform/SpellChecker.h"

#include <algorithm>

namespace murmelo {

namespace {

const QString kCheckRu = QStringLiteral("ru");
const QString kCheckEn = QStringLiteral("en");
constexpr int kCaseVariantCacheLimit = 4000;

QSet<QString> wordSet(std::initializer_list<const char16_t*> words) {
    QSet<QString> s;
    for (const char16_t* w : words) s.insert(QString::fromUtf16(w));
    return s;
}

}  // namespace

const QHash<QString, QSet<QString>>& WordChecks::twinWords() {
    static const QHash<QString, QSet<QString>> words{
        {kCheckEn, wordSet({u"vs", u"ds", u"kb", u"ctr", u"ltd", u"tls", u"km", u"hfcs"})},
        {kCheckRu, wordSet({u"шт", u"зуд", u"шаг", u"кг", u"рф"})},
    };
    return words;
}

const QSet<QString>& WordChecks::twinWordsOf(const QString& layout) {
    static const QSet<QString>& en = *twinWords().constFind(kCheckEn);
    static const QSet<QString>& ru = *twinWords().constFind(kCheckRu);
    static const QSet<QString> none;
    return layout == kCheckEn ? en : layout == kCheckRu ? ru : none;
}

const QHash<QString, QSet<QString>>& WordChecks::oneLetterWords() {
    static const QHash<QString, QSet<QString>> words{
        {kCheckRu, wordSet({u"я", u"и", u"в", u"с", u"у", u"а", u"о", u"к"})},
        {kCheckEn, wordSet({u"a", u"i"})},
    };
    return words;
}

std::optional<QString> WordChecks::languageFor(const QString& layout) const {
    if (layout == kCheckRu) return lex_.spellLang;
    if (layout == kCheckEn) return lex_.spellLangEn;
    return std::nullopt;
}

std::optional<bool> WordChecks::isRealWordInLayout(const QString& word, const QString& layout, bool caseVariant) {
    if (!lex_.spellLoaded) lex_.loadSpellIfNeeded();
    std::optional<QString> language;
    if (layout == kCheckRu) {
        if (lex_.corpusFreq.contains(word) || lex_.openWords.contains(word)) return true;
        language = lex_.spellLang;
    } else if (layout == kCheckEn) {
        language = lex_.spellLangEn;
    } else {
        return std::nullopt;
    }
    if (!language) return std::nullopt;
    if (SpellChecker::shared().accepts(word, *language)) return true;
    if (caseVariant) return knowsAsCaseVariant(word, *language);
    return false;
}

bool WordChecks::knowsAsCaseVariant(const QString& word, const QString& language) {
    const QString key = language + QLatin1Char(':') + word;
    if (auto it = caseVariantCache.constFind(key); it != caseVariantCache.constEnd()) return *it;
    const bool known = SpellChecker::shared().knowsInOtherCase(word, language);
    if (caseVariantCache.size() > kCaseVariantCacheLimit) caseVariantCache.clear();
    caseVariantCache.insert(key, known);
    return known;
}

std::optional<bool> WordChecks::isRealShortWordCurated(const QString& word, const QString& layout, bool caseVariant) {
    if (lex_.rules.ruleShortRuCurated && layout == kCheckRu && charCount(word) <= 3) {
        return lex_.corpusFreq.contains(word) || lex_.openWords.contains(word);
    }
    return isRealWordInLayout(word, layout, caseVariant);
}

bool WordChecks::knowsOnlyAsCaseVariant(const QString& word, const QString& layout) {
    const std::optional<QString> language = languageFor(layout);
    if (!language) return false;
    if (layout == kCheckRu && lex_.corpusFreq.contains(word)) return false;
    if (SpellChecker::shared().accepts(word, *language)) return false;
    return knowsAsCaseVariant(word, *language);
}

bool WordChecks::isOneLetterWord(const QString& word, const QString& layout) const {
    auto it = oneLetterWords().constFind(layout);
    return it != oneLetterWords().constEnd() && it->contains(word.toLower());
}

bool WordChecks::twinFrequencyWins(const QString& word, const QString& layout, const BestReading& best) {
    if (!lex_.rules.ruleTwinFrequency) return false;
    if (layout != kCheckEn || best.best != kCheckRu) return false;
    if (charCount(word) < 2 || !std::all_of(word.cbegin(), word.cend(), [](QChar c) { return c.isLetter(); })) return false;
    const QString lower = word.toLower();
    if (twinWordsOf(layout).contains(lower)) return false;
    if (isRealWordInLayout(lower, layout, true) != std::optional<bool>(true)) return false;
    const std::optional<qint64> count = lex_.corpusFreq.find(best.converted.toLower());
    return count && *count >= LayoutSwitcherRules::twinFrequencyFloor;
}

bool WordChecks::likelierRu(const QString& a, const QString& b, const QString& before) const {
    const QString x = a.toLower(), y = b.toLower();
    // The pairs speak only for `b`: the table is sparse, and a pair of `b` it lacks ("в семью",
    // where "в семь" is listed) says little against a form in common use.
    if (!before.isEmpty()) {
        const qint64 pairA = lex_.wordBigrams.value(before + QLatin1Char('\t') + x, 0);
        const qint64 pairB = lex_.wordBigrams.value(before + QLatin1Char('\t') + y, 0);
        if (pairB > pairA) return false;
    }
    // By the words alone only where `b` is a rare form and `a` a common one: two forms both
    // in use ("работа" and "работаю") are not told apart by counts.
    const qint64 countB = lex_.corpusFreq.value(y);
    return countB <= rareFormCount && lex_.corpusFreq.value(x) >= 10 * (countB + 1);
}

bool WordChecks::livePrefixVeto(const QString& word, const QString& layout) const {
    if (!lex_.rules.ruleLivePrefix || layout != kCheckRu) return false;
    const int n = charCount(word);
    if (n < LayoutSwitcherRules::livePrefixMinLen || n > LayoutSwitcherRules::livePrefixMaxLen) return false;
    return lex_.livePrefixes.contains(n, word.toLower());
}

bool WordChecks::liveStemVeto(const QString& word, const QString& layout) const {
    if (!lex_.rules.ruleLiveStem || layout != kCheckRu) return false;
    const QString lower = word.toLower();
    const int n = charCount(lower);
    const int minLen = lex_.rules.liveStemMinLen;
    if (n <= minLen) return false;
    for (int L = n - 1; L >= std::max(minLen, 1); --L) {
        const QString stem = firstChars(lower, L);
        const std::optional<qint64> count = lex_.corpusFreq.find(stem);
        if (count && *count >= lex_.rules.liveStemMinFreq) return true;
        if (lex_.rules.liveStemFST && RuForms::contains(stem)) return true;
    }
    return false;
}

}  // namespace murmelo

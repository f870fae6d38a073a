#pragma once
#include "layout/LayoutLexicons.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

namespace murmelo {

// The best other reading of a typed word, as the switcher's scoring gives it.
struct BestReading {
    QString best;       // language code of the reading
    QString converted;  // the word retyped in that layout
    double margin = 0;
};

// Whether a text is a real word in a layout's language ("ru" or "en"), from the Russian
// word tables, the word-form lexicon and the system spell checker. Main thread only.
class WordChecks {
public:
    explicit WordChecks(LayoutLexicons& lexicons = LayoutLexicons::shared()) : lex_(lexicons) {}

    // Words that stay as typed even when their other reading scores better.
    static const QHash<QString, QSet<QString>>& twinWords();
    // One layout's twin words (none for a layout without them), asked for every word: found
    // by comparing the layout's name, not by hashing it.
    static const QSet<QString>& twinWordsOf(const QString& layout);
    static const QHash<QString, QSet<QString>>& oneLetterWords();

    std::optional<bool> isRealWordInLayout(const QString& word, const QString& layout, bool caseVariant = false);
    std::optional<bool> isRealShortWordCurated(const QString& word, const QString& layout, bool caseVariant = false);
    bool knowsAsCaseVariant(const QString& word, const QString& language);
    bool knowsOnlyAsCaseVariant(const QString& word, const QString& layout);
    bool isOneLetterWord(const QString& word, const QString& layout) const;
    bool twinFrequencyWins(const QString& word, const QString& layout, const BestReading& best);
    // Whether the Russian word `a` reads likelier than `b` after the word `before` (lower-case,
    // may be empty): never where `b` followed it more often; else when `b` is rare and `a` is not.
    bool likelierRu(const QString& a, const QString& b, const QString& before) const;
    static constexpr qint64 rareFormCount = 2;
    bool livePrefixVeto(const QString& word, const QString& layout) const;
    bool liveStemVeto(const QString& word, const QString& layout) const;

    QHash<QString, bool> caseVariantCache;

private:
    std::optional<QString> languageFor(const QString& layout) const;
    LayoutLexicons& lex_;
};

}  // namespace murmelo

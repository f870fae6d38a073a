#pragma once
#include "layout/LayoutDisagreement.h"
#include "layout/LayoutSwitcher.h"
#include "layout/LayoutWordShape.h"
#include "layout/WordChecks.h"

#include <QString>
#include <memory>
#include <optional>

namespace murmelo {

class LayoutLexicons;

// The n-gram comparison of a word's readings in the layouts.
struct WordAnalysis {
    QString best;       // the layout whose reading scores highest
    QString converted;  // the word retyped into best
    double margin = 0;  // best's score minus the typed reading's; never negative
};

// The word decision at a word boundary: whether a finished word was typed in the wrong layout
// and, if so, what replaces it. A fixed sequence of gates (take-backs and vetoes, word shape,
// protected and known words, the n-gram model, lexicon evidence); an accepted conversion goes
// to the engine's correction (LayoutCorrectionApply). Its scoring (analyze, sourceLayout, the word shape) is
// usable on its own, by live correction among others. Keeps no state of its own: it reads
// and updates the engine's word context. Main thread only.
class LayoutBoundaryDecision {
public:
    explicit LayoutBoundaryDecision(LayoutSwitcher& engine);
    LayoutBoundaryDecision(LayoutSwitcher& engine, LayoutLexicons& lexicons);

    // True when a correction was applied (the boundary key is then the correction's).
    using TypedTail = LayoutSwitcher::TypedTail;
    // What stands on the line before a word now converted (`before`: the record of the word
    // before it) and is retyped with it, as one correction that one undo takes back: as it
    // stands and as it becomes, or none.
    // - A short word kept alone (it reads as a word on both layouts) that opens the line or
    //   follows a word of the other language, when this word, typed on the same layout, is
    //   plainly that language's (`strong`); one left so is logged with why.
    // - The sign a conversion just before kept as typed ("Ghbdtn?" became «Привет?») when
    //   this word, ending as `shown`, goes on in lower-case Russian: the sentence did not end
    //   there, so the sign was the one its key gives in Russian (the comma).
    std::optional<std::pair<QString, QString>> textBefore(const TypedTail& before, const QString& shown,
                                                          const QString& typed, const QString& target, bool strong);
    std::optional<std::pair<QString, QString>> shortWordBefore(const TypedTail& before, const QString& typed,
                                                               const QString& target);
    std::optional<std::pair<QString, QString>> signBefore(const TypedTail& before, const QString& shown);
    // Two short words that open the line, converted together (nothing: not such a pair).
    std::optional<bool> shortPairOpeningLine(const QString& word, QChar boundary, const QString& typed, LayoutSwitcher::BufStart start);
    bool consider(const QString& word, QChar boundary, LayoutSwitcher::BufStart start, bool onEnter);
    // The word with each letter of the other script read on `into`'s layout (the keys pressed,
    // as that layout gives them); none when its letters are of one script, or `into` is
    // neither "en" nor "ru".
    static std::optional<QString> wholeWord(const QString& word, const QString& into);

    // "en" or "ru" by the word's letters (a tie is "ru"); without letters, the current layout.
    std::optional<QString> sourceLayout(const QString& word) const;
    std::optional<WordAnalysis> analyze(const QString& word, const QString& typed) const;
    bool looksLikeRussianProse() const;
    void logDecision(const QString& word, const QString& cur, const QString& best, double margin,
                     LayoutSwitcher::BufStart start, const QString& decision) const;

    // A reading worth converting into: the engine's known words, and the lexicons' strong
    // open-dictionary words of four characters or more.
    bool isWorthFlippingInto(const QString& word) const;

    // The language of the engine's believed current input source.
    std::optional<QString> currentLayoutId() const;

    LayoutWordShape& shape() { return shape_; }
    WordChecks& checks() { return checks_; }

private:
    // The decision on a word whose letters all came through one layout.
    bool considerWord(const QString& word, QChar boundary, LayoutSwitcher::BufStart start, bool onEnter);
    bool applyCorrection(const QString& word, const QString& to, QChar boundary, const QString& layout, bool nativeOK,
                         LayoutSwitcher::BufStart start);
    // The correction, with the text before the word that goes with it (textBefore).
    bool applyWithTextBefore(const QString& word, const QString& to, QChar boundary, const QString& typed,
                             const QString& layout, bool strong, bool nativeOK, LayoutSwitcher::BufStart start);
    bool isWordOf(const QString& text, const QString& layout, bool caseVariant);
    bool isOwnLayoutWord(const QString& core, const QString& typed);
    // A Russian abbreviation written with its full stops ("т.п.", "т.к") or a hyphenated word
    // whose every part is a Russian word ("хи-хи", "кто-то").
    bool isRussianDottedOrHyphenated(const QString& core);

    LayoutSwitcher& engine_;
    LayoutLexicons& lex_;
    WordChecks checks_;
    LayoutWordShape shape_;
};

}  // namespace murmelo

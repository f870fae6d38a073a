#include "layout/LayoutBoundaryDecision.h"

#include "base/Log.h"
#include "layout/LayoutGates.h"
#include "layout/LayoutKeyTruth.h"
#include "layout/LayoutLexicons.h"
#include "layout/LayoutMaps.h"
#include "layout/LayoutParts.h"
#include "layout/ManualInputSourceProfileV1.h"

#include <QLocale>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>
#include <memory>

namespace murmelo {

namespace {

const QString kEn = QStringLiteral("en");
const QString kRu = QStringLiteral("ru");

// The last conversion's own word, as typed and as shown, when it is the word on the line
// before this one. A conversion that took the sign or the short word before its word along
// ends with its word: that word counts alone, or a second sign in the line would never be
// seen as following a converted word.
std::optional<std::pair<QString, QString>> lastConvertedWord(const LayoutSwitcher& engine,
                                                             const LayoutSwitcher::TypedTail& before) {
    if (!engine.lastConversionForVeto || before.erased != 0) return std::nullopt;
    const LayoutSwitcher::LastLayoutConversion& last = *engine.lastConversionForVeto;
    const QString shown = before.shown();
    if (shown.isEmpty() || !last.shown.endsWith(shown)) return std::nullopt;
    const qsizetype rest = last.shown.size() - shown.size();
    if (rest == 0) return std::pair{last.typed, last.shown};
    // Only a whole word, of a conversion that kept every key's place.
    if (!last.shown.at(rest - 1).isSpace() || last.typed.size() != last.shown.size()) return std::nullopt;
    return std::pair{last.typed.right(shown.size()), shown};
}
using BufStart = LayoutSwitcher::BufStart;

bool isLatinLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

QString shortest(double d) { return QString::number(d, 'g', QLocale::FloatingPointShortest); }
QString twoPlaces(double d) { return QString::asprintf("%.2f", d); }

bool holdsNumberSlashOrAmpersand(const QString& text) {
    for (char32_t cp : text.toUcs4())
        if (QChar::isNumber(cp) || cp == U'/' || cp == U'&') return true;
    return false;
}

}  // namespace

LayoutBoundaryDecision::LayoutBoundaryDecision(LayoutSwitcher& engine)
    : LayoutBoundaryDecision(engine, LayoutLexicons::shared()) {}

LayoutBoundaryDecision::LayoutBoundaryDecision(LayoutSwitcher& engine, LayoutLexicons& lexicons)
    : engine_(engine), lex_(lexicons), checks_(lexicons), shape_(engine, checks_) {}

std::optional<QString> LayoutBoundaryDecision::currentLayoutId() const {
    return ManualInputSourceProfileV1::language(engine_.observedSourceID());
}

std::optional<QString> LayoutBoundaryDecision::sourceLayout(const QString& word) const {
    int cyrillic = 0, latin = 0;
    for (QChar c : word) {
        if (LayoutLexicons::isCyrillicLetter(c)) ++cyrillic;
        else if (isLatinLetter(c)) ++latin;
    }
    if (cyrillic == 0 && latin == 0) return currentLayoutId();
    return latin > cyrillic ? kEn : kRu;
}

std::optional<WordAnalysis> LayoutBoundaryDecision::analyze(const QString& word, const QString& typed) const {
    // Runs for every typed letter (live correction) as well as at word ends: the two or three
    // layouts' readings and scores stay on the stack.
    struct Reading {
        const QString* layout;
        QString text;
        std::optional<double> score;
    };
    const QStringList& order = LayoutMaps::layoutOrder();
    QVarLengthArray<Reading, 4> readings;
    bool scored = false;
    for (const QString& layout : order) {
        std::optional<QString> reading = LayoutMaps::convert(word, typed, layout);
        if (!reading) continue;
        std::optional<double> score;
        const auto model = engine_.models.find(LayoutMaps::languageOf(layout));
        if (model != engine_.models.end()) score = model->second.score(*reading);
        scored = scored || score.has_value();
        readings.append(Reading{&layout, std::move(*reading), score});
    }
    if (!scored) return std::nullopt;
    const auto typedReading = std::find_if(readings.cbegin(), readings.cend(),
                                           [&](const Reading& r) { return *r.layout == typed && r.score; });
    double typedScore = std::numeric_limits<double>::max();
    if (typedReading != readings.cend()) {
        typedScore = *typedReading->score;
    } else {
        for (const Reading& r : readings)
            if (r.score) typedScore = std::min(typedScore, *r.score);
    }
    QString best = typed;
    double bestScore = -std::numeric_limits<double>::max();
    for (const Reading& r : readings)
        if (r.score && *r.score > bestScore) {
            best = *r.layout;
            bestScore = *r.score;
        }
    const auto converted =
        std::find_if(readings.cbegin(), readings.cend(), [&](const Reading& r) { return *r.layout == best; });
    return WordAnalysis{best, converted != readings.cend() ? converted->text : word, bestScore - typedScore};
}

bool LayoutBoundaryDecision::looksLikeRussianProse() const {
    const qint64 floor = engine_.rules().hyphenProseFloor;
    for (const QString& w : {engine_.prevWord(), engine_.prevWord2()}) {
        if (!w.isEmpty() && lex_.corpusFreq.value(w, 0) >= floor) return true;
    }
    return false;
}

void LayoutBoundaryDecision::logDecision(const QString& word, const QString& cur, const QString& best, double margin,
                                         BufStart start, const QString& decision) const {
    logTrace([&] {
        return QStringLiteral("layout: [") + word + QStringLiteral("] cur=") + cur + QStringLiteral(" best=") + best +
               QStringLiteral(" m=") + twoPlaces(margin) + QStringLiteral(" ctx=") +
               engine_.recentLang.value_or(QStringLiteral("-")) + QStringLiteral(" st=") +
               LayoutSwitcher::bufStartName(start) + QStringLiteral(" -> ") + decision;
    });
}

bool LayoutBoundaryDecision::isWordOf(const QString& text, const QString& layout, bool caseVariant) {
    return checks_.isRealWordInLayout(text, layout, caseVariant) == std::optional<bool>(true);
}

bool LayoutBoundaryDecision::isWorthFlippingInto(const QString& word) const {
    if (engine_.isWorthFlippingInto(word)) return true;
    // The strong open-dictionary words live in the lexicons, filled by their load.
    return engine_.openDictConverts && charCount(word) >= 4 && lex_.openStrong.contains(word);
}

bool LayoutBoundaryDecision::isOwnLayoutWord(const QString& core, const QString& typed) {
    // Russian abbreviations written without their full stops, which no word list holds.
    static const QSet<QString> bareAbbreviations{QStringLiteral("тд"), QStringLiteral("тп"), QStringLiteral("тк"),
                                                 QStringLiteral("тч"), QStringLiteral("др"), QStringLiteral("пр")};
    const QString lower = core.toLower();
    if (typed == kRu && bareAbbreviations.contains(lower)) return true;
    if (WordChecks::twinWordsOf(typed).contains(lower)) return true;
    return isWordOf(lower, typed, true);
}

bool LayoutBoundaryDecision::isRussianDottedOrHyphenated(const QString& core) {
    const QString lower = core.toLower();
    const bool dotted = lower.contains(QLatin1Char('.'));
    const bool hyphenated = lower.contains(QLatin1Char('-'));
    if (dotted == hyphenated) return false;
    const QStringList pieces = lower.split(dotted ? QLatin1Char('.') : QLatin1Char('-'));
    if (pieces.size() < 2) return false;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        // "т.п." ends on its full stop; a hyphen never ends a word.
        if (piece.isEmpty()) {
            if (dotted && i == pieces.size() - 1) continue;
            return false;
        }
        for (QChar c : piece)
            if (!LayoutLexicons::isCyrillicLetter(c)) return false;
        // Abbreviated parts are one to three letters: "т", "им", "стр".
        if (dotted && piece.size() > 3) return false;
        if (hyphenated && !isWordOf(piece, kRu, false) && !lex_.corpusFreq.contains(piece)) return false;
    }
    return true;
}

bool LayoutBoundaryDecision::applyCorrection(const QString& word, const QString& to, QChar boundary,
                                             const QString& layout, bool nativeOK, BufStart start) {
    return engine_.parts().correct(word, to, boundary, layout, nativeOK, EditRights(start),
                                 LayoutSwitcher::CorrectionKind::layout);
}

std::optional<std::pair<QString, QString>> LayoutBoundaryDecision::shortWordBefore(const TypedTail& before,
                                                                                const QString& typed,
                                                                                const QString& target) {
    // A short word reads as a word on both layouts ("vs" and «мы»): alone it was kept. When the
    // word after it, typed on the same layout without a switch between, is plainly the other
    // language's, and the short word opens the line or follows a word of that language, the
    // person had not switched for it either: both are retyped, as one correction that one undo
    // takes back. Its letters may sit on the sign keys («ve;» is «муж»).
    const QString shortWord = before.shown();
    if (shortWord.isEmpty() || before.erased != 0 || before.blanks != QStringLiteral(" ")) return std::nullopt;
    // One we converted was typed before our switch, and is right as it stands.
    if (lastConvertedWord(engine_, before)) return std::nullopt;
    if (charCount(shortWord) > engine_.rules().shortGateMaxLen || sourceLayout(shortWord) != typed) return std::nullopt;
    if (!std::any_of(shortWord.cbegin(), shortWord.cend(), [](QChar c) { return c.isLetter(); })) return std::nullopt;
    const auto left = [&](const QString& why) -> std::optional<std::pair<QString, QString>> {
        logLine(QStringLiteral("layout: короткое ") + priv(shortWord) + QStringLiteral(" оставлено в исправленной строке: ") +
                why);
        return std::nullopt;
    };
    const QString wordBefore = engine_.prevWord2();
    // A word after a flipped one leaves no previous word behind: it is not known to open the line.
    if (wordBefore.isEmpty() && !before.opensLine) return std::nullopt;
    if (!wordBefore.isEmpty() && sourceLayout(wordBefore) != target)
        return left(QStringLiteral("слово перед ним не ") + target);
    const std::optional<QString> converted = LayoutMaps::convert(shortWord, typed, target);
    if (!converted || !std::all_of(converted->cbegin(), converted->cend(), [](QChar c) { return c.isLetter(); }))
        return left(QStringLiteral("его знаки не буквы в ") + target);
    const QString lowerConverted = converted->toLower();
    const bool targetWord = charCount(lowerConverted) == 1
                                ? checks_.isOneLetterWord(lowerConverted, target)
                                : checks_.isRealShortWordCurated(lowerConverted, target, true) == std::optional<bool>(true);
    if (!targetWord) return left(QStringLiteral("не короткое слово ") + target);
    logLine(QStringLiteral("layout: короткое ") + priv(shortWord) + QStringLiteral(" в начале строки — по слову после него -> ") +
            priv(*converted));
    return std::pair{shortWord + before.blanks, *converted + before.blanks};
}

std::optional<std::pair<QString, QString>> LayoutBoundaryDecision::signBefore(const TypedTail& before,
                                                                           const QString& shown) {
    // Only a sign the trailing-sign rule kept: with the rule off the conversion mirrored it.
    if (!engine_.rules().ruleTrailSignToEn || before.blanks != QStringLiteral(" ")) return std::nullopt;
    const std::optional<std::pair<QString, QString>> last = lastConvertedWord(engine_, before);
    if (!last) return std::nullopt;
    const QString& converted = last->second;
    if (converted.size() < 2 || converted.size() != last->first.size()) return std::nullopt;
    const QChar sign = converted.back();
    if (sign != last->first.back() || sign.isLetterOrNumber() ||
        !LayoutLexicons::isCyrillicLetter(converted.at(converted.size() - 2)))
        return std::nullopt;
    // Signs that go on with a sentence, after which a word in lower case is no surprise.
    const std::optional<QString> mirror = LayoutMaps::convert(QString(sign), kEn, kRu);
    static const QStringList continuing{QStringLiteral(","), QStringLiteral(":"), QStringLiteral(";")};
    if (!mirror || !continuing.contains(*mirror)) return std::nullopt;
    if (shown.isEmpty() || !LayoutLexicons::isCyrillicLetter(shown.front()) || !shown.front().isLower()) return std::nullopt;
    logLine(QStringLiteral("layout: знак «") + sign + QStringLiteral("» после ") + priv(converted.chopped(1)) +
            QStringLiteral(" — предложение продолжается строчным ") + priv(shown) + QStringLiteral(" -> «") + *mirror +
            QStringLiteral("»"));
    return std::pair{QString(sign) + before.blanks, *mirror + before.blanks};
}

std::optional<std::pair<QString, QString>> LayoutBoundaryDecision::textBefore(const TypedTail& before,
                                                                           const QString& shown, const QString& typed,
                                                                           const QString& target, bool strong) {
    // Converted on the model's word alone, the word still carries the line: a short word before
    // it goes along only as a common word of the target, which shortWordBefore asks.
    (void)strong;
    if (auto word = shortWordBefore(before, typed, target)) return word;
    return signBefore(before, shown);
}

std::optional<bool> LayoutBoundaryDecision::shortPairOpeningLine(const QString& word, QChar boundary, const QString& typed,
                                                                BufStart start) {
    // Two short words open the line ("vs nen", "ult ns"): each alone is too short to tell, but
    // read together in the other language both are its common words, while on the layout they
    // were typed in they are not both words: the line goes over whole.
    const TypedTail& before = engine_.tailBeforeWord;
    if (!engine_.prevWord2().isEmpty() || before.erased != 0 || before.blanks != QStringLiteral(" ")) return std::nullopt;
    const QString first = before.shown();
    const int maxLen = engine_.rules().shortGateMaxLen;
    if (first.isEmpty() || charCount(first) > maxLen || charCount(word) > maxLen) return std::nullopt;
    if (sourceLayout(first) != typed) return std::nullopt;
    const QString target = typed == kEn ? kRu : kEn;
    const auto commonWord = [&](const QString& w, const QString& layout) {
        const QString lower = w.toLower();
        if (!std::all_of(lower.cbegin(), lower.cend(), [](QChar c) { return c.isLetter(); })) return false;
        if (charCount(lower) == 1) return checks_.isOneLetterWord(lower, layout);
        return checks_.isRealShortWordCurated(lower, layout, true) == std::optional<bool>(true);
    };
    const std::optional<QString> firstRead = LayoutMaps::convert(first, typed, target);
    const std::optional<QString> wordRead = LayoutMaps::convert(word, typed, target);
    if (!firstRead || !wordRead || !commonWord(*firstRead, target) || !commonWord(*wordRead, target)) return std::nullopt;
    // A twin ("vs", "ds"), or a word whose other reading is far more frequent ("ult", «где»), is
    // a rare abbreviation on its own layout, never what speaks for it.
    const auto ownWord = [&](const QString& w, const QString& read) {
        return commonWord(w, typed) && !WordChecks::twinWordsOf(typed).contains(w.toLower()) &&
               !checks_.twinFrequencyWins(w, typed, BestReading{target, read, 0});
    };
    if (ownWord(first, *firstRead) && ownWord(word, *wordRead)) {
        logLine(QStringLiteral("layout: короткие ") + priv(first + QLatin1Char(' ') + word) +
                QStringLiteral(" оставлено в исправленной строке: оба слова ") + typed);
        return std::nullopt;
    }
    logLine(QStringLiteral("layout: короткие ") + priv(first + QLatin1Char(' ') + word) +
            QStringLiteral(" в начале строки — вместе слова ") + target + QStringLiteral(" -> ") +
            priv(*firstRead + QLatin1Char(' ') + *wordRead));
    return applyCorrection(first + before.blanks + word, *firstRead + before.blanks + *wordRead, boundary, target, true,
                           start);
}

bool LayoutBoundaryDecision::applyWithTextBefore(const QString& word, const QString& to, QChar boundary,
                                                 const QString& typed, const QString& layout, bool strong,
                                                 bool nativeOK, BufStart start) {
    if (const auto before = textBefore(engine_.tailBeforeWord, to, typed, layout, strong))
        return applyCorrection(before->first + word, before->second + to, boundary, layout, nativeOK, start);
    return applyCorrection(word, to, boundary, layout, nativeOK, start);
}

std::optional<QString> LayoutBoundaryDecision::wholeWord(const QString& word, const QString& into) {
    if (into != kEn && into != kRu) return std::nullopt;
    const QString& other = into == kEn ? kRu : kEn;
    bool ownScript = false, otherScript = false;
    QString out;
    for (char32_t c : word.toUcs4()) {
        const QString ch = QString::fromUcs4(&c, 1);
        const bool latin = ch.size() == 1 && isLatinLetter(ch[0]);
        const bool cyrillic = ch.size() == 1 && LayoutLexicons::isCyrillicLetter(ch[0]);
        if ((latin && into == kRu) || (cyrillic && into == kEn)) {
            const std::optional<QString> read = LayoutMaps::convert(ch, other, into);
            if (!read || read->isEmpty()) return std::nullopt;
            otherScript = true;
            out += *read;
            continue;
        }
        ownScript = ownScript || latin || cyrillic;
        out += ch;
    }
    if (!ownScript || !otherScript) return std::nullopt;
    return out;
}

bool LayoutBoundaryDecision::consider(const QString& typedWord, QChar boundary, BufStart start, bool onEnter) {
    const QString word = engine_.parts().screenTruthWord(typedWord);
    const std::optional<QString> into = std::exchange(engine_.strayKeysInto, std::nullopt);
    const std::optional<QString> whole = into ? wholeWord(word, *into) : std::nullopt;
    if (!whole) return considerWord(word, boundary, start, onEnter);

    // Some of its letters came through another layout than the person's: read as the keys
    // they pressed, on their layout, the word is decided whole. Left as it came, it would
    // stay half in one script and half in the other.
    logLine(QStringLiteral("layout: ") + priv(word) + QStringLiteral(" пришло в двух раскладках - читаю целиком в ") +
            *into + QStringLiteral(": ") + priv(*whole));
    // The line's record of the word follows what the decision reads.
    engine_.typedTail.retype(word, *whole);
    if (considerWord(*whole, boundary, start, onEnter)) return true;
    if (engine_.isEnabled() && applyCorrection(word, *whole, boundary, *into, false, start)) return true;
    engine_.typedTail.retype(*whole, word);
    if (!engine_.isEnabled()) return false;
    logLine(QStringLiteral("⚠ layout: ") + priv(word) + QStringLiteral(" осталось в двух раскладках - правку не пропустили"));
    return false;
}

bool LayoutBoundaryDecision::considerWord(const QString& word, QChar boundary, BufStart start, bool onEnter) {
    const LayoutRules& rules = engine_.rules();
    const std::optional<QString> taken = std::exchange(engine_.undoneWordPrefix, std::nullopt);

    if (word.isEmpty()) return false;
    const std::optional<QString> typedLayout = sourceLayout(word);
    if (!typedLayout) return false;
    const QString typed = *typedLayout;
    const EditRights rights(start);

    // The word just before is one we converted: its language. Without the switch a single
    // word does not earn, this word is still read in that language, as after the switch.
    std::optional<QString> convertedBefore;
    if (!engine_.tailBeforeWord.blanks.isEmpty()) {
        if (const auto last = lastConvertedWord(engine_, engine_.tailBeforeWord)) convertedBefore = sourceLayout(last->second);
    }
    if (!engine_.recentLang && convertedBefore) {
        logTrace([&] { return QStringLiteral("layout: язык слова перед ним (наша правка) -> ") + *convertedBefore; });
        engine_.recentLang = convertedBefore;
    }

    const WordParts parts = shape_.splitAffixes(word, WordClasses::punctAll(), typed, rules.ruleLeadingSignLetter);
    const QString lowerCore = parts.core.toLower();
    auto bookkeeping = [&] {
        engine_.recentLang = typed;
        engine_.setPrevWord(lowerCore);
    };

    // A word that continues one the user has just restored is not converted again.
    if (taken && lowerCore.startsWith(*taken)) {
        engine_.veto(QStringLiteral("откат-в-этом-слове"));
        logLine(QStringLiteral("layout: ") + priv(word) + QStringLiteral(" — откат в этом слове, границу пропускаем"));
        bookkeeping();
        return false;
    }
    if (LayoutDisagreement(engine_).disagreementVetoedBoundary(word)) {
        engine_.veto(QStringLiteral("вето·несогласия"));
        logLine(QStringLiteral("layout: ") + priv(word) +
                QStringLiteral(" — вето несогласия (эту конверсию уже откатывали), keep"));
        bookkeeping();
        return false;
    }
    if (!engine_.isEnabled()) {
        engine_.setPrevWord(lowerCore);
        return false;
    }
    if (typed == kEn && LayoutWordShape::isCommandShapedToken(word)) {
        bookkeeping();
        logTrace([&] { return QStringLiteral("layout: [") + word + QStringLiteral("] командная форма -> keep"); });
        return false;
    }

    // A command-line flag typed on the Russian layout. Only a rest that is no Russian word at
    // all is a flag: "-Привет" at the start of a line is a dash and a greeting.
    if (typed == kRu && word.startsWith(QLatin1Char('-'))) {
        const QString rest = word.mid(1);
        int cyrillic = 0;
        bool flagShaped = true;
        for (QChar c : rest) {
            if (LayoutLexicons::isCyrillicLetter(c)) ++cyrillic;
            else if (c != QLatin1Char('-')) flagShaped = false;
        }
        if (flagShaped && cyrillic >= 2 && !lex_.corpusFreq.contains(rest.toLower())) {
            if (const std::optional<QString> flag = LayoutMaps::convert(word, kRu, kEn)) {
                logTrace([&] { return QStringLiteral("layout: [") + word + QStringLiteral("] дефис-флаг в ru -> ") + *flag; });
                return applyCorrection(word, *flag, boundary, kEn, rights.movesSystemLayout(), start);
            }
        }
    }

    // A word typed on the Russian layout we selected for this line, by a person who has not
    // looked since: its full-stop key came as «ю» (or its comma key as «б»), which is the
    // person's sign where the word and the sign read likelier, as in a word we convert.
    if (typed == kRu && parts.suffix.isEmpty() && engine_.ownSelectInLine && engine_.lastOwnSelect &&
        engine_.observedSourceID() == engine_.lastOwnSelect->sourceID && charCount(parts.core) > 2) {
        const QString last = parts.core.right(1);
        const std::optional<QString> key = LayoutMaps::convert(last, kRu, kEn);
        const QString stop = parts.core.chopped(1);
        if (key && (*key == QLatin1String(".") || *key == QLatin1String(",")) &&
            shape_.signLikelierThanLetter(stop, parts.core, kEn)) {
            logLine(QStringLiteral("layout/gate: ") + priv(word) + QStringLiteral(" (раскладка наша, строка не смотрена) — «") +
                    *key + QStringLiteral("» читаю знаком: вероятнее, чем «") + last + QStringLiteral("»"));
            if (applyCorrection(word, parts.prefix + stop + *key, boundary, kRu, rights.movesSystemLayout(), start))
                return true;
        }
    }

    if (!parts.core.isEmpty()) {
        if (engine_.isProtectedWord(lowerCore)) {
            bookkeeping();
            logTrace([&] {
                return QStringLiteral("layout: [") + word + QStringLiteral("] ядро [") + parts.core +
                       QStringLiteral("] известное -> keep");
            });
            return false;
        }
        if (typed == kRu && isRussianDottedOrHyphenated(parts.core)) {
            bookkeeping();
            logTrace([&] { return QStringLiteral("layout: [") + word + QStringLiteral("] сокращение/дефис в ru -> keep"); });
            return false;
        }
        // A word of its own layout is never flipped into a known word of another: "тд" in
        // "и тд" is not the command "nl".
        if (rights.allowsDictionaryFlip(int(wordCharCount(parts.core))) && !isOwnLayoutWord(parts.core, typed)) {
            for (const QString& other : LayoutMaps::layoutOrder()) {
                if (other == typed) continue;
                const std::optional<QString> flipped = LayoutMaps::convert(parts.core, typed, other);
                if (!flipped || !isWorthFlippingInto(flipped->toLower())) continue;
                logLine(QStringLiteral("layout: ") + priv(word) + QStringLiteral(" ядро -> известное ") + priv(*flipped) +
                        QStringLiteral(" -> convert"));
                engine_.noteBrandSeen(*flipped);
                const QString replacement = shape_.resolveEdgePunct(parts.prefix, parts.core, parts.suffix, *flipped,
                                                                    typed, other, rules.ruleTrailSignToEn);
                return applyWithTextBefore(word, replacement, boundary, typed, other, true, rights.movesSystemLayout(),
                                           start);
            }
        }
    }

    const WordParts pure = shape_.splitAffixes(word, WordClasses::punctPure(), std::nullopt, rules.ruleLeadingSignLetter);
    if (pure.core.isEmpty()) return false;
    const WordParts slash = LayoutWordShape::peelSlashAffixes(pure.core);
    // Named variables, not a structured binding: the lambdas below capture them, which
    // clang before 16 refuses for bindings.
    const std::pair<QString, QString> peeled = shape_.peelDigitTail(slash.core, typed);
    const QString& core = peeled.first;
    const QString& digitTail = peeled.second;
    const QString fullPrefix = pure.prefix + slash.prefix;
    const QString fullSuffix = digitTail + slash.suffix + pure.suffix;

    if (const auto scheme = LayoutWordShape::urlSchemeFlip(core, typed)) {
        return applyCorrection(word, fullPrefix + scheme->first + fullSuffix, boundary, scheme->second,
                               rights.movesSystemLayout(), start);
    }
    if ((!rules.ruleDigitVetoDirectional || typed == kEn) && holdsNumberSlashOrAmpersand(core)) {
        engine_.veto(QStringLiteral("цифра-или-код"));
        return false;
    }
    const std::optional<WordAnalysis> analysis = analyze(core, typed);
    if (!analysis) {
        engine_.veto(QStringLiteral("модель-молчит"));
        return false;
    }
    const QString& best = analysis->best;
    const QString& converted = analysis->converted;
    const double margin = analysis->margin;
    const bool bestIsRecent = engine_.recentLang && *engine_.recentLang == best;
    const bool twin = checks_.twinFrequencyWins(core, typed, BestReading{best, converted, margin});
    const QStringList coreChars = wordChars(core);
    const QString lowerAnalysed = core.toLower();

    // The candidate conversion: its layout and text. Without one the word stays.
    std::optional<std::pair<QString, QString>> candidate;
    // A short word taken into the language of the word we converted before it.
    bool shortAfterOwn = false;
    auto askFlippedReading = [&] {
        if (auto flipped = shape_.flippedReadingIsWord(core, typed, rules.ruleFlippedIsWord)) {
            logLine(QStringLiteral("layout/gate: ") + priv(core) + QStringLiteral("->") + priv(flipped->second) +
                    QStringLiteral(" leading sign is a ") + flipped->first +
                    QStringLiteral(" letter, flipped reading is a ") + flipped->first + QStringLiteral(" word -> flip (R34)"));
            candidate = flipped;
        }
    };

    if (coreChars.size() == 1) {
        const QString c = lowerAnalysed;
        if (!isLetterChar(c)) {
            engine_.veto(QStringLiteral("одиночный.знак"));
            askFlippedReading();
        } else if (WordClasses::soloWords().value(typed).contains(c.front())) {
            engine_.veto(QStringLiteral("одиночная.своё-слово"));
            askFlippedReading();
        } else if (!pure.prefix.isEmpty() || !pure.suffix.isEmpty()) {
            engine_.veto(QStringLiteral("одиночная.в-скобках"));
            askFlippedReading();
        } else {
            for (const QString& other : LayoutMaps::layoutOrder()) {
                if (other == typed) continue;
                const std::optional<QString> reading = LayoutMaps::convert(core, typed, other);
                if (reading && !reading->isEmpty() &&
                    WordClasses::soloWords().value(other).contains(reading->toLower().front())) {
                    candidate = std::pair{other, *reading};
                    break;
                }
            }
            if (!candidate) askFlippedReading();
        }
    } else if (best == typed) {
        // Too short for the model to tell, right after a word we converted: a short word of
        // that word's language goes with it, unless it is one of the short words its own
        // language uses too ("vs"). Into Russian only a common word: Hunspell's English knows
        // many abbreviations ("ult").
        const bool ownShortWord = typed == kRu
                                      ? checks_.isRealShortWordCurated(lowerAnalysed, typed, true) == std::optional<bool>(true)
                                      : WordChecks::twinWordsOf(typed).contains(lowerAnalysed);
        if (convertedBefore && *convertedBefore != typed && coreChars.size() <= rules.shortGateMaxLen &&
            std::all_of(coreChars.cbegin(), coreChars.cend(), isLetterChar) && !ownShortWord) {
            const std::optional<QString> reading = LayoutMaps::convert(core, typed, *convertedBefore);
            const QString lowerReading = reading ? reading->toLower() : QString();
            const bool common = *convertedBefore != kRu ||
                                lex_.corpusFreq.value(lowerReading, 0) >= LayoutSwitcherRules::twinFrequencyFloor;
            if (reading && common &&
                checks_.isRealShortWordCurated(lowerReading, *convertedBefore, true) == std::optional<bool>(true)) {
                logLine(QStringLiteral("layout: ") + priv(word) + QStringLiteral(" короткое после нашей правки -> ") +
                        priv(*reading));
                candidate = std::pair{*convertedBefore, *reading};
                shortAfterOwn = true;
            }
        }
        if (!candidate) askFlippedReading();
    } else {
        // The core without letter-key punctuation at its end.
        QStringList remaining = coreChars;
        int dropped = 0;
        while (!remaining.isEmpty() && remaining.back().size() == 1 &&
               WordClasses::punctLetterTrail().contains(remaining.back().front())) {
            remaining.removeLast();
            ++dropped;
        }
        // The word checks are asked about the word without the signs after it: the spell checker
        // rejects "руку," where it knows "руку".
        const QString checkedCore = remaining.join(QString()).toLower();
        bool stopped = false;
        if (remaining.size() == 1 && dropped > 0) {
            engine_.veto(QStringLiteral("буква+хвостовой-знак"));
            stopped = true;
        }
        bool passed = false;
        const bool noContext = !engine_.recentLang;
        const bool disagreeing = engine_.recentLang && *engine_.recentLang != best;
        const double threshold = noContext ? engine_.tNormal() : bestIsRecent ? engine_.tContext() : engine_.tDisagree();
        if (!stopped) {
            if (twin) {
                if (margin < threshold)
                    logLine(QStringLiteral("layout: ") + priv(word) + QStringLiteral(" двойник, ") + priv(converted) +
                            QStringLiteral(" частотнее набранного -> convert (R17)"));
                passed = true;
            } else if (margin >= threshold) {
                passed = true;
            } else if (rules.ruleTargetWordRescue && coreChars.size() >= LayoutRules::targetWordRescueMinLen &&
                       std::all_of(coreChars.cbegin(), coreChars.cend(), isLetterChar) &&
                       !isWordOf(lowerAnalysed, typed, false) && isWordOf(converted.toLower(), best, false)) {
                logLine(QStringLiteral("layout: ") + priv(word) + QStringLiteral(" порог ") + shortest(margin) +
                        QStringLiteral(" < ") + shortest(threshold) + QStringLiteral(", но ") + priv(converted) +
                        QStringLiteral(" - слово ") + best + QStringLiteral(" -> convert (R15)"));
                passed = true;
            } else if (shape_.capsAbbreviationSide(core, typed, converted, best) == best) {
                logLine(QStringLiteral("layout: ") + priv(word) + QStringLiteral(" порог ") + shortest(margin) +
                        QStringLiteral(" < ") + shortest(threshold) +
                        QStringLiteral(", но это короткая аббревиатура заглавными -> convert (R39)"));
                passed = true;
            } else {
                engine_.veto(QStringLiteral("порог"));
                bool innerSign = false;
                for (const QString& ch : remaining)
                    if (ch.size() == 1 && WordClasses::punctLetterTrail().contains(ch.front())) innerSign = true;
                const QString convertedLetters = lettersOf(converted.toLower());
                if (innerSign && !convertedLetters.isEmpty() && isWordOf(convertedLetters, best, false)) {
                    logLine(QStringLiteral("layout/gate: ") + priv(core) + QStringLiteral("→") + priv(converted) +
                            QStringLiteral(" букво-пункт + реальное слово → flip"));
                    candidate = std::pair{best, converted};
                } else {
                    askFlippedReading();
                }
            }
        }
        if (passed) {
            bool blocked = false;
            if (shape_.capsAbbreviationSide(core, typed, converted, best) == typed) {
                engine_.veto(QStringLiteral("заглавная-аббревиатура"));
                blocked = true;
            }
            if (!blocked && (disagreeing || noContext)) {
                std::optional<bool> dict;
                if (shape_.innerMarkBlocksDict(core, typed, rules.ruleInnerMark, rules.ruleLeadingSignLetter)) dict = false;
                else dict = checks_.isRealShortWordCurated(checkedCore.isEmpty() ? lowerAnalysed : checkedCore, typed, true);
                std::optional<double> typedScore;
                const auto model = engine_.models.find(LayoutMaps::languageOf(typed));
                if (model != engine_.models.end()) typedScore = model->second.score(lowerAnalysed);
                const bool protect = dict ? *dict : (typedScore && *typedScore >= engine_.absFloorDisagree());
                logLine(QStringLiteral("layout/gate: ") + priv(core) + QStringLiteral(" cur=") + typed +
                        QStringLiteral(" dict=") +
                        (dict ? (*dict ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("-")) +
                        QStringLiteral(" curScore=") + (typedScore ? twoPlaces(*typedScore) : QStringLiteral("-")) +
                        QStringLiteral(" m=") + twoPlaces(margin) + QStringLiteral(" → ") +
                        (protect ? QStringLiteral("PROTECT") : QStringLiteral("flip")));
                if (protect && !twin) {
                    engine_.veto(QStringLiteral("словарь-защитил-исходное"));
                    blocked = true;
                }
            }
            if (!blocked && !bestIsRecent &&
                WordChecks::twinWordsOf(typed).contains(checkedCore)) {
                engine_.veto(QStringLiteral("близнец"));
                blocked = true;
            }
            if (!blocked) candidate = std::pair{best, converted};
        }
    }

    auto keep = [&]() -> bool {
        if (const auto pair = shortPairOpeningLine(word, boundary, typed, start)) return *pair;
        if (best == typed) engine_.recentLang = typed;
        logDecision(word, typed, best, margin, start, QStringLiteral("keep"));
        // Spelling fixes are switched off in this system (isSpellEnabled), so a kept word is
        // not offered to the spelling fixer: it would answer "no fix" without looking.
        engine_.setPrevWord(lowerAnalysed);
        // The word stays; the sign before it may not.
        if (typed == kRu) {
            if (const auto before = signBefore(engine_.tailBeforeWord, word))
                return applyCorrection(before->first + word, before->second + word, boundary, kRu, false, start);
        }
        return false;
    };
    if (!candidate) return keep();

    // Named references, not a structured binding, for the lambdas below (see above).
    const QString& target = candidate->first;
    const QString& text = candidate->second;
    bool punctKey = false;
    if (rules.rulePunctKeyLetter) {
        for (const QString& ch : coreChars)
            if (LayoutKeyTruth::letterOfOtherLayout(ch, typed, target)) punctKey = true;
    }
    const QString tl = lettersOf(lowerAnalysed);
    const QString cl = lettersOf(text.toLower());
    bool targetIsWord = false;
    if (shortAfterOwn) {
        targetIsWord = true;  // a word of the target, found so above
    } else if (wordCharCount(tl) == 1 && wordCharCount(cl) == 1) {
        targetIsWord = !checks_.isOneLetterWord(tl, typed) && checks_.isOneLetterWord(cl, target);
    } else if (!tl.isEmpty() && !cl.isEmpty()) {
        const bool typedIsShortWord =
            !punctKey && checks_.isRealShortWordCurated(tl, typed, true) == std::optional<bool>(true);
        if (!typedIsShortWord && isWordOf(cl, target, true)) {
            targetIsWord = true;
            if (checks_.knowsOnlyAsCaseVariant(cl, target)) engine_.noteBrandSeen(cl);
        }
    }
    const bool strong = targetIsWord && coreChars.size() > 1;
    const bool capsSide = shape_.capsAbbreviationSide(core, typed, converted, best) == best;

    auto decided = [&](const QString& label) { logDecision(word, typed, target, margin, start, label); };
    if (!targetIsWord && coreChars.size() <= rules.shortGateMaxLen && !twin && !capsSide) {
        decided(QStringLiteral("keep·коротко"));
        engine_.veto(QStringLiteral("keep·коротко"));
        return keep();
    }
    if (rules.ruleUnknownBothSides && coreChars.size() >= 4 && engine_.recentLang == typed && !tl.isEmpty() &&
        !cl.isEmpty() && !isWordOf(tl, typed, false) && !isWordOf(cl, target, false)) {
        decided(QStringLiteral("keep·обе-стороны-не-слова"));
        engine_.veto(QStringLiteral("keep·обе-стороны-не-слова"));
        return keep();
    }
    if ((rights.allowsUnconfidentFlip() && !onEnter) || strong) {
        decided(strong ? QStringLiteral("convert") : QStringLiteral("convert·text"));
        // The Russian full stop's key types a slash on the English layout: one closing a word
        // converted into Russian is that full stop («pyf./» is «знаю.»), not a path's slash.
        QString suffix = fullSuffix;
        if (typed == kEn && target == kRu && slash.prefix.isEmpty() && slash.suffix == QStringLiteral("/") &&
            digitTail.isEmpty() && pure.suffix.isEmpty())
            suffix = LayoutMaps::convert(slash.suffix, kEn, kRu).value_or(suffix);
        const QString replacement =
            shape_.resolveEdgePunct(fullPrefix, core, suffix, text, typed, target, rules.ruleTrailSignToEn);
        return applyWithTextBefore(word, replacement, boundary, typed, target, strong, strong, start);
    }
    const QString label = onEnter ? QStringLiteral("keep·enter") : QStringLiteral("keep·правка");
    decided(label);
    engine_.veto(label);
    return keep();
}

}  // namespace murmelo

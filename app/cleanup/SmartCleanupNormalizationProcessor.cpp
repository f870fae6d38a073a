#include "cleanup/SmartCleanupProcessors.h"

#include "cleanup/SmartCleanupRegex.h"

#include <QTextBoundaryFinder>
#include <optional>
#include <unicode/uchar.h>

namespace murmelo {
namespace {

UChar32 scalarOf(const QString& character) {
    if (character.size() > 1 && character[0].isHighSurrogate() && character[1].isLowSurrogate()) {
        return UChar32(QChar::surrogateToUcs4(character[0], character[1]));
    }
    return character.isEmpty() ? 0 : UChar32(character[0].unicode());
}

// The first letter of the text, a whole user-perceived character: where it starts and its
// length; none when the text has no letter. The text is not split into a list of characters
// for it: on a long dictation that list cost more than all the rest of the clean-up.
struct LetterSpan {
    qsizetype start = 0;
    qsizetype length = 0;
};
std::optional<LetterSpan> firstLetter(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        if (end > start && u_isUAlphabetic(scalarOf(text.mid(start, end - start)))) return LetterSpan{start, end - start};
        start = end;
    }
    return std::nullopt;
}

// The result starts with a capital when the dictation did, but never gains one the
// dictation did not have.
QString restoreFirstCapital(const QString& result, const QString& original) {
    if (result == original) return result;
    const std::optional<LetterSpan> o = firstLetter(original);
    if (!o || !u_isUUppercase(scalarOf(original.mid(o->start, o->length)))) return result;
    const std::optional<LetterSpan> r = firstLetter(result);
    if (!r || !u_isULowercase(scalarOf(result.mid(r->start, r->length)))) return result;
    return result.left(r->start) + result.mid(r->start, r->length).toUpper() + result.mid(r->start + r->length);
}

}  // namespace

SmartCleanupProcessorResult SmartCleanupNormalizationProcessor::process(const QString& text, const SmartCleanupContext& context) const {
    static const struct {
        const char16_t* pattern;
        const char16_t* templ;
    } steps[] = {
        {uR"([ \t]+)", u" "},
        {uR"([ \t]+([,.;:!?]))", u"$1"},
        {uR"([ \t]*\n[ \t]*)", u"\n"},
        {uR"(\n{3,})", u"\n\n"},
        {uR"((?:,\s*){2,})", u", "},
    };
    QString current = text;
    for (const auto& step : steps) {
        current = SmartCleanupRegex::replace(SmartCleanupRegex::compile(QString::fromUtf16(step.pattern), 0), current,
                                             QString::fromUtf16(step.templ));
    }
    current = current.trimmed();
    current = restoreFirstCapital(current, context.original);
    if (current == text) return SmartCleanupProcessorResult::unchanged(text);
    return {current, {{SmartCleanupStage::normalization, {QStringLiteral("common.normalization")}, std::nullopt}}};
}

}  // namespace murmelo

#include "base/Regex.h"

#include <gtest/gtest.h>

#include <memory>
#include <unicode/regex.h>
#include <unicode/uniset.h>

using namespace murmelo;

namespace {

// ICU's own answer for the case-insensitive pattern as written.
class IcuReference {
public:
    explicit IcuReference(const QString& pattern) {
        UParseError parseError{};
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString source(reinterpret_cast<const char16_t*>(pattern.utf16()), int32_t(pattern.size()));
        compiled_.reset(icu::RegexPattern::compile(source, UREGEX_CASE_INSENSITIVE, parseError, status));
        if (U_FAILURE(status)) compiled_.reset();
    }
    bool finds(const QString& text) const {
        if (!compiled_) return false;
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString input(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
        std::unique_ptr<icu::RegexMatcher> matcher(compiled_->matcher(input, status));
        return U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status);
    }

private:
    std::unique_ptr<icu::RegexPattern> compiled_;
};

QString codePoint(UChar32 c) {
    const char32_t scalar = char32_t(c);
    return QString::fromUcs4(&scalar, 1);
}

}  // namespace

// The word-edge classes are compiled without case folding, written closed over case: each
// must match exactly what ICU's folding would, at every edge of its ranges and at every
// character folding adds (U+0345 folds to ι).
TEST(RegexTest, CaseInsensitiveWordClassesMatchWhatFoldingMatches) {
    for (const char16_t* spelling :
         {uR"([\p{L}\p{N}])", uR"([\p{L}\p{N}_])", uR"([\p{L}\p{N}/@._-])", uR"([\p{L}\p{N}._'’\-])", uR"(\p{L})"}) {
        const QString pattern = QString::fromUtf16(spelling);
        const Regex regex = Regex::compile(pattern, Regex::CaseInsensitive);
        ASSERT_TRUE(regex.isValid()) << pattern.toStdString();
        const IcuReference reference(pattern);

        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet written(icu::UnicodeString(spelling), status);
        ASSERT_TRUE(U_SUCCESS(status)) << pattern.toStdString();
        icu::UnicodeSet folded(written);
        folded.closeOver(USET_CASE_INSENSITIVE);
        folded.removeAllStrings();
        icu::UnicodeSet probes(folded);
        probes.removeAll(written);
        EXPECT_TRUE(probes.contains(0x0345)) << pattern.toStdString();
        for (int32_t r = 0; r < folded.getRangeCount(); ++r) {
            for (const UChar32 c : {folded.getRangeStart(r) - 1, folded.getRangeStart(r), folded.getRangeEnd(r),
                                    folded.getRangeEnd(r) + 1})
                if (c >= 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) probes.add(c);
        }
        for (int32_t r = 0; r < probes.getRangeCount(); ++r) {
            for (UChar32 c = probes.getRangeStart(r); c <= probes.getRangeEnd(r); ++c) {
                const QString text = codePoint(c);
                EXPECT_EQ(regex.contains(text), reference.finds(text))
                    << pattern.toStdString() << " U+" << std::hex << c;
            }
        }
    }
}

// Whole patterns around those classes: where a class stands inside another class, after
// an escaped bracket, or under inline flags, the compiled expression still finds what ICU
// finds for the pattern as written.
TEST(RegexTest, CaseInsensitivePatternsFindWhatIcuFinds) {
    struct Case {
        const char* name;
        const char16_t* pattern;
        const char16_t* text;
    };
    const Case cases[] = {
        {"word edge before iota subscript", uR"(a(?![\p{L}\p{N}]))", u"a\u0345"},
        {"word edge before capital iota", uR"(a(?![\p{L}\p{N}]))", u"a\u0399"},
        {"word edge before a full stop", uR"(a(?![\p{L}\p{N}]))", u"a."},
        {"look-behind with underscore", uR"((?<![\p{L}\p{N}_])пункт)", u"_пункт"},
        {"look-behind at a word start", uR"((?<![\p{L}\p{N}_])пункт)", u"Пункт 1"},
        {"filler edge after a slash", uR"((?<![\p{L}\p{N}/@._-])эм)", u"/эм"},
        {"token with a typographic apostrophe", uR"(^[\p{L}\p{N}][\p{L}\p{N}._'’\-]*$)", u"Д’Артаньян"},
        {"bare letter class", uR"(1(?=\p{L}))", u"1\u0345"},
        {"folding switched off inline", uR"((?-i)a(?![\p{L}\p{N}]))", u"a\u0345"},
        {"folding switched on inline", uR"((?i)a(?![\p{L}\p{N}]))", u"a\u0345"},
        {"class inside a class", uR"([[\p{L}\p{N}]&&[a-z]]\d)", u"B1"},
        {"bracket first in a class", uR"(x[]\p{L}\p{N}])", u"x("},
        {"escaped bracket before letters", uR"(\[\p{L}\p{N}])", u"[a1]"},
        {"quoted text", uR"(\Q[\p{L}\p{N}]\E)", u"[\\p{L}\\p{N}]"},
    };
    for (const Case& c : cases) {
        const QString pattern = QString::fromUtf16(c.pattern);
        const QString text = QString::fromUtf16(c.text);
        const Regex regex = Regex::compile(pattern, Regex::CaseInsensitive);
        EXPECT_TRUE(regex.isValid()) << c.name;
        EXPECT_EQ(regex.contains(text), IcuReference(pattern).finds(text)) << c.name;
        EXPECT_EQ(regex.pattern(), pattern) << c.name;
    }
}

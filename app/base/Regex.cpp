#include "base/Regex.h"

#include "base/Log.h"

#include <QHash>

#include <algorithm>
#include <iterator>

#include <mutex>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

namespace murmelo {

struct Regex::Impl {
    QString pattern;
    std::uint32_t options = 0;
    std::unique_ptr<icu::RegexPattern> compiled;  // null when the pattern did not compile
};

namespace {

// A read-only ICU view of the QString's UTF-16 buffer: no copy, and ICU's offsets are
// the QString's offsets.
icu::UnicodeString view(const QString& text) {
    return icu::UnicodeString(false, reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

QString toQString(const icu::UnicodeString& s) {
    return QString(reinterpret_cast<const QChar*>(s.getBuffer()), s.length());
}

std::uint32_t icuFlags(std::uint32_t options) {
    std::uint32_t flags = 0;
    if (options & Regex::CaseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    return flags;
}

// Compiling a class case-insensitively closes it over case, which for all the letters costs
// about a millisecond each time; the clean-up rules alone hold some eighty such classes, all
// compiled on the main thread before the event tap comes up. Letters and digits are closed
// over case already but for U+0345 (the iota subscript folds to ι), and the other members
// here have no case, so each class is written closed and compiled without folding: the same
// characters match.
struct ClosedClass {
    QStringView written;
    QStringView closed;
};
constexpr ClosedClass kClosedClasses[] = {
    {uR"([\p{L}\p{N}])", uR"((?-i:[\p{L}\p{N}\u0345]))"},
    {uR"([\p{L}\p{N}_])", uR"((?-i:[\p{L}\p{N}\u0345_]))"},
    {uR"([\p{L}\p{N}/@._-])", uR"((?-i:[\p{L}\p{N}\u0345/@._-]))"},
    {uR"([\p{L}\p{N}._'’\-])", uR"((?-i:[\p{L}\p{N}\u0345._'’\-]))"},
    {uR"(\p{L})", uR"((?-i:[\p{L}\u0345]))"},
};

// The case-insensitive pattern with the classes above written closed where they stand on
// their own (not inside another class). A pattern with inline flags or quoting is left as
// written: folding may be off where a class stands, or the class may be literal text.
QString withClosedClasses(const QString& pattern) {
    for (const QStringView flagged : {u"(?i", u"(?-", u"(?m", u"(?s", u"(?w", u"(?x", u"\\Q"})
        if (pattern.contains(flagged)) return pattern;
    QString out;
    out.reserve(pattern.size() + 32);
    int depth = 0;  // how many classes the scan stands in
    const QStringView rest(pattern);
    for (qsizetype i = 0; i < pattern.size();) {
        if (depth == 0) {
            const auto closed = std::find_if(std::begin(kClosedClasses), std::end(kClosedClasses),
                                             [&](const ClosedClass& c) { return rest.mid(i).startsWith(c.written); });
            if (closed != std::end(kClosedClasses)) {
                out += closed->closed;
                i += closed->written.size();
                continue;
            }
        }
        const QChar c = pattern[i];
        if (c == u'\\') {
            out += rest.mid(i, 2);
            i += 2;
            continue;
        }
        out += c;
        ++i;
        if (c == u'[') {
            ++depth;
            // A "]" first in a class (after "[" or "[^") is a member, not the end.
            if (i < pattern.size() && pattern[i] == u'^') out += pattern[i++];
            if (i < pattern.size() && pattern[i] == u']') out += pattern[i++];
        } else if (c == u']' && depth > 0) {
            --depth;
        }
    }
    return out;
}

std::shared_ptr<const Regex::Impl> build(const QString& pattern, std::uint32_t options) {
    auto impl = std::make_shared<Regex::Impl>();
    impl->pattern = pattern;
    impl->options = options;
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    auto compiled = [&](const QString& text) {
        parseError = {};
        status = U_ZERO_ERROR;
        // The pattern is copied: compiled expressions outlive the caller's string.
        const icu::UnicodeString source(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
        return icu::RegexPattern::compile(source, icuFlags(options), parseError, status);
    };
    const QString written = options & Regex::CaseInsensitive ? withClosedClasses(pattern) : pattern;
    impl->compiled.reset(compiled(written));
    // A broken pattern is reported as the caller wrote it.
    if (U_FAILURE(status) && written != pattern) impl->compiled.reset(compiled(pattern));
    if (U_FAILURE(status)) {
        impl->compiled.reset();
        logLine(QStringLiteral("regex: выражение не собрано (%1, смещение %2), правило пропускается: %3")
                    .arg(QString::fromLatin1(u_errorName(status)))
                    .arg(parseError.offset)
                    .arg(pattern));
    }
    return impl;
}

std::mutex g_cacheMutex;

QHash<QString, std::shared_ptr<const Regex::Impl>>& cache() {
    static QHash<QString, std::shared_ptr<const Regex::Impl>> entries;
    return entries;
}

Regex::Match matchOf(icu::RegexMatcher& m) {
    Regex::Match match;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t count = m.groupCount();
    match.groups.reserve(count + 1);
    for (int32_t g = 0; g <= count; ++g) {
        const int32_t s = m.start(g, status);
        const int32_t e = m.end(g, status);
        if (U_FAILURE(status) || s < 0) {
            match.groups.append(Regex::Match::Range{});
            status = U_ZERO_ERROR;
        } else {
            match.groups.append(Regex::Match::Range{s, e - s});
        }
    }
    return match;
}

}  // namespace

QString Regex::Match::captured(const QString& text, int group) const {
    const Range r = groups.value(group);
    return r.found() ? text.mid(r.start, r.length) : QString();
}

Regex Regex::compile(const QString& pattern, std::uint32_t options) {
    const QString key = QString::number(options) + QLatin1Char(':') + pattern;
    {
        std::lock_guard lock(g_cacheMutex);
        if (auto it = cache().constFind(key); it != cache().constEnd()) return Regex(it.value());
    }
    // Built outside the lock; when two threads race, the first stored entry wins.
    auto built = build(pattern, options);
    std::lock_guard lock(g_cacheMutex);
    auto it = cache().constFind(key);
    if (it == cache().constEnd()) it = cache().insert(key, built);
    return Regex(it.value());
}

bool Regex::isValid() const { return impl_ && impl_->compiled; }
QString Regex::pattern() const { return impl_ ? impl_->pattern : QString(); }
std::uint32_t Regex::options() const { return impl_ ? impl_->options : 0; }

QList<Regex::Match> Regex::matches(const QString& text) const {
    QList<Match> out;
    if (!isValid()) return out;
    const icu::UnicodeString input = view(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(impl_->compiled->matcher(input, status));
    if (U_FAILURE(status)) return out;
    while (m->find(status) && U_SUCCESS(status)) out.append(matchOf(*m));
    return out;
}

std::optional<Regex::Match> Regex::firstMatch(const QString& text, qsizetype from) const {
    if (!isValid() || from < 0 || from > text.size()) return std::nullopt;
    const icu::UnicodeString input = view(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(impl_->compiled->matcher(input, status));
    if (U_FAILURE(status)) return std::nullopt;
    if (!m->find(int64_t(from), status) || U_FAILURE(status)) return std::nullopt;
    return matchOf(*m);
}

QString Regex::replace(const QString& text, const QString& templ) const {
    if (!isValid()) return text;
    const icu::UnicodeString input = view(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(impl_->compiled->matcher(input, status));
    if (U_FAILURE(status)) return text;
    const icu::UnicodeString result = m->replaceAll(view(templ), status);
    return U_FAILURE(status) ? text : toQString(result);
}

QString Regex::escapedPattern(const QString& literal) {
    static const QString meta = QStringLiteral("\\^$.|?*+()[]{}");
    QString out;
    out.reserve(literal.size() * 2);
    for (const QChar c : literal) {
        if (meta.contains(c)) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

}  // namespace murmelo

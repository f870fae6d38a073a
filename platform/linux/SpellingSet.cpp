#include "SpellingSet.h"

#include "wordforms/Fst.h"

#include <QFile>

#include <optional>

namespace murmelo {

namespace {

// Hunspell refuses a word of this many UTF-8 bytes or more outright.
constexpr qsizetype kLongestWordBytes = 300;
// More break points than this and Hunspell gives up.
constexpr int kMostBreaks = 10;
const char kUpperOnly = '\x01';

enum class Caps { None, Initial, All, Mixed, MixedInitial };

// Hunspell changes case one UTF-16 unit at a time, without the special cases of whole-text
// mapping (the dotted capital I stays one character).
QString lower(QString s) {
    for (QChar& c : s) c = c.toLower();
    return s;
}
QString initialUpper(QString s) {
    if (!s.isEmpty()) s[0] = s[0].toUpper();
    return s;
}

Caps capsOf(const QString& w) {
    qsizetype caps = 0, neutral = 0;
    for (QChar c : w) {
        const QChar low = c.toLower();
        if (c != low) ++caps;
        if (c.toUpper() == low) ++neutral;
    }
    if (caps == 0) return Caps::None;
    const bool first = w[0] != w[0].toLower();
    if (caps == 1 && first) return Caps::Initial;
    if (caps + neutral == w.size()) return Caps::All;
    return caps > 1 && first ? Caps::MixedInitial : Caps::Mixed;
}

// Digits with single dots, commas or hyphens between them.
bool isNumber(const QString& w) {
    bool digitLast = false;
    for (qsizetype i = 0; i < w.size(); ++i) {
        const QChar c = w[i];
        if (c >= u'0' && c <= u'9') {
            digitLast = true;
        } else if (c == u',' || c == u'.' || c == u'-') {
            if (!digitLast || i == 0) return false;
            digitLast = false;
        } else {
            return false;
        }
    }
    return digitLast;
}

// The English dictionary's compound rules: any digits, then 1 and a digit with "th"
// ("11th", "112th"), or a digit other than 1 and the ordinal of the last digit ("21st",
// "100th"). The one-digit ordinals are words of the dictionary.
bool isCompoundOrdinal(const QString& w) {
    const qsizetype n = w.size();
    if (n < 4) return false;
    for (qsizetype i = 0; i < n - 2; ++i) {
        if (w[i] < u'0' || w[i] > u'9') return false;
    }
    const QStringView end = QStringView(w).right(2);
    const QChar tens = w[n - 4], last = w[n - 3];
    if (tens == u'1') return end == u"th";
    if (last == u'1') return end == u"st";
    if (last == u'2') return end == u"nd";
    if (last == u'3') return end == u"rd";
    return end == u"th";
}

}  // namespace

struct SpellingSet::Impl {
    fst::FstFile file;
    bool ordinals;
};

SpellingSet::SpellingSet(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SpellingSet::~SpellingSet() = default;

std::unique_ptr<SpellingSet> SpellingSet::open(const QString& path, bool ordinals) {
    auto file = fst::openFile(QFile::encodeName(path).constData());
    if (!file || file->fst.isMap()) return nullptr;
    auto impl = std::make_unique<Impl>(Impl{std::move(*file), ordinals});
    return std::unique_ptr<SpellingSet>(new SpellingSet(std::move(impl)));
}

quint64 SpellingSet::size() const { return impl_->file.fst.len(); }

bool SpellingSet::known(const QString& word, bool upperOnly) const {
    if (word.isEmpty()) return false;
    QByteArray key = word.toUtf8();
    const fst::Fst& set = impl_->file.fst;
    if (set.contains(std::string_view(key.constData(), size_t(key.size())))) return true;
    if (upperOnly) {
        key.prepend(kUpperOnly);
        if (set.contains(std::string_view(key.constData(), size_t(key.size())))) return true;
    }
    return impl_->ordinals && isCompoundOrdinal(word);
}

bool SpellingSet::accepts(const QString& word) const {
    // Most questions are a word of lower-case letters (under 100 of them, so under Hunspell's
    // length limit): no full stop, digit, hyphen or capital, so its steps come down to one
    // lookup.
    bool plain = !word.isEmpty() && word.size() < 100;
    for (qsizetype i = 0; plain && i < word.size(); ++i) plain = word[i].isLetter() && word[i] == word[i].toLower();
    if (plain) return known(word, true);
    QStringList asked;
    return spell(word, asked);
}

// A word that is being asked about further up is refused, as Hunspell does against loops.
bool SpellingSet::spell(const QString& word, QStringList& asked) const {
    if (asked.contains(word)) return false;
    asked.append(word);
    const bool ok = spellOnce(word, asked);
    asked.removeLast();
    return ok;
}

bool SpellingSet::spellOnce(const QString& word, QStringList& asked) const {
    if (word.toUtf8().size() >= kLongestWordBytes) return false;
    QString w = word;
    w.replace(QChar(0x2019), QLatin1Char('\''));
    // Leading spaces go; trailing full stops go but may belong to an abbreviation.
    qsizetype start = 0, end = w.size();
    while (start < end && w[start] == u' ') ++start;
    int dots = 0;
    while (end > start && w[end - 1] == u'.') --end, ++dots;
    if (end == start) return true;
    QString scw = w.mid(start, end - start);
    const Caps caps = capsOf(scw);
    if (isNumber(scw)) return true;

    const QString dot = QStringLiteral(".");
    bool ok = false;
    switch (caps) {
    case Caps::Mixed:
    case Caps::MixedInitial:
    case Caps::None:
        ok = known(scw, true) || (dots && known(scw + dot, true));
        break;
    case Caps::All:
    case Caps::Initial: {
        if (caps == Caps::All) {
            ok = known(scw, true) || (dots && known(scw + dot, true));
            if (ok) break;
            // Capitals around an apostrophe: "O'NEIL" as "o'Neil", then "O'Neil".
            const qsizetype apostrophe = scw.indexOf(QLatin1Char('\''));
            if (apostrophe >= 0) {
                scw = lower(scw);
                if (apostrophe < scw.size() - 1) {
                    scw = scw.left(apostrophe + 1) + initialUpper(scw.mid(apostrophe + 1));
                    if ((ok = known(scw, true))) break;
                    scw = initialUpper(scw);
                    if ((ok = known(scw, true))) break;
                }
            }
            scw = initialUpper(lower(scw));
        }
        // An initial capital is the word itself (not a capitals-only twin) or its lower case.
        const bool twins = caps == Caps::All;
        if ((ok = known(scw, twins))) break;
        const QString small = lower(scw);
        scw = initialUpper(small);
        ok = known(small, true);
        if (dots && !ok) ok = known(small + dot, true) || known(scw + dot, twins);
        break;
    }
    }
    if (ok) return true;

    // Hunspell's default break patterns: a word that begins or ends with a hyphen is tried
    // without it; otherwise both sides of a break must be words, at the second hyphen (when
    // there are more) and then at the first. The other two patterns are also looked for as
    // written, as Hunspell does.
    static const QString patterns[] = {QStringLiteral("-"), QStringLiteral("^-"), QStringLiteral("-$")};
    qsizetype breaks = 0;
    for (const QString& p : patterns) breaks += scw.count(p);
    if (breaks >= kMostBreaks) return false;
    if (scw.size() >= 2) {
        if (scw.startsWith(u'-') && spell(scw.mid(1), asked)) return true;
        if (scw.endsWith(u'-') && spell(scw.left(scw.size() - 1), asked)) return true;
    }
    for (const bool second : {true, false}) {
        for (const QString& p : patterns) {
            qsizetype at = scw.indexOf(p);
            if (at <= 0 || at + p.size() >= scw.size()) continue;
            if (second) {
                const qsizetype next = scw.indexOf(p, at + 1);
                if (next > 0 && next + p.size() < scw.size()) at = next;
            }
            if (spell(scw.mid(at + p.size()), asked) && spell(scw.left(at), asked)) return true;
        }
    }
    return false;
}

}  // namespace murmelo

// The shipped spelling sets ("ru_RU.spell", "en_US.spell") against Debian's Hunspell
// dictionaries they were made from: every word the switcher may ask about in the phrase
// table and the held-out word lists, as typed, in its other layout, and in the letter cases,
// hyphenations, apostrophes and full stops the switcher's questions take, gets the same
// verdict from the set as from Hunspell.
#include "base/DevPaths.h"
#include "layout/LayoutMaps.h"
#include "layout/LayoutTestSupport.h"
#include "linux/HunspellSpellChecker.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace murmelo;

namespace {

QString modelsDir() { return murmeloSourceRoot() + QStringLiteral("/resources/layout-models"); }

QStringList fileWords(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    static const QRegularExpression split(QStringLiteral("[\\s\\t,;:!?«»\"()]+"));
    return QString::fromUtf8(f.readAll()).split(split, Qt::SkipEmptyParts);
}

// The spellings a word is asked in: as written, its cases, without and with its edge
// punctuation, the typographic apostrophe, trailing full stops, and its hyphen halves.
QSet<QString> variants(const QString& word) {
    QSet<QString> out;
    for (const QString& w : {word, word.toLower(), word.toUpper(), word.left(1).toUpper() + word.mid(1).toLower()}) {
        out << w << w + QStringLiteral(".") << QString(w).replace(QLatin1Char('\''), QChar(0x2019));
        out << QString(w).remove(QRegularExpression(QStringLiteral("^\\W+|\\W+$")));
        if (w.contains(QLatin1Char('-'))) out << w.section(QLatin1Char('-'), 0, 0) + QStringLiteral("-") << QStringLiteral("-") + w.section(QLatin1Char('-'), 1);
    }
    return out;
}

struct Checkers {
    HunspellSpellChecker hunspell{{QStringLiteral("/usr/share/hunspell")}, {}};
    HunspellSpellChecker sets{{QStringLiteral("/tmp/no-such-dictionary-folder")}, {modelsDir()}};
};

}  // namespace

// The other-layout spellings come from the simulated US and Russian keyboard, read afresh and
// forgotten after, so that no later test meets maps built here.
struct SpellingSets : test::SimulatedLayouts {};

TEST_F(SpellingSets, GiveHunspellsVerdictsOnThePhrasesAndHeldOutWords) {
    Checkers c;
    const QStringList system = c.hunspell.availableLanguages();
    if (!system.contains(QStringLiteral("ru_RU")) || !system.contains(QStringLiteral("en_US")))
        GTEST_SKIP() << "Debian's hunspell-ru and hunspell-en-us are not installed";
    ASSERT_TRUE(c.sets.availableLanguages().contains(QStringLiteral("ru_RU")));
    ASSERT_TRUE(c.sets.availableLanguages().contains(QStringLiteral("en_US")));

    QSet<QString> words;
    const QString root = murmeloSourceRoot();
    QStringList sources = fileWords(root + QStringLiteral("/app/layout/LayoutPhrases.tsv"));
    sources += fileWords(root + QStringLiteral("/tests/data/layout-heldout-ru.txt"));
    sources += fileWords(root + QStringLiteral("/tests/data/layout-heldout-en.txt"));
    for (const QString& w : std::as_const(sources)) {
        words += variants(w);
        for (const auto& [from, to] : {std::pair{"en", "ru"}, std::pair{"ru", "en"}}) {
            if (auto other = LayoutMaps::convert(w, QString::fromLatin1(from), QString::fromLatin1(to))) words += variants(*other);
        }
    }
    // The edges of Hunspell's own rules.
    for (const char* w : {"21st", "21ST", "11th", "1th", "112th", "101st", "3rd", "13rd", "...", "1,000", "1..2", "-1", "1-",
                          "don’t", "DON'T", "O'NEIL", "o'neil", "NASA's", "NASA'S", "Nasa", "IPHONE", "iPhone", "Iphone",
                          "кто-то", "КТО-ТО", "Кто-То", "-кто", "кто-", "а-б-в-г", "т.е.", "ПрИвЕт", "ещё", "ЕЩЁ", "Ёлка",
                          "well-known-well-known", "a-b-c-d-e-f-g-h-i-j-k", " cat", "cat ", "Москва-река", "санкт-петербург"})
        words << QString::fromUtf8(w);

    int compared = 0;
    QStringList differ;
    for (const QString& lang : {QStringLiteral("ru_RU"), QStringLiteral("en_US")}) {
        for (const QString& w : std::as_const(words)) {
            const bool old = c.hunspell.accepts(w, lang);
            ++compared;
            if (c.sets.accepts(w, lang) != old) differ << lang + QStringLiteral(" ") + w + (old ? QStringLiteral(" +") : QStringLiteral(" -"));
        }
    }
    EXPECT_TRUE(differ.isEmpty()) << differ.size() << " of " << compared << " differ (Hunspell's verdict after the word): "
                                  << differ.mid(0, 60).join(QStringLiteral(", ")).toStdString();
    EXPECT_GT(compared, 20000);
}

#include "linux/HunspellSpellChecker.h"

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "wordforms/Fst.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace murmelo {
namespace {

using test::writeFile;

class HunspellFixture : public ::testing::Test {
protected:
    HunspellFixture() {
        writeFile(dir.filePath(QStringLiteral("xx_TEST.aff")), "SET UTF-8\nTRY абвгдеёжзийклмнопрстуфхцчшщъыьэюяesianrtolcdugmphbyfvkwz\n");
        writeFile(dir.filePath(QStringLiteral("xx_TEST.dic")), "4\niPhone\ncat\nМосква\nкот\n");
        writeFile(dir.filePath(QStringLiteral("zz_ONLYAFF.aff")), "SET UTF-8\n");
    }
    QTemporaryDir dir;
    HunspellSpellChecker checker{{dir.path()}};
    const QString lang = QStringLiteral("xx_TEST");
};

TEST_F(HunspellFixture, LanguagesAreAffixFilesWithTheirDictionaries) {
    EXPECT_EQ(checker.availableLanguages(), QStringList{lang});
    EXPECT_FALSE(checker.accepts(QStringLiteral("cat"), QStringLiteral("zz_ONLYAFF")));
}

TEST_F(HunspellFixture, AcceptsAndCaseVariants) {
    const struct {
        const char* name;
        QString word;
        bool accepted;
        bool otherCase;
    } rows[] = {
        {"lower word", QStringLiteral("cat"), true, false},
        {"title case of a lower word", QStringLiteral("Cat"), true, false},
        {"mixed-case word in lower case", QStringLiteral("iphone"), false, true},
        {"mixed-case word as written", QStringLiteral("iPhone"), true, false},
        {"name in lower case", QStringLiteral("москва"), false, true},
        {"odd case of a lower word", QStringLiteral("cAT"), false, true},
        {"unknown", QStringLiteral("dog"), false, false},
        {"unknown capitals", QStringLiteral("DOG"), false, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(checker.accepts(r.word, lang), r.accepted) << r.name;
        EXPECT_EQ(checker.knowsInOtherCase(r.word, lang), r.otherCase) << r.name;
    }
    EXPECT_FALSE(checker.accepts(QStringLiteral("cat"), QStringLiteral("no_SUCH")));
}

// Answers are remembered per language and forgotten in bulk when too many are held: neither
// may change an answer.
TEST_F(HunspellFixture, RememberedAnswersStayTrueAcrossLanguagesAndOverflow) {
    const QString other = QStringLiteral("zz_ONLYAFF");
    auto check = [&](const char* when) {
        EXPECT_TRUE(checker.accepts(QStringLiteral("cat"), lang)) << when;
        EXPECT_FALSE(checker.accepts(QStringLiteral("cat"), other)) << when;
        EXPECT_FALSE(checker.accepts(QStringLiteral("dog"), lang)) << when;
        EXPECT_TRUE(checker.accepts(QStringLiteral("кот"), lang)) << when;
    };
    check("first asked");
    check("asked again");
    for (int i = 0; i < 10000; ++i) checker.accepts(QStringLiteral("w%1").arg(i), lang);
    check("after many other words");
}

TEST_F(HunspellFixture, GuessesComeBackAsText) {
    const QStringList g = checker.guesses(QStringLiteral("кт"), lang);
    EXPECT_TRUE(g.contains(QStringLiteral("кот"))) << g.join(',').toStdString();
    EXPECT_TRUE(checker.guesses(QStringLiteral("x"), QStringLiteral("no_SUCH")).isEmpty());
}

// A small dictionary with the features of Debian's English and Russian ones (affixes with
// their cross product, mixed case, capitals with affixes, an apostrophe, a full stop, the
// typographic apostrophe read as "'") and, beside it, its forms written out as a spelling
// set the way scripts/layout-data writes them. Each spelling of a table of words must get
// Hunspell's verdict from the set.
class SpellingSetFixture : public ::testing::Test {
protected:
    SpellingSetFixture() {
        writeFile(dicts.filePath(QStringLiteral("xx_TEST.aff")),
                  "SET UTF-8\nICONV 1\nICONV \u2019 '\nSFX S Y 1\nSFX S 0 s .\nPFX U Y 1\nPFX U 0 un .\n");
        writeFile(dicts.filePath(QStringLiteral("xx_TEST.dic")),
                  "9\ncat/SU\niPhone/S\nNASA/S\nМосква\nкот\ndon't\no'Neil\netc.\nwell/U\n");
        std::vector<std::string> keys{"cat", "cats", "uncat", "uncats", "iPhone", "iPhones", "NASA", "NASAs",
                                      "Москва", "кот", "don't", "o'Neil", "etc.", "well", "unwell",
                                      // the capitals-only twins
                                      "\x01Iphone", "\x01Iphones", "\x01Nasa", "\x01Nasas", "\x01O'neil"};
        std::sort(keys.begin(), keys.end());
        fst::Builder builder(false);
        for (const auto& k : keys) builder.add(k);
        const std::string bytes = builder.finish();
        QFile f(sets.filePath(QStringLiteral("xx_TEST.spell")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), qint64(bytes.size()));
    }
    QTemporaryDir dicts, sets, none;
    test::TestEnvironment env;
    const QString lang = QStringLiteral("xx_TEST");
    HunspellSpellChecker hunspell{{dicts.path()}};
    HunspellSpellChecker fromSet{{dicts.path()}, {sets.path()}};
};

TEST_F(SpellingSetFixture, GivesHunspellsVerdicts) {
    QStringList words;
    for (const char* base : {"cat", "cats", "uncats", "uncat", "dog", "iphone", "iphones", "iPhone", "iPhones", "nasa",
                             "nasas", "NASA", "москва", "кот", "коты", "don't", "don\u2019t", "dont", "o'neil", "o'Neil",
                             "etc", "etc.", "etc..", "well", "unwell", "cat-cat", "cat-dog", "dog-cat", "-cat", "cat-",
                             "-", "--", "cat--cat", "cat-cat-cat", "well-cat-iphone", "a-b-c-d-e-f-g-h-i-j-k", "кот-кот",
                             "москва-кот", "12", "1,5", "1.5.3", "1..5", "-12", "12-", "12a", "", ".", "...", " cat",
                             "cat.", "cat...", "21st", "catʼs", "cat's"}) {
        const QString w = QString::fromUtf8(base);
        words << w << w.toUpper() << w.left(1).toUpper() + w.mid(1) << w.left(1) + w.mid(1).toUpper();
    }
    int accepted = 0;
    for (const QString& w : std::as_const(words)) {
        const bool verdict = hunspell.accepts(w, lang);
        accepted += verdict;
        EXPECT_EQ(fromSet.accepts(w, lang), verdict) << w.toStdString() << (verdict ? " (Hunspell accepts it)" : " (Hunspell refuses it)");
    }
    // Both kinds of verdict were given, and the capitals-only twins did their part.
    EXPECT_GT(accepted, 60);
    EXPECT_LT(accepted, int(words.size()) - 60);
    EXPECT_TRUE(fromSet.accepts(QStringLiteral("IPHONES"), lang));
    EXPECT_FALSE(fromSet.accepts(QStringLiteral("Iphones"), lang));
    EXPECT_TRUE(fromSet.knowsInOtherCase(QStringLiteral("москва"), lang));
}

// A set answers without the dictionary; suggestions open it, and it is closed again once no
// suggestion has been asked for a while. A language without a set keeps its dictionary.
TEST_F(SpellingSetFixture, DictionaryOpensForSuggestionsAndClosesWhenQuiet) {
    EXPECT_TRUE(fromSet.accepts(QStringLiteral("cats"), lang));
    EXPECT_TRUE(fromSet.knowsInOtherCase(QStringLiteral("iphone"), lang));
    EXPECT_EQ(fromSet.openDictionaries(), 0);

    EXPECT_TRUE(fromSet.guesses(QStringLiteral("ct"), lang).contains(QStringLiteral("cat")));
    env.runPending();
    EXPECT_EQ(fromSet.openDictionaries(), 1);
    env.advance(HunspellSpellChecker::RELEASE_SECONDS - 10);
    EXPECT_TRUE(fromSet.guesses(QStringLiteral("ct"), lang).contains(QStringLiteral("cat")));
    env.runPending();
    env.advance(HunspellSpellChecker::RELEASE_SECONDS - 10);
    EXPECT_EQ(fromSet.openDictionaries(), 1) << "a suggestion starts the quiet while again";
    env.advance(20);
    EXPECT_EQ(fromSet.openDictionaries(), 0);
    EXPECT_TRUE(fromSet.accepts(QStringLiteral("uncats"), lang));
    EXPECT_TRUE(fromSet.guesses(QStringLiteral("ct"), lang).contains(QStringLiteral("cat"))) << "opened again";

    EXPECT_TRUE(hunspell.accepts(QStringLiteral("cats"), lang));
    env.advance(HunspellSpellChecker::RELEASE_SECONDS * 2);
    EXPECT_EQ(hunspell.openDictionaries(), 1);
}

// A set file that is no set leaves the language to its dictionary.
TEST_F(SpellingSetFixture, DamagedSetFallsBackToTheDictionary) {
    writeFile(none.filePath(QStringLiteral("xx_TEST.spell")), "not a word set");
    HunspellSpellChecker checker{{dicts.path()}, {none.path()}};
    EXPECT_TRUE(checker.accepts(QStringLiteral("Cats"), lang));
    EXPECT_FALSE(checker.accepts(QStringLiteral("iphone"), lang));
    EXPECT_EQ(checker.openDictionaries(), 1);
}

// Debian's Russian dictionary, when installed: the case rule on real data.
TEST(HunspellSystem, RussianDictionary) {
    HunspellSpellChecker checker;
    if (!checker.availableLanguages().contains(QStringLiteral("ru_RU"))) GTEST_SKIP() << "hunspell-ru not installed";
    const QString ru = QStringLiteral("ru_RU");
    EXPECT_TRUE(checker.accepts(QStringLiteral("молоко"), ru));
    EXPECT_FALSE(checker.accepts(QStringLiteral("малоко"), ru));
    EXPECT_TRUE(checker.knowsInOtherCase(QStringLiteral("москва"), ru));
    EXPECT_FALSE(checker.knowsInOtherCase(QStringLiteral("малоко"), ru));
    EXPECT_TRUE(checker.guesses(QStringLiteral("малоко"), ru).contains(QStringLiteral("молоко")));
}

}  // namespace
}  // namespace murmelo

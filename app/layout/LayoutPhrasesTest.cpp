// Real phrases typed key by key through the switcher engine, with the shipped layout models,
// the Russian word tables and Debian's Hunspell dictionaries: what the field holds afterwards.
// The phrases are in LayoutPhrases.tsv beside this file.
#include "base/DevPaths.h"
#include "layout/LayoutBoundaryDecision.h"
#include "layout/LayoutCorrectionApply.h"
#include "layout/LayoutGates.h"
#include "layout/LayoutKeyTruth.h"
#include "layout/LayoutLexicons.h"
#include "layout/LayoutLiveCorrection.h"
#include "layout/LayoutMaps.h"
#include "layout/LayoutStandTestSupport.h"
#include "layout/LayoutTestSupport.h"
#include "linux/HunspellSpellChecker.h"

#include <QFile>
#include <QScopeGuard>

using namespace murmelo;

namespace {

struct Phrase {
    int line = 0;
    QString typed, wanted, got, reason;
};

QString tableDir() { return murmeloSourceRoot() + QStringLiteral("/app/layout"); }
QString modelsDir() { return murmeloSourceRoot() + QStringLiteral("/resources/layout-models"); }

// Rows: typed, wanted and, for a known exception, what the engine gives and why. Lines
// starting with "#" and empty lines are comments.
QList<Phrase> readPhrases(const QString& file = QStringLiteral("LayoutPhrases.tsv")) {
    QFile f(tableDir() + QLatin1Char('/') + file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QList<Phrase> out;
    int line = 0;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        ++line;
        const QString text = QString::fromUtf8(raw);
        if (text.trimmed().isEmpty() || text.startsWith(QLatin1Char('#'))) continue;
        const QStringList cols = text.split(QLatin1Char('\t'));
        Phrase p{line, cols.value(0), cols.value(1), cols.value(2), cols.value(3)};
        out.append(p);
    }
    return out;
}

// As the application checks spelling: from the shipped spelling sets, with Debian's
// dictionaries for suggestions.
HunspellSpellChecker& hunspell() {
    static HunspellSpellChecker checker{{QStringLiteral("/usr/share/hunspell")}, {modelsDir()}};
    return checker;
}

// The engine in stand mode over a simulated text field, deciding with the real files and
// applying its corrections through its own output.
struct RealPhrases : test::StandFixture {
    ScopedService<SpellChecker> spellScope{hunspell()};
    std::unique_ptr<LayoutLexicons> lex;
    std::unique_ptr<LayoutCorrectionApply> apply;

    void SetUp() override {
        test::SimulatedLayouts::forgetAll();
        StandFixture::SetUp();
        lex = std::make_unique<LayoutLexicons>(modelsDir(), LayoutSwitcherRules{});
        lex->loadSpellIfNeeded();
        for (const QString& code : LayoutMaps::layoutOrder()) {
            if (auto m = NgramModel::load(modelsDir() + QLatin1Char('/') + code + QStringLiteral(".json")))
                engine->models.insert_or_assign(code, std::move(*m));
        }
        useDecision(steps, *engine, *lex);
        apply = std::make_unique<LayoutCorrectionApply>(*engine, *gates);
        useCorrection(steps, *apply);
        engine->correctionSink = nullptr;
    }
    void TearDown() override {
        apply.reset();
        StandFixture::TearDown();
        test::SimulatedLayouts::forgetAll();
    }

    // Types the phrase and a final space into a fresh field, each word under the input source
    // whose keys give its characters (the user's own choice, right or wrong), and returns what
    // the field shows.
    QString typeThrough(const QString& phrase, QChar end = QLatin1Char(' ')) {
        openStand(QStringLiteral("org.kde.kate"), QStringLiteral("Kate"));
        engine->noteCursorMoved();
        engine->bufStart = LayoutSwitcher::BufStart::clean;
        const QStringList tokens = phrase.split(QLatin1Char(' '));
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            const QString& token = tokens[i];
            env.advance(0.5);  // the engine's own source selections and checks run first
            int cyrillic = 0, latin = 0;
            for (QChar c : token) {
                if (LayoutLexicons::isCyrillicLetter(c)) ++cyrillic;
                else if (c.isLetter()) ++latin;
            }
            if (cyrillic + latin > 0) stage->humanSelectSource(cyrillic > latin ? RU : US);
            const QString lang = stage->realSourceID == RU ? QStringLiteral("ru") : QStringLiteral("en");
            QString keys;
            for (QChar c : token) keys += LayoutMaps::convert(QString(c), lang, QStringLiteral("en")).value_or(QString(c));
            typeKeys(keys + (i + 1 == tokens.size() ? end : QLatin1Char(' ')));
        }
        const QString shown = stage->text();
        return shown.chopped(1);
    }

    // A person who never looks at the layout: the keys of the whole line as the English
    // layout's letters name them, starting there, whatever the engine switched to meanwhile.
    QString typeWithoutLooking(const QString& usKeys) {
        openStand(QStringLiteral("org.kde.kate"), QStringLiteral("Kate"));
        engine->noteCursorMoved();
        engine->bufStart = LayoutSwitcher::BufStart::clean;
        stage->humanSelectSource(US);
        for (QChar k : usKeys) {
            typeKeys(QString(k));
            if (k == QLatin1Char(' ')) env.advance(0.5);
        }
        return stage->text();
    }
};

// Lines typed without a look at the layout, with what they end as, live correction on and off.
struct UnlookedRow {
    const char* keys;
    const char* wanted;
    bool live = true;  // also with live correction on
};
const UnlookedRow unlookedRows[] = {
    // A word the engine put right stays so when a word after it is flipped.
    {"Dcnhtxf d Zoom d nhb xfcf ", "Встреча в Zoom в три часа "},
    // The full-stop key at a sentence's end is the person's full stop where the word and a
    // full stop read likelier than the word with «ю»: the same whether the word was converted
    // at its end or flipped while typed (its last key then came on the Russian layout).
    {"ctvmt. ", "семье. "},
    {"d ctvmt. ", "в семье. "},
    {"d ctvmt.\n", "в семье.\n"},
    {"r vfvt. ", "к маме. "},
    {"j ctvmt, ", "о семье, "},
    // A word typed after our own switch to Russian: its full-stop key came as «ю» already.
    {"Jyf ;bdtn d ctvmt. ", "Она живет в семье. "},
    {"Jyf ;bdtn d ctvmt.\n", "Она живет в семье.\n"},
    {"ctvm./ ", "семью. "},
    // A word with «ю» or «б» stays where that reads likelier, or where both forms are in use
    // («в семь.» is a sentence too, but «семью» is no rare form).
    {"Z dpzk cdj. ", "Я взял свою "},
    {"'nj vj. ", "это мою "},
    {"Z k.,k. cdj. ctvm. ", "Я люблю свою семью "},
    {"d ctvm. ", "в семью "},
    {"z yt pyf. ", "я не знаю "},
    {"z ltkf. ", "я делаю "},
};

TEST_F(RealPhrases, LinesTypedWithoutLookingEndAsWanted) {
    ASSERT_TRUE(lex->spellLang && lex->spellLangEn) << "Hunspell dictionaries missing in /usr/share/hunspell";
    for (const UnlookedRow& row : unlookedRows)
        EXPECT_EQ(typeWithoutLooking(QString::fromUtf8(row.keys)).toStdString(), row.wanted) << row.keys;
}

// With the spelling guesses on, the word pairs weigh in too: a pair the table lacks never
// turns a form in common use into a sign («в семью», where only «в семь» is listed).
TEST_F(RealPhrases, LinesTypedWithoutLookingEndAsWantedWithGuesses) {
    ASSERT_TRUE(lex->spellLang && lex->spellLangEn) << "Hunspell dictionaries missing in /usr/share/hunspell";
    lex->setSpellGuessEnabled(true);
    const auto off = qScopeGuard([&] { lex->setSpellGuessEnabled(false); });
    ASSERT_GT(lex->wordBigrams.value(QStringLiteral("в\tсемь")), 0) << "the word pairs are read";
    for (const UnlookedRow& row : unlookedRows)
        EXPECT_EQ(typeWithoutLooking(QString::fromUtf8(row.keys)).toStdString(), row.wanted) << row.keys;
}

TEST_F(RealPhrases, EveryPhraseEndsAsWanted) {
    ASSERT_TRUE(lex->spellLang && lex->spellLangEn) << "Hunspell dictionaries missing in /usr/share/hunspell";
    ASSERT_EQ(engine->models.size(), 2u);
    const QList<Phrase> phrases = readPhrases();
    EXPECT_GE(phrases.size(), 200);
    int exceptions = 0;
    for (const Phrase& p : phrases) {
        const QString expected = p.got.isEmpty() ? p.wanted : p.got;
        if (!p.got.isEmpty()) ++exceptions;
        const QString result = typeThrough(p.typed);
        // A listed exception is what the engine gives at the boundary; a phrase the line's short
        // words carry to the wanted text is no failure (live flips may still give the exception).
        if (!p.got.isEmpty() && result == p.wanted) continue;
        EXPECT_EQ(result.toStdString(), expected.toStdString())
            << "line " << p.line << ": [" << p.typed.toStdString() << "]\n  got [" << result.toStdString() << "]";
    }
    EXPECT_TRUE(env.logContains("layout: исправлено ")) << "corrections go through the engine's own apply";
    RecordProperty("phrases", int(phrases.size()));
    RecordProperty("exceptions", exceptions);
}

// Short words go with their line: where the rest of a line is converted, so are they, with
// the line ended by a space or by Return alone. A short word left on the wrong layout in a line
// that was converted is never left silently: the log says why.
void expectShortWordsWithTheirLine(test::TestEnvironment& env, const std::function<QString(const QString&, QChar)>& type) {
    const QList<Phrase> rows = readPhrases(QStringLiteral("LayoutShortWords.tsv"));
    ASSERT_EQ(rows.size(), 40);
    for (const QChar end : {QChar(QLatin1Char(' ')), QChar(QLatin1Char('\r'))}) {
        int right = 0;
        QStringList wrong;
        for (const Phrase& p : rows) {
            const qsizetype logBefore = env.logText().size();
            const QString result = type(p.typed, end);
            if (result == p.wanted) {
                ++right;
                continue;
            }
            wrong << QStringLiteral("[%1] got [%2] want [%3]").arg(p.typed, result, p.wanted);
            const QStringList got = result.split(QLatin1Char(' ')), typed = p.typed.split(QLatin1Char(' '));
            const bool converted = got != typed;
            const QString log = env.logText().mid(logBefore);
            for (qsizetype i = 0; converted && i < got.size(); ++i)
                if (got[i] == typed.value(i) && got[i] != p.wanted.split(QLatin1Char(' ')).value(i))
                    EXPECT_TRUE(log.contains(QStringLiteral("оставлено в исправленной строке")))
                        << "[" << p.typed.toStdString() << "] left «" << got[i].toStdString() << "» silently";
        }
        EXPECT_GE(right, 38) << (end == QLatin1Char(' ') ? "space" : "Return") << ":\n"
                             << wrong.join(QLatin1Char('\n')).toStdString();
        ::testing::Test::RecordProperty(end == QLatin1Char(' ') ? "short_rows_right_space" : "short_rows_right_return", right);
    }
}

TEST_F(RealPhrases, ShortWordsGoWithTheirLine) {
    expectShortWordsWithTheirLine(env, [this](const QString& typed, QChar end) { return typeThrough(typed, end); });
}

// The same phrases with words also flipped while they are typed, as the application runs by
// default: each word ends as wanted or as in its phrase's listed exception, never worse.
struct RealPhrasesLive : RealPhrases {
    std::unique_ptr<LayoutKeyTruth> truth;
    std::shared_ptr<LayoutBoundaryDecision> liveDecision;
    std::unique_ptr<LayoutLiveCorrection::DecisionWords> liveWords;
    std::unique_ptr<LayoutLiveCorrection> live;

    void SetUp() override {
        RealPhrases::SetUp();
        truth = std::make_unique<LayoutKeyTruth>(*engine);
        useKeyTruth(steps, *truth);
        liveDecision = std::make_shared<LayoutBoundaryDecision>(*engine, *lex);
        liveWords = std::make_unique<LayoutLiveCorrection::DecisionWords>(*liveDecision);
        live = std::make_unique<LayoutLiveCorrection>(*engine, *gates, *apply, liveDecision, *liveWords);
        useLiveCorrection(steps, *engine, *live);
    }
    void TearDown() override {
        live.reset();
        liveWords.reset();
        liveDecision.reset();
        RealPhrases::TearDown();
    }
};

TEST_F(RealPhrasesLive, LinesTypedWithoutLookingEndAsWanted) {
    ASSERT_TRUE(lex->spellLang && lex->spellLangEn) << "Hunspell dictionaries missing in /usr/share/hunspell";
    for (const UnlookedRow& row : unlookedRows) {
        if (!row.live) continue;
        EXPECT_EQ(typeWithoutLooking(QString::fromUtf8(row.keys)).toStdString(), row.wanted) << row.keys;
    }
}

TEST_F(RealPhrasesLive, NoWordEndsWorseThanWantedOrListed) {
    ASSERT_TRUE(lex->spellLang && lex->spellLangEn) << "Hunspell dictionaries missing in /usr/share/hunspell";
    for (const Phrase& p : readPhrases()) {
        const QString result = typeThrough(p.typed);
        // Word by word: live flips may mend a listed exception, never spoil a word.
        const QStringList got = result.split(QLatin1Char(' ')), wanted = p.wanted.split(QLatin1Char(' '));
        const QStringList known = (p.got.isEmpty() ? p.wanted : p.got).split(QLatin1Char(' '));
        bool ok = got.size() == wanted.size();
        for (qsizetype i = 0; ok && i < got.size(); ++i) ok = got[i] == wanted[i] || got[i] == known.value(i);
        EXPECT_TRUE(ok) << "line " << p.line << ": [" << p.typed.toStdString() << "]\n  got [" << result.toStdString() << "]";
    }
    EXPECT_TRUE(env.logContains("layout: LIVE-флип ")) << "words were flipped while typed";
}

TEST_F(RealPhrasesLive, ShortWordsGoWithTheirLine) {
    expectShortWordsWithTheirLine(env, [this](const QString& typed, QChar end) { return typeThrough(typed, end); });
}

}  // namespace

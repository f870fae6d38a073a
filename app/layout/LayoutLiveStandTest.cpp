#include "layout/LayoutCorrectionApply.h"
#include "layout/LayoutKeyTruth.h"
#include "layout/LayoutLiveCorrection.h"
#include "layout/LayoutStandTestSupport.h"
#include "layout/LayoutWritingTestSupport.h"

using namespace murmelo;
using murmelo::test::StandFixture;

namespace {

// Live correction joined to the engine as the application joins it, on the stand; only the
// scoring is a stand-in: a word of four letters or more typed on the wrong layout is certain.
struct LiveOnStand : StandFixture, LayoutLiveCorrection::Words {
    std::unique_ptr<LayoutKeyTruth> truth;
    std::unique_ptr<LayoutCorrectionApply> apply;
    std::unique_ptr<LayoutLiveCorrection> live;
    QSet<QString> realWords;  // "layout:word"

    void SetUp() override {
        StandFixture::SetUp();
        truth = std::make_unique<LayoutKeyTruth>(*engine);
        apply = std::make_unique<LayoutCorrectionApply>(*engine, *gates);
        useKeyTruth(steps, *truth);
        useCorrection(steps, *apply);
        live = std::make_unique<LayoutLiveCorrection>(*engine, *gates, *apply, std::make_shared<LayoutBoundaryDecision>(*engine),
                                                      *this);
        useLiveCorrection(steps, *engine, *live);
    }
    std::optional<WordAnalysis> analyze(const QString& core, const QString& src) override {
        const QString other = src == "en" ? "ru" : "en";
        const std::optional<QString> converted = LayoutMaps::convert(core, src, other);
        if (!converted || core.size() < 4) return std::nullopt;
        return WordAnalysis{other, *converted, 1.0};
    }
    bool isRealWordInLayout(const QString& w, const QString& l, bool) override { return realWords.contains(l + ":" + w); }
    bool isRealShortWordCurated(const QString&, const QString&, bool) override { return false; }
    bool livePrefixVeto(const QString&, const QString&) override { return false; }
    bool liveStemVeto(const QString&, const QString&) override { return false; }

    void backspace() {
        InputEvent e;
        e.keyCode = LayoutSwitcher::keyCodeBackspace;
        e.unicode = QStringLiteral("\b");
        if (!engine->handleKeyDown(e)) stage->humanBackspace();
        stage->tickKeystroke();
        env.advance(0);
    }
};

TEST_F(LiveOnStand, AWordFlipsAtItsFourthKeyAndTheKeyboardFollows) {
    typeKeys("ghb");
    EXPECT_EQ(stage->text(), "ghb");
    typeKeys("d");
    EXPECT_EQ(stage->text(), "прив");
    EXPECT_EQ(stage->realSourceID, RU);
    env.advance(engine->graceWindow);  // past the own switch's grace: the live bridge types the rest
    typeKeys("tn ");
    EXPECT_EQ(stage->text(), "привет ");
    EXPECT_TRUE(env.logContains("layout: LIVE-флип "));
    EXPECT_TRUE(env.logContains("layout/флип-затем: исход=граница, букв 2, bs 0, слово 4 симв."));
}

// The person's next keys were already on their way when the flip switched the layout: they reach
// the field in the old layout, and the key events say so. The field has what the events say,
// so those keys are bridged into the word's layout, not read as if they had come in it.
TEST_F(LiveOnStand, KeysThatOvertakeTheFlipsSwitchAreBridgedIntoTheWord) {
    struct Case {
        const char* name;
        QString startSource;
        QString keys;
        int lag;  // keys after the flip that still come in the old layout
        QString wanted;
    };
    constexpr qint64 kComma = 43;
    const Case cases[] = {
        {"a letter, to Russian", US, "ghbdtn ", 1, "привет "},
        {"two letters, to Russian", US, "ghbdtn ", 2, "привет "},
        {"a letter and the comma, to English", RU, "hello, ", 2, "hello, "},
    };
    for (const Case& c : cases) {
        openStand(QStringLiteral("org.kde.kate"), QStringLiteral("Kate"));
        stage->humanSelectSource(c.startSource);
        env.advance(LayoutSwitcher::verifyWindow + 1);
        // The keyboard reaches the flip's layout `lag` keys after the flip, whatever is selected
        // meanwhile (a repeated selection waits behind the same keys).
        std::optional<int> firstAt;
        stage->lagKeystrokes = [&, lag = c.lag] {
            if (!firstAt) firstAt = stage->humanKeystrokes;
            return std::max(0, lag - (stage->humanKeystrokes - *firstAt));
        };
        for (QChar k : c.keys) {
            // As the desktop reads a key: its code, and the characters its layout gave it.
            InputEvent e = keyEvent(k == QLatin1Char(',') ? kComma : WritingRig::codeOf(k), stage->rendered(QString(k)));
            e.readInTypedLayout = true;
            stage->humanKey(stage->delivered(QString(k)), engine->handleKeyDown(e));
            stage->tickKeystroke();
            env.advance(0);
        }
        EXPECT_EQ(stage->text(), c.wanted) << c.name << "\n" << env.logText().toStdString();
    }
}

TEST_F(LiveOnStand, TheNextBackspaceTakesTheFlipBack) {
    typeKeys("ghbd");
    ASSERT_EQ(stage->text(), "прив");
    backspace();
    EXPECT_EQ(stage->text(), "ghbd");
    EXPECT_TRUE(engine->liveRetypeVeto);
    EXPECT_TRUE(env.logContains("исход=откат-backspace"));
    typeKeys("t");
    EXPECT_EQ(stage->text().left(4), "ghbd") << "the same word is not flipped again";
}

TEST_F(LiveOnStand, ARealWordTypedOnTheOtherLayoutComesBackAtTheSpace) {
    // "thin" is not known here, "things" is: the flip at the fourth key is taken back at the end.
    realWords << "en:things";
    typeKeys("thin");
    ASSERT_EQ(stage->text(), "ершт");
    env.advance(engine->graceWindow);
    typeKeys("gs ");
    EXPECT_EQ(stage->text(), "things ");
    EXPECT_TRUE(env.logContains("(улика словаря)"));
}

}  // namespace

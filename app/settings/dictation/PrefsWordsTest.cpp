#include "settings/dictation/PrefsWordsCards.h"

#include "TestEnvironment.h"
#include "dictation/DictationNeighbours.h"
#include "layout/LayoutSwitcherTestSupport.h"
#include "platform/Workspace.h"
#include "reply/ReplyProfiles.h"
#include "settings/controls/PrefsInputControls.h"
#include "settings/controls/PrefsKeycap.h"
#include "settings/window/PrefsWindow.h"
#include "sim/SimDesktop.h"
#include "ui/AppPalette.h"
#include "vocabulary/AppVocab.h"
#include "vocabulary/PersonalDictionary.h"
#include "vocabulary/TextReplacements.h"

#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>

namespace murmelo {
namespace {

const QString GEDIT = QStringLiteral("org.gnome.gedit");
const QString TELEGRAM = QStringLiteral("org.telegram.desktop");
const QString THUNDERBIRD = QStringLiteral("org.mozilla.thunderbird");

class PrefsWordsTest : public ::testing::Test {
protected:
    PrefsWordsTest() {
        LayoutSwitcher::install(&engine);
        desktop.addApp(TELEGRAM, "Telegram");
    }
    ~PrefsWordsTest() override {
        controller.reset();
        LayoutSwitcher::install(nullptr);
        PersonalDictionary::invalidateCache();
    }

    // The window's controller as after a restart: new, over the same stored settings.
    PrefsWindow& ctl() {
        if (!controller) {
            controller = std::make_unique<PrefsWindow>(owners);
            controller->refresh();
        }
        return *controller;
    }
    PrefsState& st() { return ctl().state(); }
    void restart() {
        controller.reset();
        TextReplacements::invalidateCache();
        PersonalDictionary::invalidateCache();
    }
    static void useApp(const QString& id, const QString& name, int times = 1) {
        for (int i = 0; i < times; ++i) AppVocab::noteUse(DictationContext{id, name});
    }

    test::TestEnvironment env;
    // The real owners read the layout switch from its engine.
    test::PartSlots steps;
    test::SlotParts parts{steps};
    LayoutSwitcher engine{parts};
    sim::SimDesktop desktop;
    ScopedService<Workspace> workspaceScope{desktop};
    LivePrefsOwners owners;
    std::unique_ptr<PrefsWindow> controller;
};

QStringList titles(const QList<PrefsScope>& scopes) {
    QStringList out;
    for (const PrefsScope& s : scopes) out << s.title;
    return out;
}

TEST_F(PrefsWordsTest, VocabularyScopesListTheSharedOneFirstAndFallBackToIt) {
    EXPECT_EQ(titles(st().vocabScopes()), QStringList{"Общий словарь"});
    EXPECT_EQ(st().vocabScopeID(), "");
    EXPECT_EQ(st().vocabText(), VOCAB_SEED);

    AppVocab::setVocab(QStringLiteral("Kubernetes"), GEDIT, QStringLiteral("gedit"));
    restart();
    EXPECT_EQ(titles(st().vocabScopes()), (QStringList{"Общий словарь", "gedit - свой словарь"}));

    // Spaces and line breaks alone store the empty text, which removes the application's own.
    ctl().pickVocabScope(GEDIT);
    EXPECT_EQ(st().vocabText(), "Kubernetes");
    st().setVocabText(QStringLiteral("  \n "));
    ctl().saveVocab();
    EXPECT_EQ(st().vocabSaved(), "свой словарь убран - работает общий");
    EXPECT_TRUE(env.logContains("словарь gedit: убран"));
    EXPECT_FALSE(AppVocab::vocab(GEDIT).has_value());
}

// An application that loses its own terms and was never dictated into often leaves the
// picker; the editor must not keep its (empty) text for the shared vocabulary.
TEST_F(PrefsWordsTest, EmptyingADelistedApplicationNeverEmptiesTheSharedTerms) {
    setCustomVocab(QStringLiteral("Ondrix, Qt"));
    AppVocab::setVocab(QStringLiteral("Kubernetes"), GEDIT, QStringLiteral("gedit"));
    ctl().pickVocabScope(GEDIT);
    st().setVocabText(QString());
    ctl().saveVocab();
    EXPECT_EQ(st().vocabScopeID(), "");
    EXPECT_EQ(st().vocabText(), "Ondrix, Qt");
    // A second press of the save button, then the close.
    ctl().saveVocab();
    ctl().windowWillClose();
    ctl().pickVocabScope(QString());
    EXPECT_EQ(customVocab(), "Ondrix, Qt");
}

TEST_F(PrefsWordsTest, ChangingScopeStoresUnsavedTermsWhereTheyWereTyped) {
    useApp(GEDIT, "gedit", AppVocab::pickerFloor);
    setCustomVocab(QStringLiteral("Qt"));
    st().setVocabText(QStringLiteral("Qt, CMake\n"));
    ctl().pickVocabScope(GEDIT);
    EXPECT_EQ(customVocab(), "Qt, CMake");
    EXPECT_EQ(st().vocabText(), "");
    EXPECT_EQ(st().vocabSaved(), "");
    EXPECT_EQ(st().vocabScopeID(), GEDIT);

    st().setVocabText(QStringLiteral("gtk"));
    ctl().pickVocabScope(QString());
    EXPECT_EQ(AppVocab::vocab(GEDIT), "gtk");
    EXPECT_EQ(st().vocabText(), "Qt, CMake");
    EXPECT_EQ(titles(st().vocabScopes()), (QStringList{"Общий словарь", "gedit - свой словарь"}));

    // Untouched, the seed terms of a fresh install stay unstored across a scope change.
    Defaults::shared().remove(VOCAB_KEY);
    restart();
    ctl().pickVocabScope(GEDIT);
    EXPECT_FALSE(Defaults::shared().contains(VOCAB_KEY));
}

TEST_F(PrefsWordsTest, ReplacementsAreStoredAsTypedAndCountedAgainstTheirLines) {
    const struct {
        const char* text;
        const char* status;
    } cases[] = {
        {"а = б\n# c\nно", "Правил: 1 из 2 строк - в остальных нет знака ="},
        {"мир = world\nКот=Пёс  ", "Правил: 2"},
        {"", "Список пуст - замены не применяются"},
        {" \n\n  \n# только заметка", "Список пуст - замены не применяются"},
        {"= пусто слева", "Правил: 0 из 1 строки - в остальных нет знака ="},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        st().setReplacementsText(text);
        ctl().saveReplacements();
        EXPECT_EQ(st().replacementsSaved(), QString::fromUtf8(c.status)) << c.text;
        EXPECT_EQ(TextReplacements::raw(), text);
    }
}

TEST_F(PrefsWordsTest, PersonalWordsShowWhatWasKeptAndCountWhatWasNot) {
    EXPECT_EQ(st().myWordsBudget(), "Список пуст. Выделите незнакомое слово - в панели появится кнопка «В словарь».");
    st().setMyWordsText(QStringLiteral("Кот, кот, к"));
    ctl().saveMyWords();
    EXPECT_EQ(PersonalDictionary::words(), QStringList{"Кот"});
    EXPECT_EQ(st().myWordsText(), "Кот");
    EXPECT_TRUE(st().myWordsSaved().startsWith("Слов: 1 - не сохранено: 2 ")) << st().myWordsSaved().toStdString();
    EXPECT_EQ(st().myWordsBudget(), "Слов: 1, и все подсказаны распознаванию.");
    EXPECT_TRUE(env.logContains("личный словарь: сохранён из настроек, слов 1"));

    st().setMyWordsText(QString());
    ctl().saveMyWords();
    EXPECT_EQ(st().myWordsSaved(), "Список очищен");

    // More words than the prompt holds: the total first, the fitted count second.
    QStringList many;
    for (int i = 0; i < 120; ++i) many << QStringLiteral("Словечко") + QString(QChar(u'а' + i % 26)) + QString(QChar(u'а' + i / 26));
    st().setMyWordsText(many.join(", "));
    ctl().saveMyWords();
    EXPECT_EQ(st().myWordsSaved(), "Слов: 120");
    EXPECT_TRUE(st().myWordsBudget().startsWith("Слов: 120, распознаванию подсказаны первые ")) << st().myWordsBudget().toStdString();
    EXPECT_FALSE(st().myWordsBudget().contains("первые 120 "));
}

TEST_F(PrefsWordsTest, SavedTextsReadBackAfterARestartAndTypingSurvivesARefresh) {
    setCustomVocab(QStringLiteral("Qt"));
    st().setVocabText(QStringLiteral("Qt, Ninja"));
    ctl().saveVocab();
    st().setReplacementsText(QStringLiteral("мир = world\n# заметка\n"));
    ctl().saveReplacements();
    st().setMyWordsText(QStringLiteral("Ondrix, Qt"));
    ctl().saveMyWords();
    restart();
    EXPECT_EQ(st().vocabText(), "Qt, Ninja");
    EXPECT_EQ(st().replacementsText(), "мир = world\n# заметка\n");
    EXPECT_EQ(st().myWordsText(), "Ondrix, Qt");

    // A model change refreshes the window; what is typed but unsaved stays in the editors.
    st().setVocabText(QStringLiteral("Qt, Ninja, CMake"));
    st().setReplacementsText(QStringLiteral("мир = world\nдом"));
    st().setMyWordsText(QStringLiteral("Ondrix, Qt, Wayland"));
    ctl().refresh();
    EXPECT_EQ(st().vocabText(), "Qt, Ninja, CMake");
    EXPECT_EQ(st().replacementsText(), "мир = world\nдом");
    EXPECT_EQ(st().myWordsText(), "Ondrix, Qt, Wayland");
}

TEST_F(PrefsWordsTest, ReplyProfileControlsStoreTheWholeProfileAndResetToTheCategory) {
    EXPECT_TRUE(st().replyEnabled());
    EXPECT_EQ(st().replyScopeID(), TELEGRAM);
    EXPECT_EQ(st().replySaved(), "умолчание для типа «мессенджер»");
    EXPECT_FALSE(ReplyProfiles::stored(TELEGRAM));

    ctl().setReplyTone(3);
    ASSERT_TRUE(ReplyProfiles::stored(TELEGRAM));
    ReplyProfile expected = ReplyProfiles::categoryDefault(QuickActionAppCategory::chat);
    expected.tone = ReplyProfile::Tone::casual;
    EXPECT_EQ(*ReplyProfiles::stored(TELEGRAM), expected);
    EXPECT_EQ(titles(st().replyScopes()), QStringList{"Telegram - свой профиль"});
    EXPECT_EQ(st().replySaved(), "свой профиль");
    EXPECT_EQ(st().replyTone(), 3);

    ctl().setReplyExtra(QStringLiteral(" всегда на ты "));
    EXPECT_EQ(ReplyProfiles::stored(TELEGRAM)->extra, "всегда на ты");
    EXPECT_EQ(st().replySaved(), "свой профиль - сохранён");

    ctl().replyProfileReset();
    EXPECT_FALSE(ReplyProfiles::stored(TELEGRAM));
    EXPECT_EQ(st().replySaved(), "умолчание для типа «мессенджер»");
    EXPECT_EQ(titles(st().replyScopes()), QStringList{"Telegram"});
    EXPECT_EQ(st().replyTone(), 0);

    // Positions outside the lists read as the nearest end, never past it.
    for (const auto& [position, medium] : {std::pair{qint64(-4), ReplyProfile::Medium::automatic},
                                           std::pair{qint64(4), ReplyProfile::Medium::comment},
                                           std::pair{qint64(99), ReplyProfile::Medium::comment}}) {
        st().setReplyMedium(position);
        EXPECT_EQ(ctl().currentReplyProfileFromControls().medium, medium) << position;
    }
}

TEST_F(PrefsWordsTest, ReplyScopeStaysChosenAcrossRefreshesAndIsOffWithNoApplication) {
    desktop.addApp(THUNDERBIRD, "Thunderbird");
    ctl().pickReplyScope(THUNDERBIRD);
    EXPECT_EQ(st().replySaved(), "умолчание для типа «почта»");
    ctl().pickReplyScope(QStringLiteral("not.listed"));
    ctl().refresh();
    EXPECT_EQ(st().replyScopeID(), THUNDERBIRD);
    ctl().setReplySignature(QStringLiteral("Иван"));
    EXPECT_EQ(ReplyProfiles::stored(THUNDERBIRD)->signature, "Иван");
    // Typing does not retitle the picker until the next rebuild.
    EXPECT_EQ(titles(st().replyScopes()), (QStringList{"Telegram", "Thunderbird"}));

    sim::SimDesktop empty;
    ScopedService<Workspace> emptyScope{empty};
    ReplyProfiles::save(std::nullopt, THUNDERBIRD, "Thunderbird");
    ctl().refresh();
    EXPECT_FALSE(st().replyEnabled());
    EXPECT_EQ(st().replyScopeID(), "");
    ctl().setReplyTone(2);
    EXPECT_EQ(st().replyTone(), 2);
    EXPECT_FALSE(ReplyProfiles::hasOwnProfile(THUNDERBIRD));

    // The global signature is stored trimmed on every keystroke.
    for (const char* typed : {"И", "Ив", "Ива", "Иван "}) ctl().setGlobalSignature(QString::fromUtf8(typed));
    EXPECT_EQ(ReplyProfile::defaultSignature(), "Иван");
    EXPECT_EQ(env.logLines().filter("Подпись в письмах: задана").size(), 4);
    ctl().setGlobalSignature(QString());
    EXPECT_TRUE(env.logLines().last().endsWith("Подпись в письмах: не подписывать"));
}

// The open cards as drawn: the editors' wells have their heights, the replacements editor is
// monospaced, and picking in the page reaches the controller.
TEST_F(PrefsWordsTest, OpenCardsDrawTheirEditorsAndFollowTheModel) {
    AppPalette::setDark(false);
    PrefsPersonalization page(st(), ctl(), Water{false, true});
    page.resize(760, 400);
    page.wordsCard()->header()->click();
    page.replyCard()->header()->click();
    page.resize(760, page.sizeHint().height());
    const auto& w = page.wordsPieces();
    const auto& r = page.replyPieces();
    ASSERT_TRUE(w.terms && r.ownRule);
    const struct {
        PrefsTextArea* area;
        int height;
        bool mono;
    } areas[] = {{w.terms, 104, false}, {w.replacements, 90, true}, {w.myWords, 70, false}, {r.ownRule, 46, false}};
    for (const auto& a : areas) {
        EXPECT_EQ(a.area->parentWidget()->height(), a.height);
        EXPECT_EQ(a.area->mono(), a.mono);
        EXPECT_EQ(a.area->smart(), !a.mono);
        EXPECT_EQ(QFontInfo(a.area->font()).fixedPitch(), a.mono) << a.height;
    }
    QImage shot(page.size(), QImage::Format_ARGB32);
    shot.fill(Qt::white);
    page.render(&shot);
    shot.save(QStringLiteral("%1/personalization.png").arg(qEnvironmentVariable("PREFS_WORDS_SHOT_DIR", env.root())));

    EXPECT_EQ(r.scope->currentTitle(), "Telegram");
    EXPECT_EQ(r.saved->text(), "умолчание для типа «мессенджер»");
    ctl().setReplyTone(1);
    EXPECT_EQ(page.replyPieces().tone->currentTitle(), "Официальный");
    EXPECT_EQ(page.replyPieces().scope->currentTitle(), "Telegram - свой профиль");

    w.terms->setPlainText(QStringLiteral("Ondrix"));
    EXPECT_EQ(st().vocabText(), "Ondrix");
    w.saveTerms->click();
    EXPECT_EQ(customVocab(), "Ondrix");
    EXPECT_EQ(page.wordsPieces().termsSaved->text(), "сохранено ✓");
}

}  // namespace
}  // namespace murmelo

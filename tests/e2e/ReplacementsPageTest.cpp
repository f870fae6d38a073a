// Word replacements saved on the dictation page hold from the next dictation on: the rule
// rewrites what the stand-in recognition server heard before it reaches the field, and an
// emptied list lets the text through as heard.
#include "Desk.h"
#include "DictationSupport.h"

#include "dictation/DictationSeam.h"
#include "settings/PrefsInputControls.h"
#include "settings/PrefsKeycap.h"
#include "settings/PrefsView.h"
#include "settings/PrefsWindow.h"
#include "settings/PrefsWordsCards.h"
#include "ui/AppState.h"

#include <gtest/gtest.h>

using namespace murmelo;

namespace {

constexpr quint64 kCommand = 0x100000;
constexpr quint16 kRightCtrl = 54;

class ReplacementsPageTest : public e2e::RecognitionFixture {
protected:
    ReplacementsPageTest() {
        DictationSeam::shared().tapDictationInstall();
        AppState::shared().ensureStatusItem();
        recordTakes();
    }
    ~ReplacementsPageTest() override {
        if (prefs.window()) prefs.window()->hide();
    }

    bool dictate() {
        play(2.0);
        const size_t before = outcomes.size();
        desk.hold(kRightCtrl, 2.0, kCommand);
        desk.wait(0.3);
        return until([&] { return outcomes.size() > before; });
    }

    LivePrefsOwners owners;
    PrefsWindow prefs{owners};
    ScopedService<PrefsWindow> prefsScope{prefs};
};

TEST_F(ReplacementsPageTest, ARuleSavedOnThePageRewritesTheNextDictationAndAnEmptyListStops) {
    serve("привет мир");
    desk.setting("smartCleanup.mode.v1", "literal");
    prefs.show(PrefsTab::dictation);
    auto* page = prefs.host()->findChild<PrefsPersonalization*>();
    ASSERT_TRUE(page);
    page->wordsCard()->header()->click();
    ASSERT_TRUE(page->wordsPieces().replacements);
    page->wordsPieces().replacements->setPlainText("мир = world");
    page->wordsPieces().saveReplacements->click();
    EXPECT_EQ(page->wordsPieces().replacementsSaved->text(), "Правил: 1");

    desk.open("org.kde.kate");
    ASSERT_TRUE(dictate());
    EXPECT_EQ(desk.fieldText(), "привет world");

    page->wordsPieces().replacements->setPlainText("");
    page->wordsPieces().saveReplacements->click();
    EXPECT_EQ(page->wordsPieces().replacementsSaved->text(), "Список пуст - замены не применяются");
    ASSERT_TRUE(dictate());
    EXPECT_TRUE(desk.fieldText().startsWith("привет world")) << desk.fieldText().toStdString();
    EXPECT_TRUE(desk.fieldText().endsWith("привет мир")) << desk.fieldText().toStdString();
}

}  // namespace

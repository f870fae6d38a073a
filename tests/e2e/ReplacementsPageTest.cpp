// Word replacements saved on the dictation page hold from the next dictation on: the rule
// rewrites what the stand-in recognition server heard before it reaches the field, and an
// emptied list lets the text through as heard.
#include "Desk.h"
#include "DictationSupport.h"

#include "dictation/DictationSeam.h"
#include "layout/LayoutSwitcherTestSupport.h"
#include "settings/controls/PrefsInputControls.h"
#include "settings/controls/PrefsKeycap.h"
#include "settings/controls/PrefsLayoutPieces.h"
#include "settings/window/PrefsView.h"
#include "settings/window/PrefsWindow.h"
#include "settings/dictation/PrefsWordsCards.h"
#include "ui/AppState.h"
#include "vocabulary/TextReplacements.h"
#include "vocabulary/VocabularySeam.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

using e2e::kCommand;
using e2e::kRightCtrl;

class ReplacementsPageTest : public e2e::RecognitionFixture {
protected:
    ReplacementsPageTest() {
        LayoutSwitcher::install(&engine);
        // As start-up does: recognised text passes through the replacements from here on.
        VocabularySeam::shared().bindDictationNeighbours();
        DictationSeam::shared().tapDictationInstall();
        AppState::shared().ensureStatusItem();
        recordTakes();
    }
    ~ReplacementsPageTest() override {
        if (prefs.window()) prefs.window()->hide();
        LayoutSwitcher::install(nullptr);
        TextReplacements::invalidateCache();
    }

    // One dictation into a new empty field; what the field then holds.
    QString dictate() {
        desk.open("org.kde.kate");
        play(2.0);
        const size_t before = outcomes.size();
        desk.hold(kRightCtrl, 2.0, kCommand);
        desk.wait(0.3);
        if (!until([&] { return outcomes.size() > before; })) return QStringLiteral("(no dictation)");
        return desk.fieldText();
    }

    // The page's replacements editor, typed into and saved with its button; the status it shows.
    QString saveReplacements(const QString& text) {
        const PrefsPersonalization::WordsPieces& words = page->wordsPieces();
        words.replacements->setPlainText(text);
        words.saveReplacements->click();
        return words.replacementsSaved->text();
    }

    // The settings window, as the program makes it at start, reads the layout switch from
    // its engine.
    test::PartSlots steps;
    test::SlotParts parts{steps};
    LayoutSwitcher engine{parts};
    LivePrefsOwners owners;
    PrefsWindow prefs{owners};
    ScopedService<PrefsWindow> prefsScope{prefs};
    PrefsPersonalization* page = nullptr;
};

TEST_F(ReplacementsPageTest, ARuleSavedOnThePageRewritesTheNextDictationAndAnEmptyListStopsIt) {
    serve("привет мир");
    desk.setting("smartCleanup.mode.v1", "literal");
    ASSERT_EQ(dictate(), "привет мир");

    // The user opens the settings from the status menu, goes to the dictation page and opens
    // the words card.
    ASSERT_TRUE(desk.choose(QStringLiteral("openPrefs")));
    ASSERT_TRUE(prefs.window() && prefs.window()->isVisible());
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(prefs.host()->railRow(PrefsTab::dictation), &space);
    ASSERT_EQ(prefs.state().tab(), PrefsTab::dictation);
    // The cards carry no meta-object of their own: findChild would take any widget for them.
    for (QWidget* w : prefs.host()->findChildren<QWidget*>())
        if (!page) page = dynamic_cast<PrefsPersonalization*>(w);
    ASSERT_TRUE(page);
    page->wordsCard()->header()->click();
    ASSERT_TRUE(page->wordsPieces().replacements);

    EXPECT_EQ(saveReplacements("мир = world"), "Правил: 1");
    EXPECT_EQ(TextReplacements::raw(), "мир = world");
    EXPECT_EQ(dictate(), "привет world");

    EXPECT_EQ(saveReplacements(""), "Список пуст - замены не применяются");
    EXPECT_EQ(TextReplacements::raw(), "");
    EXPECT_EQ(dictate(), "привет мир");
}

}  // namespace

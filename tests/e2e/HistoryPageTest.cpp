// The history page of the settings window over the real clipboard history: inserting an entry
// into the editor that was in front, copying it when no application was remembered, and the
// open list following new copies.
#include "Desk.h"

#include "dictation/DictationHistory.h"
#include "layout/LayoutSwitcherTestSupport.h"
#include "settings/history/PrefsHistoryPage.h"
#include "settings/history/PrefsHistoryRows.h"
#include "settings/controls/PrefsKeycap.h"
#include "settings/controls/PrefsSettingsRow.h"
#include "settings/window/PrefsView.h"
#include "settings/window/PrefsWindow.h"
#include "ui/AlertPresenter.h"
#include "ui/AppState.h"

#include <QAbstractButton>
#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace murmelo;
using namespace murmelo::e2e;

namespace {

struct FirstButtonAlerts final : AlertPresenter {
    int answer = 0;
    int shown = 0;
    int run(const AlertModel&) override {
        ++shown;
        return answer;
    }
};

class HistoryPageTest : public ::testing::Test {
protected:
    HistoryPageTest() {
        LayoutSwitcher::install(&engine);
        AppState::shared().frontAppBeforeMenu.reset();
    }
    ~HistoryPageTest() override {
        if (prefs.window()) prefs.window()->hide();
        AppState::shared().frontAppBeforeMenu.reset();
        LayoutSwitcher::install(nullptr);
    }

    // The page the window shows, with its clipboard list open.
    PrefsHistoryPage& page() {
        PrefsHistoryPage* shown = prefs.host() ? dynamic_cast<PrefsHistoryPage*>(prefs.host()->pageBody()) : nullptr;
        if (!shown) throw std::runtime_error("the window shows no history page");
        if (!shown->clipboardList()->isVisibleTo(shown)) shown->clipboardShowPill()->click();
        return *shown;
    }
    PrefsClipboardRow* row(const QString& text) {
        for (PrefsClipboardRow* r : page().clipboardRows())
            if (r->item().text == text) return r;
        throw std::runtime_error("no row " + text.toStdString());
    }
    QStringList listed() {
        QStringList out;
        for (PrefsClipboardRow* r : page().clipboardRows()) out << r->item().text;
        return out;
    }

    Desk desk;
    test::PartSlots steps;
    test::SlotParts parts{steps};
    LayoutSwitcher engine{parts};
    LivePrefsOwners owners;
    PrefsWindow prefs{owners};
    ScopedService<PrefsWindow> prefsScope{prefs};
    FirstButtonAlerts alerts;
    ScopedService<AlertPresenter> alertsScope{alerts};
};

}  // namespace

TEST_F(HistoryPageTest, InsertHidesTheWindowAndPastesIntoTheEditorInFront) {
    Field field = desk.open(QStringLiteral("org.kde.kate"));
    desk.copy(QStringLiteral("A")).copy(QStringLiteral("B")).copy(QStringLiteral("C")).copy(QStringLiteral("D"));
    ASSERT_TRUE(desk.choose(QStringLiteral("clipboardMenu"), QStringLiteral("Открыть историю буфера…")));
    ASSERT_EQ(prefs.state().tab(), PrefsTab::history);
    EXPECT_EQ(listed(), (QStringList{"D", "C", "B", "A"}));

    row(QStringLiteral("C"))->insertButton()->click();
    EXPECT_FALSE(prefs.window()->isVisible());
    EXPECT_EQ(desk.clipboardHistory().front().text, QStringLiteral("C"));
    desk.wait(0.14);
    EXPECT_EQ(field->value, QString());
    desk.wait(0.2);
    EXPECT_EQ(field->value, QStringLiteral("C"));
    EXPECT_TRUE(desk.logHas(QStringLiteral("из истории буфера вставлено")));
    desk.wait(2);
    EXPECT_EQ(desk.clipboardText(), std::optional<QString>(QStringLiteral("D"))) << "the user's clipboard is back";
    // Hidden, not closed: the list still follows the history.
    EXPECT_EQ(listed().front(), QStringLiteral("C"));
}

TEST_F(HistoryPageTest, WithNoRememberedApplicationTheEntryIsCopiedAndTheWindowStays) {
    Field field = desk.open(QStringLiteral("org.kde.kate"));
    desk.copy(QStringLiteral("A")).copy(QStringLiteral("C")).copy(QStringLiteral("D"));
    // Opened at start or by a second copy: no menu or panel remembered an application.
    prefs.show(PrefsTab::history);
    const int pastes = desk.pastesPosted();
    row(QStringLiteral("C"))->insertButton()->click();
    desk.wait(1);
    EXPECT_EQ(desk.pastesPosted(), pastes);
    EXPECT_EQ(field->value, QString());
    EXPECT_EQ(desk.clipboardText(), std::optional<QString>(QStringLiteral("C")));
    EXPECT_TRUE(prefs.window()->isVisible());
    EXPECT_FALSE(page().clipboardNoteText().isEmpty());
    EXPECT_EQ(listed(), (QStringList{"C", "D", "A"})) << "moved to the top, not captured again";
}

TEST_F(HistoryPageTest, TheOpenListFollowsACopyAtTheNextPoll) {
    desk.copy(QStringLiteral("старое"));
    ASSERT_TRUE(desk.choose(QStringLiteral("clipboardMenu"), QStringLiteral("Открыть историю буфера…")));
    EXPECT_EQ(listed(), QStringList{"старое"});
    desk.pasteboard.copyFromOtherApp(QStringLiteral("новое"));
    desk.wait(ClipboardManager::POLL_INTERVAL);
    EXPECT_EQ(listed(), (QStringList{"новое", "старое"}));
}

TEST_F(HistoryPageTest, ClearingKeepsThePinnedEntriesInTheHistoryFile) {
    desk.copy(QStringLiteral("D")).copy(QStringLiteral("C")).copy(QStringLiteral("B")).copy(QStringLiteral("A"));
    prefs.show(PrefsTab::history);
    row(QStringLiteral("B"))->pinButton()->click();
    row(QStringLiteral("D"))->pinButton()->click();
    EXPECT_EQ(listed(), (QStringList{"B", "D", "A", "C"}));

    alerts.answer = 1;
    page().clipboardClearPill()->click();
    EXPECT_EQ(listed().size(), 4) << "cancel changes nothing";
    alerts.answer = 0;
    page().clipboardClearPill()->click();
    EXPECT_EQ(alerts.shown, 2);
    EXPECT_EQ(listed(), (QStringList{"B", "D"}));
    desk.clipboard.flush();
    QFile file(ClipboardManager::historyPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList stored;
    for (const ClipItem& item : ClipboardManager::decode(file.readAll())) stored << item.text;
    EXPECT_EQ(stored, (QStringList{"B", "D"}));
}

TEST_F(HistoryPageTest, TheDictationSwitchStoresARealFalseAndKeepsThePhrases) {
    for (int i = 0; i < 13; ++i) addToHistory(QStringLiteral("фраза %1").arg(i));
    prefs.show(PrefsTab::history);
    PrefsHistoryPage& shown = page();
    shown.dictationShowPill()->click();
    EXPECT_EQ(shown.dictationRows().size(), 10);
    EXPECT_EQ(shown.dictationFooterText(), QStringLiteral("И ещё 3"));
    shown.dictationSwitch()->click();
    EXPECT_EQ(desk.env.defaults().object(HISTORY_ENABLED_KEY), std::optional<QVariant>(false));
    EXPECT_TRUE(desk.logHas(QStringLiteral("надиктовки: сохранение выключено")));
    EXPECT_EQ(shown.dictationRows().size(), 10) << "the phrases stay";
}

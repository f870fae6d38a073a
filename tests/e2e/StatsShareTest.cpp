// Sharing a month from the statistics page while a paste from the clipboard history is still
// waiting for its target to read it: the copied summary must stay on the clipboard.
#include "Desk.h"

#include "layout/LayoutSwitcherTestSupport.h"
#include "settings/window/PrefsWindow.h"
#include "settings/stats/StatsPrefsView.h"
#include "settings/stats/StatsShareOptions.h"
#include "stats/MonthlyStats.h"

#include <QDialog>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

class StatsShareTest : public ::testing::Test {
protected:
    StatsShareTest() {
        MonthlyStats::resetForTesting();
        LayoutSwitcher::install(&engine);
    }
    ~StatsShareTest() override {
        if (prefs.window()) prefs.window()->hide();
        LayoutSwitcher::install(nullptr);
        MonthlyStats::resetForTesting();
    }

    // The share sheet opened from the page's "Поделиться" button.
    StatsShareOptions* openShareSheet() {
        prefs.showStatistics();
        auto* page = prefs.window() ? prefs.window()->findChild<StatsPrefsView*>() : nullptr;
        if (!page) return nullptr;
        page->shareButton()->click();
        for (QDialog* d : page->window()->findChildren<QDialog*>())
            if (d->isVisible()) return d->findChild<StatsShareOptions*>();
        return nullptr;
    }

    e2e::Desk desk;
    test::PartSlots steps;
    test::SlotParts parts{steps};
    LayoutSwitcher engine{parts};
    LivePrefsOwners owners;
    PrefsWindow prefs{owners};
    ScopedService<PrefsWindow> prefsScope{prefs};
};

TEST_F(StatsShareTest, CopyingTheSummaryDuringAPendingHistoryPasteKeepsItOnTheClipboard) {
    desk.open(QStringLiteral("org.kde.kate"));
    desk.copy(QStringLiteral("из истории")).copy(QStringLiteral("последнее"));
    desk.pasteReadDelay(1.5);
    ASSERT_TRUE(desk.choose(QStringLiteral("clipboardMenu"), QStringLiteral("из истории")));
    desk.wait(0.4);  // Command-V is out; the target has not read yet
    ASSERT_EQ(desk.pastesPosted(), 1);
    ASSERT_TRUE(desk.pasteboard.types().contains(QStringLiteral("org.nspasteboard.TransientType")));  // in flight

    StatsShareOptions* sheet = openShareSheet();
    ASSERT_NE(sheet, nullptr);
    const QString summary = sheet->message();
    sheet->copyButton()->click();
    EXPECT_EQ(sheet->status(), QStringLiteral("Текст скопирован"));
    EXPECT_EQ(desk.clipboardText(), summary);

    // Past the read and past the unread deadline: nothing gives the old clipboard back.
    desk.wait(4);
    EXPECT_EQ(desk.clipboardText(), summary);
    ASSERT_FALSE(desk.clipboardHistory().empty());
    EXPECT_EQ(desk.clipboardHistory().front().text, summary);
}

}  // namespace

// The history and meetings pages in the settings window on the test desktop's X server: what
// the server holds is the page as drawn. With MURMELO_SCREENSHOT_DIR set the pictures are saved
// there as settings-history.png and settings-meetings.png, for a person.
#include "DesktopHarness.h"
#include "TestEnvironment.h"

#include "dictation/DictationHistory.h"
#include "layout/LayoutSwitcherTestSupport.h"
#include "linux/QtScreens.h"
#include "settings/history/PrefsHistoryPage.h"
#include "settings/history/PrefsHistoryRows.h"
#include "settings/controls/PrefsInputControls.h"
#include "settings/controls/PrefsKeycap.h"
#include "settings/meetings/PrefsMeetingsPage.h"
#include "settings/controls/PrefsSettingsRow.h"
#include "settings/window/PrefsView.h"
#include "settings/window/PrefsWindow.h"
#include "sim/SimPasteboard.h"

#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 40;
}

// The window's picture once the server holds a paint in which the point (x, y) of the widget
// has the colour; asked each time, since the page's layout may still settle.
QPixmap drawnShot(QWidget* window, QWidget* widget, int x, int y, const QColor& colour, QColor* got) {
    QPixmap shot;
    test::waitUntil(
        [&] {
            shot = window->screen()->grabWindow(window->winId());
            if (shot.isNull()) return false;
            const QImage image = shot.toImage();
            const QPoint at = widget->mapTo(window, QPoint(x, y < 0 ? widget->height() / 2 : y));
            *got = image.pixelColor(at * image.devicePixelRatio());
            return near(*got, colour);
        },
        10);
    return shot;
}

void save(const QPixmap& shot, const char* name) {
    if (const QString dir = qEnvironmentVariable("MURMELO_SCREENSHOT_DIR"); !dir.isEmpty())
        shot.save(QDir(dir).filePath(QString::fromUtf8(name)));
}

}  // namespace

TEST(DesktopSettings, TheHistoryAndMeetingsPagesAreDrawnIntoTheWindowOnTheServer) {
    if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
    test::TestEnvironment env;
    test::PartSlots steps;
    test::SlotParts parts{steps};
    LayoutSwitcher engine{parts};
    LayoutSwitcher::install(&engine);
    linuxdesktop::QtScreens screens;
    ScopedService<Screens> screensScope(screens);
    sim::SimPasteboard board;
    ClipboardManager clipboard(&board);
    ScopedService<ClipboardManager> clipboardScope(clipboard);
    for (const char* text : {"D: заметка про встречу", "C", "B: закреплённый фрагмент\nна две строки", "A"})
        clipboard.capture(QString::fromUtf8(text));
    for (const ClipItem& item : std::vector<ClipItem>(clipboard.items()))
        if (item.text.startsWith('B') || item.text.startsWith('D')) clipboard.togglePin(item.id);
    for (int i = 0; i < 13; ++i) addToHistory(QStringLiteral("фраза номер %1").arg(i));
    {
        LivePrefsOwners owners;
        PrefsWindow prefs{owners};
        prefs.show(PrefsTab::history);
        QWidget* window = prefs.window();
        ASSERT_TRUE(window);
        ASSERT_TRUE(test::waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }, 30));
        auto* page = dynamic_cast<PrefsHistoryPage*>(prefs.host()->pageBody());
        ASSERT_TRUE(page);
        page->clipboardShowPill()->click();
        page->dictationShowPill()->click();
        env.runPending();
        EXPECT_EQ(page->dictationRows().size(), 10);
        EXPECT_EQ(page->dictationFooterText(), QStringLiteral("И ещё 3"));
        const auto rows = page->clipboardRows();
        ASSERT_EQ(rows.size(), 4);
        EXPECT_EQ(rows[0]->item().text.left(1), QStringLiteral("B"));
        EXPECT_EQ(page->clipboardScroll()->height(), 264);
        // The column scrolled to its end, where the clipboard list is, once the open lists are
        // laid out; the first row's pinned marker, read back from the server.
        QScrollArea* column = prefs.host()->pageColumn();
        ASSERT_TRUE(test::waitUntil(
            [&] {
                QScrollBar* bar = column->verticalScrollBar();
                bar->setValue(bar->maximum());
                const QRect shown(column->viewport()->mapTo(window, QPoint(0, 0)), column->viewport()->size());
                const QRect row(rows[0]->mapTo(window, QPoint(0, 0)), rows[0]->size());
                return bar->maximum() > 0 && rows[0]->isVisible() && shown.contains(row);
            },
            10))
            << column->verticalScrollBar()->maximum();
        QColor got;
        const QPixmap history = drawnShot(window, rows[0], 1, -1, Water{false, true}.warn(), &got);
        EXPECT_TRUE(near(got, Water{false, true}.warn())) << got.name().toStdString();
        EXPECT_GE(rows[0]->height(), 58);
        save(history, "settings-history.png");

        prefs.show(PrefsTab::meetings);
        auto* meetings = dynamic_cast<PrefsMeetingsPage*>(prefs.host()->pageBody());
        ASSERT_TRUE(meetings);
        meetings->audioHelpHeader()->click();
        env.runPending();
        EXPECT_EQ(meetings->retentionPicker()->currentTitle(), QStringLiteral("30 дней"));
        EXPECT_TRUE(meetings->audioHelp()->isVisible());
        // No corrector can start on the test desktop, so the polish switch rests, off: right of
        // its middle, past the knob, the track is drawn in the off colour, faded over the row
        // as a disabled control is; its row says why.
        PrefsSwitch* polish = meetings->polishSwitch();
        EXPECT_FALSE(polish->on());
        EXPECT_FALSE(polish->isEnabled());
        EXPECT_TRUE(meetings->polishRow()->detailLabel()->text().startsWith(QStringLiteral("Недоступно: ")))
            << meetings->polishRow()->detailLabel()->text().toStdString();
        QColor row, faded;
        QPixmap shot;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                // Asked each time: the page's layout may still settle.
                const QPoint track = polish->mapTo(window, QPoint(polish->width() / 2 + 8, polish->height() / 2));
                const QPoint beside = polish->mapTo(window, QPoint(-6, polish->height() / 2));
                shot = window->screen()->grabWindow(window->winId());
                const QImage image = shot.toImage();
                got = image.pixelColor(track * image.devicePixelRatio());
                row = image.pixelColor(beside * image.devicePixelRatio());
                const QColor off = Water{false, true}.swOff();
                const double a = off.alphaF() * PREFS_DISABLED_OPACITY;
                faded = QColor::fromRgbF(float(off.redF() * a + row.redF() * (1 - a)), float(off.greenF() * a + row.greenF() * (1 - a)),
                                         float(off.blueF() * a + row.blueF() * (1 - a)));
                return near(got, faded);
            },
            10))
            << got.name().toStdString() << " where " << faded.name().toStdString() << " over " << row.name().toStdString();
        save(shot, "settings-meetings.png");
        window->hide();
    }
    LayoutSwitcher::install(nullptr);
}

#include "settings/window/PrefsView.h"

#include "TestEnvironment.h"
#include "presence/PresenceSeam.h"
#include "settings/home/PrefsHomePage.h"
#include "settings/controls/PrefsInputControls.h"
#include "settings/controls/PrefsLayoutPieces.h"
#include "settings/controls/PrefsPresenceMap.h"
#include "settings/window/PrefsWindow.h"
#include "stats/MonthlyStats.h"
#include "ui/AppPalette.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QAccessible>
#include <gtest/gtest.h>

namespace murmelo {
namespace {

TEST(PrefsFrameRules, HeightPaddingsAndSubtitles) {
    EXPECT_EQ(PrefsView::windowHeight(900), 736);
    EXPECT_EQ(PrefsView::windowHeight(700), 610);
    EXPECT_EQ(PrefsView::windowHeight(std::nullopt), 736);
    EXPECT_EQ(PrefsView::pageInsets(true), (PrefsView::PageInsets{28, 23, 22, 830}));
    EXPECT_EQ(PrefsView::pageInsets(false), (PrefsView::PageInsets{36, 34, 48, 800}));

    test::TestEnvironment env;
    const struct {
        PrefsTab tab;
        double headerBottom, spacing, top;
        const char* subtitle;
    } tabs[] = {
        {PrefsTab::home, 14, 18, 8, ""},
        {PrefsTab::dictation, 22, 14, 0, "Настройте клавиши для обычной диктовки и голосовых команд."},
        {PrefsTab::history, 14, 14, 3,
         "Вернитесь к недавней фразе или скопированному тексту. Выключение истории не удаляет сохранённое."},
        {PrefsTab::meetings, 14, 14, 3, "Записывайте разговор, получайте расшифровку и заметки."},
        {PrefsTab::app, 14, 14, 0, "Как Ondrix работает вместе с системой."},
        {PrefsTab::appearance, 14, 14, 4, "Тема окон и вид Ondrix во время записи."},
    };
    for (const auto& t : tabs) {
        SCOPED_TRACE(PrefsTabs::name(t.tab).toStdString());
        EXPECT_EQ(PrefsView::headerBottom(t.tab), t.headerBottom);
        EXPECT_EQ(PrefsTabs::bodySpacing(t.tab), t.spacing);
        EXPECT_EQ(PrefsView::bodyTop(t.tab), t.top);
        EXPECT_EQ(PrefsView::pageSubtitle(t.tab), QString::fromUtf8(t.subtitle));
    }
    const std::pair<std::optional<double>, const char*> saved[] = {
        {std::nullopt, "Ещё измеряем"}, {29, "0 мин"}, {89, "1 мин"}, {3570, "1 ч"}, {5400, "1 ч 30 мин"}};
    for (const auto& [seconds, text] : saved)
        EXPECT_EQ(PrefsView::sidebarSavedTime(seconds), QString::fromUtf8(text)) << seconds.value_or(-1);
}

class PrefsViewTest : public ::testing::Test {
protected:
    PrefsViewTest() {
        MonthlyStats::resetForTesting();
        env.clock().setNow(QDateTime(QDate(2025, 3, 14), QTime(12, 0)));
        AppPalette::setDark(false);
    }
    ~PrefsViewTest() override {
        view.reset();
        MonthlyStats::resetForTesting();
        AppPalette::setDark(false);
    }
    PrefsView& make() {
        view = std::make_unique<PrefsView>(st, ctl);
        view->resize(view->sizeHint());
        return *view;
    }
    PrefsHomePage* home() { return dynamic_cast<PrefsHomePage*>(view->pageBody()); }
    static void press(QWidget* w) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(w, &down);
    }

    test::TestEnvironment env;
    QStringList applied;
    PresenceSeam seam;
    ScopedService<PresenceSeam> seamScope{seam};
    LivePrefsOwners owners;
    PrefsWindow ctl{owners};
    PrefsState st;
    std::unique_ptr<PrefsView> view;
};

TEST_F(PrefsViewTest, TheRailSwitchesPagesAndEntersStatistics) {
    PrefsView& v = make();
    EXPECT_EQ(v.height(), 736);
    EXPECT_EQ(v.pageColumn()->width(), 830);
    EXPECT_EQ(v.pageColumn()->x(), 210);
    EXPECT_TRUE(v.railRow(PrefsTab::home)->model.selected);
    EXPECT_TRUE(home());
    EXPECT_EQ(v.pageTitle()->text(), QStringLiteral("Основное"));
    EXPECT_EQ(v.pageSubtitleLabel(), nullptr) << "home has no subtitle line";
    EXPECT_EQ(v.statisticsEntry()->sizeHint().height(), 112);
    EXPECT_EQ(v.statisticsEntry()->savedTimeFont(), F::name());

    // Statistics: the current month whatever was shown last, no page entry selected.
    st.setStatsMonth(QDateTime(QDate(2024, 11, 2), QTime(9, 0)));
    v.statisticsEntry()->click();
    EXPECT_TRUE(st.showsStatistics());
    EXPECT_EQ(st.statsMonth().date().month(), 3);
    ASSERT_TRUE(v.statisticsPage());
    for (PrefsTab t : PrefsTabs::allCases) EXPECT_FALSE(v.railRow(t)->model.selected);
    EXPECT_TRUE(v.statisticsEntry()->statisticsShown());
    EXPECT_EQ(v.statisticsEntry()->sizeHint().height(), 150);
    EXPECT_EQ(v.statisticsEntry()->savedTimeFont(), F::statsMetric());
    const QMargins stats = v.page()->layout()->contentsMargins();
    EXPECT_EQ(stats, QMargins(28, 23, 28, 22));

    // A page entry leaves statistics first, then changes the page.
    QList<PrefsModelField> order;
    QObject::connect(&st, &PrefsState::willChange, &v, [&order](PrefsModelField f) { order << f; });
    press(v.railRow(PrefsTab::dictation));
    EXPECT_EQ(order, (QList<PrefsModelField>{PrefsModelField::showsStatistics, PrefsModelField::tab}));
    EXPECT_FALSE(st.showsStatistics());
    EXPECT_EQ(v.statisticsPage(), nullptr);
    EXPECT_TRUE(v.railRow(PrefsTab::dictation)->model.selected);
    EXPECT_FALSE(v.railRow(PrefsTab::home)->model.selected);
    EXPECT_EQ(v.statisticsEntry()->sizeHint().height(), 150);
    // The padded page is 800 wide, centred: 15 free on each side.
    EXPECT_EQ(v.page()->layout()->contentsMargins(), QMargins(51, 34, 51, 48));
    EXPECT_EQ(v.pageSubtitleLabel()->text(), PrefsView::pageSubtitle(PrefsTab::dictation));
}

// A screen reader hears the rail as a list of pages: each entry a page tab named by its page,
// the shown one selected, and its press opens the page.
TEST_F(PrefsViewTest, TheRailIsAPageTabListOfNamedPages) {
    PrefsView& v = make();
    QAccessibleInterface* home = QAccessible::queryAccessibleInterface(v.railRow(PrefsTab::home));
    ASSERT_TRUE(home);
    QAccessibleInterface* list = home->parent();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);
    EXPECT_FALSE(list->text(QAccessible::Name).isEmpty());
    QStringList names;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* tab = list->child(i);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_TRUE(tab->state().focusable);
        names << tab->text(QAccessible::Name);
    }
    QStringList titles;
    for (PrefsTab t : PrefsTabs::allCases) titles << PrefsTabs::title(t);
    EXPECT_EQ(names, titles);
    EXPECT_TRUE(home->state().selected);
    QAccessibleInterface* dictation = QAccessible::queryAccessibleInterface(v.railRow(PrefsTab::dictation));
    EXPECT_FALSE(dictation->state().selected);
    ASSERT_TRUE(dictation->actionInterface());
    dictation->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(st.tab(), PrefsTab::dictation);
    EXPECT_TRUE(dictation->state().selected);
    EXPECT_FALSE(home->state().selected);
}

TEST_F(PrefsViewTest, TheSavedTimeIsThisMonthsAndRedrawsWithTheStatistics) {
    MonthlyStats::activate();
    PrefsView& v = make();
    const QString before = v.statisticsEntry()->savedTime();
    // 40 layout corrections at 3 s each: two minutes more.
    for (int i = 0; i < 40; ++i) MonthlyStats::noteLayoutCorrection();
    const QString expected = PrefsView::sidebarSavedTime(MonthlyStats::snapshot(env.clock().now()).record.savedSeconds());
    EXPECT_NE(expected, before);
    st.setStatsRevision(st.statsRevision() + 1);
    EXPECT_EQ(v.statisticsEntry()->savedTime(), expected);
}

TEST_F(PrefsViewTest, HeightReportsMovingHalfAPointOrLessChangeNothing) {
    make();
    env.runPending();
    int layouts = 0;
    st.onLayout = [&layouts] { ++layouts; };
    st.setPageHeight(400);
    layouts = 0;
    view->reportPageHeight(400.5);
    env.runPending();
    EXPECT_EQ(st.pageHeight(), 400);
    EXPECT_EQ(layouts, 0);
    view->reportPageHeight(400.6);
    EXPECT_EQ(st.pageHeight(), 400) << "stored on a later turn of the main queue";
    env.runPending();
    EXPECT_EQ(st.pageHeight(), 400.6);
    EXPECT_EQ(layouts, 1);

    // The page measures itself: its content plus the padding reaches the model.
    st.onLayout = {};
    st.setShowsStatistics(false);
    st.setTab(PrefsTab::dictation);
    env.runPending();
    EXPECT_NEAR(st.pageHeight(), view->measuredPageHeight(), 0.5);
    EXPECT_GT(st.pageHeight(), 34 + 48);
}

TEST_F(PrefsViewTest, HomeCardsTheirChoicesAndTheKeepAwakeRow) {
    st.setOrbStyle(AppOrbStyle::water);
    st.setPresence(PresenceStyle::dropBottomLeft);
    make();
    view->show();
    QApplication::processEvents();
    PrefsHomePage* page = home();
    ASSERT_TRUE(page);
    // Both cards end on one line, equally tall.
    EXPECT_EQ(page->appearanceCard()->geometry().top(), page->positionCard()->geometry().top());
    EXPECT_EQ(page->appearanceCard()->height(), page->positionCard()->height());
    EXPECT_EQ(page->appearanceCard()->width(), page->positionCard()->width());
    // Light left, water right; only the chosen one has the accent.
    auto* light = page->designButton(AppOrbStyle::light);
    auto* water = page->designButton(AppOrbStyle::water);
    EXPECT_LT(light->x(), water->x());
    EXPECT_FALSE(light->selected());
    EXPECT_TRUE(water->selected());
    EXPECT_TRUE(water->isChecked()) << "the selected trait";
    EXPECT_FALSE(light->isChecked());
    EXPECT_EQ(light->fill(), QColor(Qt::transparent));
    EXPECT_NE(water->outline(), light->outline());
    EXPECT_GE(light->height(), 92);
    EXPECT_EQ(page->presenceMap()->model().selected, PresenceStyle::dropBottomLeft);
    EXPECT_TRUE(page->presenceMap()->model().compact);
    EXPECT_EQ(page->themePicker()->accessibleName(), QStringLiteral("Тема окон"));
    EXPECT_EQ(page->appearanceHeader()->accessibleName(), QStringLiteral("Настроить оформление"));

    // The keep-awake row comes and goes with the switch.
    EXPECT_EQ(page->stayAwakeRow(), nullptr);
    st.setStayAwakeStatus(QStringLiteral("Не спит до 18:00"));
    st.setStayAwakeOn(true);
    ASSERT_TRUE(page->stayAwakeRow());
    EXPECT_EQ(page->stayAwakeRow()->text(), QStringLiteral("Не спит до 18:00"));
    EXPECT_EQ(page->stayAwakeRow()->accessibleName(), QStringLiteral("Не давать компьютеру уснуть: Не спит до 18:00"));
    st.setStayAwakeOn(false);
    EXPECT_EQ(page->stayAwakeRow(), nullptr);
    st.setStayAwakeOn(true);

    // The model's place and design reach the page.
    st.setPresence(PresenceStyle::barIcon);
    EXPECT_EQ(page->presenceMap()->model().selected, PresenceStyle::barIcon);
    st.setOrbStyle(AppOrbStyle::light);
    EXPECT_TRUE(light->selected());
    EXPECT_FALSE(water->selected());

    // The keep-awake row leads to the application page, also out of statistics.
    st.setShowsStatistics(true);
    st.setShowsStatistics(false);
    page = home();
    ASSERT_TRUE(page && page->stayAwakeRow());
    page->stayAwakeRow()->click();
    EXPECT_EQ(st.tab(), PrefsTab::app);
    EXPECT_FALSE(st.showsStatistics());
    st.setTab(PrefsTab::home);
    st.setShowsStatistics(true);
    view->openHomeDestination(PrefsTab::appearance);
    EXPECT_FALSE(st.showsStatistics());
    EXPECT_EQ(st.tab(), PrefsTab::appearance);
}

TEST_F(PrefsViewTest, DesignAndThemeChoicesGoThroughTheirOwners) {
    seam.presenceStyleApply = [this] { applied << QStringLiteral("apply"); };
    auto v = std::make_unique<PrefsView>(ctl.state(), ctl);
    auto* page = dynamic_cast<PrefsHomePage*>(v->pageBody());
    ASSERT_TRUE(page);
    page->designButton(AppOrbStyle::water)->click();
    page->designButton(AppOrbStyle::water)->click();
    EXPECT_TRUE(page->designButton(AppOrbStyle::water)->isChecked()) << "a second press does not clear it";
    EXPECT_EQ(env.defaults().stringValue(QStringLiteral("orbStyle")), QStringLiteral("water"));
    EXPECT_EQ(env.logLines().filter(QStringLiteral("дизайн Ondrix: water")).size(), 2) << "a repeat is logged too";
    EXPECT_EQ(applied.size(), 2) << "the drops are rebuilt on each choice";
    EXPECT_EQ(ctl.state().orbStyle(), AppOrbStyle::water);
    EXPECT_TRUE(page->designButton(AppOrbStyle::water)->selected());

    // The theme: the old page goes with its palette, the new one shows the choice.
    QMenu* menu = page->themePicker()->buildMenu();
    menu->actions().at(2)->trigger();
    EXPECT_EQ(ctl.state().appearance(), AppAppearance::dark);
    EXPECT_TRUE(env.logContains(QStringLiteral("оформление: dark")));
    EXPECT_TRUE(AppPalette::isDark());
    auto* fresh = dynamic_cast<PrefsHomePage*>(v->pageBody());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->themePicker()->currentTitle(), AppAppearances::title(AppAppearance::dark));
}

// The frame on every tab: the rail keeps its width, only the tab's entry is filled, and the top
// hairline lies over the page column only.
TEST_F(PrefsViewTest, RendersOfTheFrameOnEachTab) {
    PrefsView& v = make();
    auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    auto rowPixel = [&v](const QImage& img, PrefsTab tab) {
        const QWidget* entry = v.railRow(tab);
        const QRect row(entry->mapTo(&v, QPoint()), entry->size());
        return img.pixelColor(row.left() + 6, row.center().y());
    };
    // With statistics shown no entry is filled: the rail's own colours.
    st.setShowsStatistics(true);
    const QImage none = v.grab().toImage();
    st.setShowsStatistics(false);
    for (PrefsTab tab : PrefsTabs::allCases) {
        SCOPED_TRACE(PrefsTabs::name(tab).toStdString());
        st.setTab(tab);
        const QImage img = v.grab().toImage();
        ASSERT_EQ(img.size(), QSize(1040, 736));
        for (PrefsTab other : PrefsTabs::allCases) {
            if (other == tab) EXPECT_GT(distance(rowPixel(img, other), rowPixel(none, other)), 6);
            else EXPECT_EQ(rowPixel(img, other), rowPixel(none, other));
            EXPECT_EQ(v.railRow(other)->width(), 210 - 28);
        }
        // Hairline: row 0 differs from row 4 over the page, not over the rail.
        const int mid = 210 + 415;
        EXPECT_GT(distance(img.pixelColor(mid, 0), img.pixelColor(mid, 4)), 30);
        EXPECT_LT(distance(img.pixelColor(100, 0), img.pixelColor(100, 4)), 6);
        // The title is drawn inside the padded page.
        bool ink = false;
        for (int x = 261; x < 400 && !ink; ++x)
            for (int y = 34; y < 60 && !ink; ++y) ink = distance(img.pixelColor(x, y), img.pixelColor(x, 30)) > 100;
        EXPECT_TRUE(ink);
    }
}

}  // namespace
}  // namespace murmelo

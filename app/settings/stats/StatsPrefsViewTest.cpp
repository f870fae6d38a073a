#include "settings/stats/StatsPrefsView.h"

#include "TestEnvironment.h"
#include "base/Localization.h"
#include "settings/window/PrefsView.h"
#include "settings/window/PrefsWindow.h"
#include "stats/MonthlyStats.h"
#include "stats/MonthlyStatsStore.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

namespace murmelo {
namespace {

QDateTime noon(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(12, 0)); }

// Statistics in a fresh temporary folder, "now" on 31 March 2025.
class StatsPrefsViewTest : public ::testing::Test {
protected:
    StatsPrefsViewTest() {
        MonthlyStats::resetForTesting();
        env.clock().setNow(noon(2025, 3, 31));
        st.setStatsMonth(noon(2025, 3, 31));
    }
    ~StatsPrefsViewTest() override {
        MonthlyStats::resetForTesting();
        Localization::resetForTesting(QStringList{QStringLiteral("ru")});
    }
    // A page shown the way the settings window shows it.
    std::unique_ptr<StatsPrefsView> shownPage(std::vector<StatsPageSection> sections = {}) {
        auto page = std::make_unique<StatsPrefsView>(st, Water{false, true}, std::move(sections));
        page->resize(830, page->sizeHint().height());
        page->show();
        return page;
    }

    test::TestEnvironment env;
    PrefsState st;
};

TEST_F(StatsPrefsViewTest, ArrowsWalkBetweenTheFirstTrackedAndTheCurrentMonth) {
    MonthlyStats::store().activate(noon(2025, 1, 15));
    auto page = shownPage();
    const struct {
        int press;  // 0: as shown
        QDate stored;
        const char* title;
        bool back, forward;
    } steps[] = {
        {0, {2025, 3, 31}, "Итоги за март 2025", true, false},
        {-1, {2025, 2, 28}, "Итоги за февраль 2025", true, true},
        {-1, {2025, 1, 28}, "Итоги за январь 2025", false, true},
        {1, {2025, 2, 28}, "Итоги за февраль 2025", true, true},
        {1, {2025, 3, 28}, "Итоги за март 2025", true, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.title);
        if (s.press < 0) page->backArrow()->click();
        if (s.press > 0) page->forwardArrow()->click();
        EXPECT_EQ(st.statsMonth().date(), s.stored);
        EXPECT_EQ(page->title()->text(), QString::fromUtf8(s.title));
        EXPECT_EQ(page->backArrow()->isEnabled(), s.back);
        EXPECT_EQ(page->forwardArrow()->isEnabled(), s.forward);
    }
}

TEST_F(StatsPrefsViewTest, QuickPressesNeverStepPastEitherEnd) {
    MonthlyStats::store().activate(noon(2025, 2, 10));
    auto page = shownPage();
    const qint64 revision = st.statsRevision();
    // Presses that arrive before the arrow is redrawn disabled.
    page->moveMonth(1);
    EXPECT_EQ(st.statsMonth().date(), QDate(2025, 3, 31));
    EXPECT_EQ(st.statsRevision(), revision);
    page->moveMonth(-1);
    page->moveMonth(-1);
    page->moveMonth(-1);
    EXPECT_EQ(st.statsMonth().date(), QDate(2025, 2, 28));
    EXPECT_EQ(st.statsRevision(), revision + 1);
    EXPECT_FALSE(page->backArrow()->isEnabled());
}

TEST_F(StatsPrefsViewTest, AppearingRecordsTheFirstMonthAndEachChangeRaisesTheRevisionOnce) {
    ASSERT_FALSE(MonthlyStats::store().firstTrackedMonth());
    StatsPrefsView page(st, Water{false, true}, {});
    EXPECT_EQ(st.statsRevision(), 0);
    page.show();
    // The current month became the first tracked one: nowhere to go.
    EXPECT_EQ(MonthlyStats::store().firstTrackedMonth(), QStringLiteral("2025-03"));
    EXPECT_EQ(st.statsRevision(), 1);
    EXPECT_FALSE(page.backArrow()->isEnabled());
    EXPECT_FALSE(page.forwardArrow()->isEnabled());

    const int redraws = page.redraws();
    MonthlyStats::noteQuickAction();
    env.runPending();
    EXPECT_EQ(st.statsRevision(), 2);
    EXPECT_EQ(page.redraws(), redraws + 1);
    EXPECT_EQ(page.snapshot().record.quickActions, 1);
    EXPECT_EQ(st.statsMonth().date(), QDate(2025, 3, 31));
}

TEST_F(StatsPrefsViewTest, SectionsAreBuiltAfreshFromTheShownMonthAndMaySitOut) {
    MonthlyStats::store().activate(noon(2025, 1, 15));
    QStringList seen;
    auto named = [&seen](QString name, bool shows) -> StatsPageSection {
        return [&seen, name, shows](const StatsPageContext& c) -> QWidget* {
            seen << name + QStringLiteral(" ") + c.snapshot.month.toString(QStringLiteral("yyyy-MM"));
            if (!shows) return nullptr;
            auto* w = new QLabel(name);
            w->setObjectName(name);
            return w;
        };
    };
    auto page = shownPage({named("hero", true), named("support", false), named("trend", true)});
    seen.clear();
    page->backArrow()->click();
    EXPECT_EQ(seen, (QStringList{"hero 2025-02", "support 2025-02", "trend 2025-02"}));
    QStringList stacked;
    for (QWidget* w : page->sectionWidgets()) stacked << w->objectName();
    EXPECT_EQ(stacked, (QStringList{"hero", "trend"}));
    // Under the header, in order.
    EXPECT_GT(page->sectionWidgets()[0]->y(), page->title()->y());

    // The share sheet of a past month shares that month; closing it ends its state.
    QDateTime shared;
    std::function<void()> close;
    page->setShareSheet([&](const StatsPageContext& c, std::function<void()> dismiss) -> QWidget* {
        shared = c.snapshot.month;
        close = std::move(dismiss);
        return new QLabel;
    });
    page->shareButton()->click();
    EXPECT_EQ(shared.date(), QDate(2025, 2, 1));
    EXPECT_TRUE(page->showShareOptions());
    ASSERT_TRUE(close);
    close();
    EXPECT_FALSE(page->showShareOptions());
    EXPECT_FALSE(page->showMethod());
}

TEST_F(StatsPrefsViewTest, HeaderButtonsOnlyOpenTheirSheets) {
    auto page = shownPage();
    const QDateTime month = st.statsMonth();
    const qint64 revision = st.statsRevision();
    page->methodButton()->click();
    EXPECT_TRUE(page->showMethod());
    EXPECT_FALSE(page->showShareOptions());
    page->shareButton()->click();
    EXPECT_TRUE(page->showShareOptions());
    EXPECT_EQ(st.statsMonth(), month);
    EXPECT_EQ(st.statsRevision(), revision);
}

TEST(StatsPageTexts, TitleShrinksToAtMostTheMinimumScale) {
    const struct { double text, room, scale; } cases[] = {
        {200, 300, 1.0}, {200, 200, 1.0}, {200, 180, 0.9}, {200, 156, 0.78}, {200, 100, 0.78}, {0, 10, 1.0},
        {200, 0, 0.78},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(statsTitleScale(c.text, c.room), c.scale) << c.text << " " << c.room;
}

TEST_F(StatsPrefsViewTest, HeaderTextsInBothLanguages) {
    const struct { const char* language; const char* title; const char* note; const char* method; const char* share; } cases[] = {
        {"ru", "Итоги за март 2025", "Считается локально и остаётся на этом компьютере.", "Как считаем", "Поделиться"},
        {"en", "Summary for March 2025", "Counted locally and kept on this computer.", "How we count", "Share"},
    };
    for (const auto& c : cases) {
        Localization::resetForTesting(QStringList{QString::fromLatin1(c.language)});
        const StatsMonthHeaderTexts t = statsMonthHeaderTexts(noon(2025, 3, 31));
        EXPECT_EQ(t.title, QString::fromUtf8(c.title));
        EXPECT_EQ(t.note, QString::fromUtf8(c.note));
        EXPECT_EQ(t.methodButton, QString::fromUtf8(c.method));
        EXPECT_EQ(t.shareButton, QString::fromUtf8(c.share));
    }
}

TEST_F(StatsPrefsViewTest, RendersOffscreenInTheSettingsColumn) {
    MonthlyStats::store().activate(noon(2025, 1, 15));
    // A long title in a narrow column still keeps to one line.
    auto page = shownPage({[](const StatsPageContext&) {
        auto* w = new QWidget;
        w->setFixedHeight(120);
        return w;
    }});
    page->resize(830, page->sizeHint().height());
    QImage img(page->size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    page->render(&img);
    EXPECT_EQ(img.width(), 830);
    EXPECT_GE(img.height(), 50 + 11 + 120);
    // The share button's accent fill at its left edge, the back arrow's surface at its corner.
    const Water w{false, true};
    const QRect share = page->shareButton()->geometry().translated(page->shareButton()->parentWidget()->pos());
    EXPECT_EQ(img.pixelColor(share.left() + 4, share.center().y()).rgb(), w.acc().rgb());
    EXPECT_GT(share.right(), 780);
    EXPECT_EQ(page->title()->scale(), 1.0);
    page->resize(330, page->height());
    QApplication::processEvents();
    EXPECT_LT(page->title()->scale(), 1.0);
    EXPECT_GE(page->title()->scale(), statsTitleMinimumScale);
    EXPECT_LE(page->title()->height(), page->title()->sizeHint().height());
}

TEST_F(StatsPrefsViewTest, TheSettingsWindowShowsThePageWhileItShowsStatistics) {
    LivePrefsOwners owners;
    PrefsWindow ctl(owners);
    PrefsView view(st, ctl);
    view.resize(view.sizeHint());
    view.show();
    EXPECT_EQ(view.statisticsPage(), nullptr);
    st.selectStatistics(noon(2025, 3, 31));
    ASSERT_NE(view.statisticsPage(), nullptr);
    EXPECT_TRUE(view.statisticsPage()->isVisible());
    EXPECT_EQ(view.statisticsPage()->title()->text(), QStringLiteral("Итоги за март 2025"));
    EXPECT_GE(view.statisticsPage()->mapTo(&view, QPoint(0, 0)).x(), PrefsView::railW);
    st.setShowsStatistics(false);
    EXPECT_EQ(view.statisticsPage(), nullptr);
}

}  // namespace
}  // namespace murmelo

// The statistics page after a day of use: what a dictation and a word typed on the wrong
// layout add up to, deleting the statistics from the methodology sheet, and switching
// collection off.
#include "Desk.h"
#include "DictationSupport.h"

#include "base/Defaults.h"
#include "base/DevPaths.h"
#include "dictation/DictationSeam.h"
#include "layout/KeyboardTruth.h"
#include "layout/LayoutLexicons.h"
#include "layout/LayoutMaps.h"
#include "layout/LayoutSourceSelection.h"
#include "layout/LayoutSwitcherTap.h"
#include "layout/LayoutSwitcherTestSupport.h"
#include "layout/ManualInputSourceProfileV1.h"
#include "layout/SystemLayouts.h"
#include "layout/LayoutTestSupport.h"
#include "platform/Folders.h"
#include "platform/Service.h"
#include "settings/stats/StatsMethodSheet.h"
#include "settings/stats/StatsPrefsView.h"
#include "settings/stats/StatsSections.h"
#include "sim/SimInputSources.h"
#include "sim/SimSpellChecker.h"
#include "stats/MonthlyStats.h"
#include "stats/MonthlyStatsStore.h"
#include "ui/AlertPresenter.h"
#include "ui/AppState.h"
#include "vocabulary/VocabularySeam.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

using e2e::kCommand;
using e2e::kRightCtrl;

struct AnsweringAlerts final : AlertPresenter {
    int answer = 0;
    int asked = 0;
    int run(const AlertModel&) override {
        ++asked;
        return answer;
    }
};

// Dictation through the stand-in recognition server and the layout switcher on the desk's
// keyboard (US and Russian), joined as the application joins them; the statistics live in
// the test's temporary folder.
class StatisticsTest : public e2e::RecognitionFixture {
protected:
    StatisticsTest() {
        st.setStatsMonth(desk.env.clock().now());
        MonthlyStats::resetForTesting();
        QFile::remove(MonthlyStats::storageURL());
        VocabularySeam::shared().bindDictationNeighbours();
        DictationSeam::shared().tapDictationInstall();
        AppState::shared().ensureStatusItem();
        recordTakes();
        neighbours.reviveServer = [] {};

        test::SimulatedLayouts::forgetAll();
        desk.setting("layoutSwitchEnabled", true);
        desk.setting(LayoutSwitcher::LIVE_KEY, false);
        const QString models = murmeloSourceRoot() + QStringLiteral("/resources/layout-models");
        speller.languages = {QStringLiteral("en_US"), QStringLiteral("ru_RU")};
        lexicons = std::make_unique<LayoutLexicons>(models, LayoutSwitcherRules{});
        lexicons->loadSpellIfNeeded();
        parts = std::make_unique<LayoutEngineParts>(
            polish, switcherDictation, heard, lexicons.get(),
            LayoutRules::read([](const char*) { return std::optional<QString>(); }, Defaults::shared()));
        parts->engine.loaded = true;
        for (const QString& code : LayoutMaps::layoutOrder()) {
            if (auto m = NgramModel::load(models + QLatin1Char('/') + code + QStringLiteral(".json")))
                parts->engine.models.insert_or_assign(code, std::move(*m));
        }
        tap = std::make_unique<LayoutSwitcherTap>(parts->engine, *parts->manual, polish);
        tapScope = std::make_unique<ScopedService<TapLayoutSwitcher>>(*tap);
    }
    ~StatisticsTest() override {
        tapScope.reset();
        parts.reset();
        test::SimulatedLayouts::forgetAll();
        desk.env.runPending();
        MonthlyStats::resetForTesting();
    }

    void dictateAndMistype() {
        serve(QStringLiteral("Позвони Мише завтра"));
        desk.open(QStringLiteral("org.kde.kate"));
        play(2.0);
        desk.hold(kRightCtrl, 2.0, kCommand);
        desk.wait(0.3);
        ASSERT_TRUE(until([&] { return !outcomes.empty(); })) << "the dictation did not finish";
        mistype();
        ASSERT_EQ(MonthlyStats::snapshot().record.dictations, 1);
        ASSERT_EQ(MonthlyStats::snapshot().record.layoutCorrections, 1);
    }
    // A greeting typed on the US layout, corrected by the switcher.
    void mistype() {
        desk.open(QStringLiteral("org.kde.kate"));
        desk.type(QStringLiteral("ghbdtn ")).wait(0.2);
        ASSERT_EQ(desk.fieldText(), QStringLiteral("привет "));
        sources.userSelects(ManualInputSourceProfileV1::englishUS);
        desk.wait(1.0);
    }

    // The statistics page as the settings window shows it, with its methodology sheet.
    std::unique_ptr<StatsPrefsView> page() {
        auto p = std::make_unique<StatsPrefsView>(st, Water{false, true});
        p->setMethodSheet(statsMethodSheet());
        p->resize(830, 900);
        p->show();
        return p;
    }
    // The sheet open over the page.
    static StatsMethodSheet* openSheet(StatsPrefsView& p) {
        p.methodButton()->click();
        for (QDialog* d : p.window()->findChildren<QDialog*>())
            if (d->isVisible()) return d->findChild<StatsMethodSheet*>();
        return nullptr;
    }

    sim::SimInputSources sources = sim::SimInputSources::usRussian();
    ScopedService<InputSources> sourcesScope{sources};
    sim::SimSpellChecker speller;
    ScopedService<SpellChecker> spellerScope{speller};
    test::NoPolish polish;
    test::NoDictation switcherDictation;
    test::HeardCues heard;
    std::unique_ptr<LayoutLexicons> lexicons;
    std::unique_ptr<LayoutEngineParts> parts;
    std::unique_ptr<LayoutSwitcherTap> tap;
    std::unique_ptr<ScopedService<TapLayoutSwitcher>> tapScope;
    AnsweringAlerts alerts;
    ScopedService<AlertPresenter> alertsScope{alerts};
    PrefsState st;
};

TEST_F(StatisticsTest, ADictationAndAWrongLayoutWordGiveTheHeroItsVoiceAndLayoutRows) {
    dictateAndMistype();
    auto p = page();
    ASSERT_FALSE(p->sectionWidgets().isEmpty());
    auto* hero = dynamic_cast<StatsHeroCard*>(p->sectionWidgets().front());
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(hero->rows().size(), 2u);
    QStringList rows;
    for (const auto& r : StatsSections::heroRows(p->snapshot().record)) rows << r.label;
    EXPECT_EQ(rows, (QStringList{"Голосовой ввод", "Помощь с раскладкой"}));
    // The layout fix also shows as a support counter.
    const QList<QWidget*> sections = p->sectionWidgets();
    EXPECT_TRUE(std::any_of(sections.begin(), sections.end(),
                            [](QWidget* w) { return dynamic_cast<StatsSupportCard*>(w) != nullptr; }));
}

TEST_F(StatisticsTest, DeletingAsksFirstEmptiesTheFileAndShowsTheCurrentMonth) {
    mistype();
    MonthlyStats::store().flushNow();
    const QString file = MonthlyStats::storageURL();
    ASSERT_TRUE(QFile::exists(file));
    st.setStatsMonth(desk.env.clock().now().addMonths(-1));
    auto p = page();

    // "Отмена" changes nothing and leaves the sheet open.
    alerts.answer = 1;
    StatsMethodSheet* sheet = openSheet(*p);
    ASSERT_NE(sheet, nullptr);
    sheet->privacy()->deleteButton()->click();
    EXPECT_EQ(alerts.asked, 1);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(MonthlyStats::snapshot().record.layoutCorrections, 1);
    EXPECT_TRUE(QFile::exists(file));

    // "Удалить": the file goes at once and comes back empty 2.0 s later.
    alerts.answer = 0;
    const QPointer<StatsMethodSheet> open(sheet);
    sheet->privacy()->deleteButton()->click();
    EXPECT_EQ(alerts.asked, 2);
    ASSERT_TRUE(MonthlyStatsStore::waitForWrites(MonthlyStatsStore::WRITE_WAIT_MS));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(!open || !open->isVisible()) << "the sheet closes";
    EXPECT_EQ(st.statsMonth(), desk.env.clock().now());
    EXPECT_EQ(p->snapshot().record, MonthlyStatsMonth{});

    desk.wait(MonthlyStatsStore::SAVE_DELAY);
    ASSERT_TRUE(MonthlyStatsStore::waitForWrites(MonthlyStatsStore::WRITE_WAIT_MS));
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QJsonObject json = QJsonDocument::fromJson(written.readAll()).object();
    EXPECT_EQ(json.value("firstTrackedMonth").toString(), desk.env.clock().now().toString("yyyy-MM"));
    EXPECT_TRUE(json.value("months").toObject().isEmpty());
}

TEST_F(StatisticsTest, CollectionSwitchedOffOnThePageCountsNothingAndOutlivesARestart) {
    const QString settings = Folders::join(desk.env.root(), QStringLiteral("defaults.json"));
    {
        Defaults fileDefaults(settings);
        ScopedService<Defaults> scope(fileDefaults);
        fileDefaults.set("layoutSwitchEnabled", true);
        fileDefaults.set(LayoutSwitcher::LIVE_KEY, false);
        auto p = page();
        StatsMethodSheet* sheet = openSheet(*p);
        ASSERT_NE(sheet, nullptr);
        sheet->privacy()->collectSwitch()->click();
        EXPECT_FALSE(MonthlyStats::enabled());
        mistype();
        EXPECT_EQ(MonthlyStats::snapshot().record.layoutCorrections, 0);
    }
    // The settings store read again from its file.
    Defaults reread(settings);
    ScopedService<Defaults> scope(reread);
    EXPECT_FALSE(MonthlyStats::enabled());
    EXPECT_EQ(reread.realBool(QString::fromLatin1(MonthlyStats::enabledKey)), std::optional<bool>(false));
}

}  // namespace

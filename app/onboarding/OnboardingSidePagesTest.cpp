#include "onboarding/OnboardingSidePages.h"

#include "onboarding/OnboardingTestSupport.h"
#include "onboarding/OnboardingControls.h"
#include "onboarding/OnboardingKeyMenu.h"
#include "onboarding/OnboardingView.h"
#include "platform/Service.h"
#include "sim/SimColorScheme.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>
#include <memory>

namespace murmelo {
namespace {

using Step = OnboardingStep;

using test::codes;

using test::visibleLabels;

TEST(OnboardingPolishKeys, TheDictationAndCommandKeysAreNeverOffered) {
    const struct {
        qint64 dictation;
        std::optional<qint64> command;
        QList<qint64> offered;
    } rows[] = {
        // Fn never reaches an X11 program: it is never offered.
        {54, 61, {60, 55}},
        {54, std::nullopt, {61, 60, 55}},
        {60, 61, {54, 55}},
        {61, 60, {54, 55}},
        {63, 55, {54, 61, 60}},
        // A dictation code no option has leaves every key but the command key.
        {58, 54, {61, 60, 55}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(codes(OnboardingPolish::polishOptions(r.dictation, r.command)), r.offered)
            << r.dictation << " " << r.command.value_or(-1);
}

TEST(OnboardingPolishKeys, TheMenuOffersNoKeyFirstAndRecommendsRightShift) {
    test::TestEnvironment env;
    using Entry = OnboardingKeyMenu::Entry;
    EXPECT_EQ(OnboardingKeyMenu::entries(OnboardingPolish::polishOptions(54, 61), OnboardingPolish::RECOMMENDED, true),
              (QList<Entry>{{QStringLiteral("без клавиши"), std::nullopt, true},
                            {QStringLiteral("правый Shift · советуем"), 60},
                            {QStringLiteral("левый Ctrl"), 55}}));
}

// The side pages in the frame; they read nothing of the controller's neighbours.
class OnboardingSidePagesTest : public test::OnboardingFrameTest {
protected:
    OnboardingSidePagesTest() { makeView(OnboardingReadings{}); }
};

TEST_F(OnboardingSidePagesTest, EachSidePageRendersOutsideTheIndicatorWithItsTextsInBothAppearances) {
    sim::SimColorScheme scheme;
    ScopedService<ColorScheme> scope(scheme);
    const struct {
        Step step;
        const char* title;
        QStringList texts;
        const char* name;
    } rows[] = {
        {Step::layout,
         "Раскладка\nпереключится сама.",
         {"Дополнительно", "Было", "ghbdtn", "Стало", "привет", "→", "EN", "RU", "Автоисправление языка",
          "Русский ↔ English"},
         "layout"},
        {Step::polish,
         "Исправление ошибок\nодним нажатием.",
         {"Дополнительно", "Было", "давай созвонимся завтра если тебе удобно", "Стало",
          "Давай созвонимся завтра, если тебе удобно.", "Исправление ошибок", "По умолчанию выключено"},
         "polish"},
    };
    for (bool dark : {false, true}) {
        scheme.set(dark);
        for (const auto& r : rows) {
            const std::string at = std::string(r.name) + (dark ? " dark" : " light");
            st().setStep(r.step);
            ASSERT_NE(view->page(), nullptr) << at;
            EXPECT_EQ(view->size(), QSize(1040, 720)) << at;
            EXPECT_EQ(view->primaryButton()->text(), QStringLiteral("Начать")) << at;
            EXPECT_EQ(view->indicator(), nullptr) << at;
            EXPECT_NE(view->backButton(), nullptr) << at;
            const QStringList shown = visibleLabels(*view->page());
            EXPECT_TRUE(shown.contains(QString::fromUtf8(r.title))) << at;
            for (const QString& t : r.texts) EXPECT_TRUE(shown.contains(t)) << at << ": " << t.toStdString();
            test::renderOffscreen(*view, QString::fromLatin1(r.name) + (dark ? "-dark" : ""));
            // The page alone: the card is drawn right of the text column.
            const QImage page = test::renderOffscreen(*view->page());
            EXPECT_GT(qAlpha(page.pixel(page.width() * 3 / 4, page.height() / 2)), 0) << at;
        }
    }
}

TEST_F(OnboardingSidePagesTest, TheLayoutSwitchTurnsTheCorrectionOnAndOffOnlyWhereARussianSourceIsEnabled) {
    auto* page = show<OnboardingLayoutPage>(Step::layout);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->toggle()->on());
    test::press(page->toggle());
    EXPECT_EQ(fake.calls, QStringList{"layout 1"});
    EXPECT_TRUE(st().layoutOn());
    EXPECT_TRUE(page->toggle()->on());
    test::press(page->toggle());
    EXPECT_FALSE(page->toggle()->on());
    // The same page, refreshed in place.
    EXPECT_EQ(view->page(), page);

    // Without a Russian source the page looks the same, but the switch cannot be turned on.
    fake.typingFix = false;
    fake.calls.clear();
    st().setStep(Step::ready);
    page = show<OnboardingLayoutPage>(Step::layout);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(visibleLabels(*page).contains(QStringLiteral("привет")));
    test::press(page->toggle());
    EXPECT_TRUE(fake.calls.isEmpty()) << fake.calls.join(", ").toStdString();
    EXPECT_FALSE(st().layoutOn());
    EXPECT_FALSE(page->toggle()->on());
}

TEST_F(OnboardingSidePagesTest, ThePolishPageOffersTheFreeKeysStoresNoKeyAsOffAndKeepsItsDetail) {
    fake.dictation = 54;
    fake.command = 61;
    st().refreshHotkeys();
    auto* page = show<OnboardingPolishPage>(Step::polish);
    ASSERT_NE(page, nullptr);
    OnboardingKeyMenu& picker = page->picker();
    EXPECT_EQ(codes(picker.options()), (QList<qint64>{60, 55}));
    EXPECT_EQ(picker.recommended(), 60);
    EXPECT_EQ(picker.selected(), 60);

    EXPECT_TRUE(test::choose(picker, QStringLiteral("без клавиши")));
    EXPECT_EQ(fake.calls, QStringList{"polishHotkey off"});
    EXPECT_EQ(st().polishKey(), std::nullopt);
    EXPECT_EQ(picker.selected(), std::nullopt);
    EXPECT_EQ(picker.accessibleName(), QStringLiteral("без клавиши"));
    EXPECT_TRUE(test::choose(picker, QStringLiteral("левый Ctrl")));
    EXPECT_EQ(fake.calls.last(), QStringLiteral("polishHotkey 55"));
    EXPECT_EQ(picker.selected(), 55);

    // The detail says how polish starts out, whatever the switch shows.
    const QString detail = QStringLiteral("По умолчанию выключено");
    EXPECT_FALSE(page->toggle()->on());
    EXPECT_TRUE(visibleLabels(*page).contains(detail));
    test::press(page->toggle());
    EXPECT_EQ(fake.calls.last(), QStringLiteral("polish 1"));
    EXPECT_TRUE(page->toggle()->on());
    EXPECT_TRUE(visibleLabels(*page).contains(detail));
    test::renderOffscreen(*view, QStringLiteral("polish-on-left-ctrl"));

    // With the command key off only the dictation key is left out, on the page already shown.
    fake.command.reset();
    st().refreshHotkeys();
    EXPECT_EQ(view->page(), page);
    EXPECT_EQ(codes(picker.options()), (QList<qint64>{61, 60, 55}));
}

}  // namespace
}  // namespace murmelo

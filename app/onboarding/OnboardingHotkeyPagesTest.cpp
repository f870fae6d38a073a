#include "onboarding/OnboardingHotkeyPages.h"

#include "onboarding/OnboardingTestSupport.h"
#include "base/Localization.h"
#include "onboarding/OnboardingKeyMenu.h"
#include "onboarding/OnboardingView.h"
#include "TestEnvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

namespace murmelo {
namespace {

using Phase = VoiceModelPreparationPhase;
using Demo = OnboardingCommandDemo;

using Owners = test::KeyKeepingOwners;

using test::codes;

using test::renderOffscreen;

using test::visibleLabels;

TEST(OnboardingKeyNames, TitleFaceAndSignOfEveryCode) {
    test::TestEnvironment env;
    struct Row {
        std::optional<qint64> code;
        const char* title;
        OnboardingKeyFace face;
        const char* sign;
    } const rows[] = {
        {54, "правый Ctrl", {"Ctrl", "правый", false}, "Ctrl"},
        {61, "правый Alt", {"Alt", "правый", false}, "Alt"},
        {60, "правый Shift", {"Shift", "правый", false}, "Shift"},
        {55, "левый Ctrl", {"Ctrl", "левый", true}, "Ctrl"},
        // Offered nowhere, but a stored choice keeps its name and leans left.
        {63, "Fn (🌐)", {"Fn", "fn", true}, "Fn"},
        {-1, "без клавиши", {"—", "", false}, "—"},
        {58, "без клавиши", {"—", "", false}, "—"},
        {std::nullopt, "без клавиши", {"—", "", false}, "—"},
    };
    for (const Row& r : rows) {
        const std::string at = r.code ? std::to_string(*r.code) : "none";
        EXPECT_EQ(onboardingHotkeyTitle(r.code), QString::fromUtf8(r.title)) << at;
        EXPECT_EQ(onboardingKeyFace(r.code), r.face) << at;
        EXPECT_EQ(OnboardingCommand::keySign(r.code), QString::fromUtf8(r.sign)) << at;
    }
}

TEST(OnboardingKeyNames, MenuEntriesWithAndWithoutTheNoKeyEntry) {
    test::TestEnvironment env;
    using Entry = OnboardingKeyMenu::Entry;
    // Fn never reaches an X11 program: no list offers it.
    EXPECT_EQ(OnboardingKeyMenu::entries(pickableHotkeys(), 54, false),
              (QList<Entry>{{QStringLiteral("правый Ctrl · советуем"), 54},
                            {QStringLiteral("правый Alt"), 61},
                            {QStringLiteral("правый Shift"), 60},
                            {QStringLiteral("левый Ctrl"), 55}}));
    // The no-key entry comes first with a divider after it; a recommendation not on offer
    // marks nothing.
    EXPECT_EQ(OnboardingKeyMenu::entries(OnboardingCommand::commandOptions(61), 61, true),
              (QList<Entry>{{QStringLiteral("без клавиши"), std::nullopt, true},
                            {QStringLiteral("правый Ctrl"), 54},
                            {QStringLiteral("правый Shift"), 60},
                            {QStringLiteral("левый Ctrl"), 55}}));
}

TEST(OnboardingKeyNames, CommandOptionsLeaveOutTheDictationKey) {
    const struct {
        qint64 dictation;
        QList<qint64> offered;
    } rows[] = {
        {54, {61, 60, 55}}, {61, {54, 60, 55}}, {60, {54, 61, 55}},
        {55, {54, 61, 60}}, {63, {54, 61, 60, 55}}, {58, {54, 61, 60, 55}},
    };
    for (const auto& r : rows) EXPECT_EQ(codes(OnboardingCommand::commandOptions(r.dictation)), r.offered) << r.dictation;
}

// The shadowed picture is kept between frames of the float; a new key is drawn with its own.
TEST(OnboardingKeyMenuPicture, ARepaintAfterAnotherKeyShowsThatKeyAsAFreshPickerDoes) {
    const QList<HotkeyDef> options(HOTKEY_OPTIONS().begin(), HOTKEY_OPTIONS().end());
    const auto picker = [&](qint64 code) {
        return std::make_unique<OnboardingKeyMenu>(code, options, 54, false, Water{false, false}, QColor(Qt::blue), -2.4,
                                                   false, [](std::optional<qint64>) {});
    };
    auto shown = picker(54);
    const QImage first = renderOffscreen(*shown);
    EXPECT_EQ(renderOffscreen(*shown), first);
    shown->setSelected(55);
    const QImage changed = renderOffscreen(*shown);
    EXPECT_NE(changed, first);
    EXPECT_EQ(changed, renderOffscreen(*picker(55)));
}

TEST(OnboardingKeyMenuPose, FloatingLiftsAndStraightensTheKey) {
    const auto rest = OnboardingKeyMenu::pose(-2.4, 0), up = OnboardingKeyMenu::pose(-2.4, 1);
    EXPECT_DOUBLE_EQ(rest.rotation, -2.4);
    EXPECT_DOUBLE_EQ(rest.rise, 0);
    EXPECT_NEAR(up.rotation, 0.62 * -2.4, 1e-12);
    EXPECT_DOUBLE_EQ(up.rise, 4);
}

class OnboardingHotkeyPagesTest : public ::testing::Test {
protected:
    test::TestEnvironment env;
    Owners owners;
    OnboardingState st{owners};
    Phase phase = Phase::idle;
    QList<qint64> dictationPicks, commandPicks;

    OnboardingActions actions() {
        OnboardingActions a = OnboardingActions::noop();
        // As the controller does: store the key, then read the keys back.
        a.pickDictationKey = [this](qint64 code) {
            dictationPicks << code;
            st.selectDictationKey(code);
        };
        a.pickCommandKey = [this](qint64 code) {
            commandPicks << code;
            st.selectCommandKey(code);
        };
        return a;
    }
    static void choose(OnboardingKeyMenu& picker, const QString& title) {
        std::unique_ptr<QMenu> menu(picker.buildMenu(nullptr));
        for (QAction* a : menu->actions())
            if (a->text() == title) return a->trigger();
        ADD_FAILURE() << "no entry " << title.toStdString();
    }
};

TEST_F(OnboardingHotkeyPagesTest, VoiceTitleFollowsThePhaseOnTheShownPage) {
    OnboardingVoicePage page(st, [this] { return phase; }, actions(), false, false);
    page.resize(1040, 560);
    const struct {
        Phase phase;
        const char* title;
        const char* name;
    } rows[] = {
        {Phase::idle, "Пока всё готовится,\nвыберите кнопку.", "voice-idle"},
        {Phase::downloading, "Пока всё готовится,\nвыберите кнопку.", "voice-downloading"},
        {Phase::verifying, "Пока всё готовится,\nвыберите кнопку.", "voice-verifying"},
        {Phase::ready, "Держите кнопку\nи говорите.", "voice-ready"},
        {Phase::failed, "Голосовой ввод\nещё не готов.", "voice-failed"},
    };
    for (const auto& r : rows) {
        phase = r.phase;
        page.refresh();
        EXPECT_EQ(page.title(), QString::fromUtf8(r.title)) << r.name;
        EXPECT_EQ(OnboardingVoice::title(r.phase), QString::fromUtf8(r.title)) << r.name;
        const QImage image = renderOffscreen(page, QString::fromLatin1(r.name));
        // Something is drawn: the card and the key are opaque somewhere in the middle.
        EXPECT_GT(qAlpha(image.pixel(image.width() * 3 / 4, image.height() / 2)), 0) << r.name;
    }
    EXPECT_TRUE(visibleLabels(page).contains(QStringLiteral("Речь распознаётся на компьютере — без отправки записи.")));
}

TEST_F(OnboardingHotkeyPagesTest, VoicePickerOffersEveryKeyAndPassesEveryChoiceOn) {
    OnboardingVoicePage page(st, [this] { return phase; }, actions(), false, false);
    OnboardingKeyMenu& picker = page.picker();
    EXPECT_EQ(codes(picker.options()), (QList<qint64>{54, 61, 60, 55}));
    EXPECT_EQ(picker.recommended(), 54);
    EXPECT_EQ(picker.accessibleName(), QStringLiteral("правый Ctrl"));
    choose(picker, QStringLiteral("левый Ctrl"));
    // The key already chosen is passed on again.
    choose(picker, QStringLiteral("левый Ctrl"));
    EXPECT_EQ(dictationPicks, (QList<qint64>{55, 55}));
    page.refresh();
    EXPECT_EQ(picker.selected(), 55);
    EXPECT_EQ(picker.accessibleName(), QStringLiteral("левый Ctrl"));
}

TEST_F(OnboardingHotkeyPagesTest, ExampleButtonsSwapTheCardAndOnlyReplyAsksForReview) {
    OnboardingCommandPage page(st, actions(), false, false);
    page.resize(1040, 560);
    QObject::connect(&st, &OnboardingState::changed, &page, [&page] { page.refresh(); });
    const QList<QAbstractButton*> buttons = page.exampleButtons();
    ASSERT_EQ(buttons.size(), 3);
    const struct {
        int button;
        Demo demo;
        const char* prompt;
        bool review;
        const char* name;
    } rows[] = {
        {1, Demo::explain, "«Объясни простыми словами»", false, "command-explain"},
        {2, Demo::recipe, "«Пересчитай ингредиенты на двоих»", false, "command-recipe"},
        {0, Demo::reply, "«Подтверди встречу и скажи, что пришлю материалы сегодня»", true, "command-reply"},
    };
    for (const auto& r : rows) {
        buttons[r.button]->click();
        EXPECT_EQ(st.commandDemo(), r.demo) << r.name;
        EXPECT_EQ(page.prompt(), QString::fromUtf8(r.prompt)) << r.name;
        EXPECT_EQ(page.source(), OnboardingCommand::example(r.demo).source) << r.name;
        EXPECT_EQ(page.result(), OnboardingCommand::example(r.demo).result) << r.name;
        EXPECT_EQ(page.reviewShown(), r.review) << r.name;
        EXPECT_EQ(visibleLabels(page).contains(QStringLiteral("Вы проверяете и отправляете сами.")), r.review) << r.name;
        EXPECT_EQ(page.keySign(), QStringLiteral("Alt")) << r.name;
        renderOffscreen(page, QString::fromLatin1(r.name));
    }
    EXPECT_EQ(OnboardingCommand::example(Demo::recipe).source.count(QLatin1Char('\n')), 1);
}

TEST_F(OnboardingHotkeyPagesTest, DictationOnTheCommandKeyLeavesTheCommandPageWithoutOne) {
    OnboardingView view(st, {}, actions(), false);
    auto* voice = dynamic_cast<OnboardingVoicePage*>(view.page());
    ASSERT_NE(voice, nullptr);
    choose(voice->picker(), QStringLiteral("правый Alt"));
    EXPECT_EQ(st.dictationKey(), 61);
    EXPECT_EQ(st.commandKey(), std::nullopt);

    st.setStep(OnboardingStep::command);
    auto* command = dynamic_cast<OnboardingCommandPage*>(view.page());
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(codes(command->picker().options()), (QList<qint64>{54, 60, 55}));
    EXPECT_EQ(command->picker().recommended(), 61);
    EXPECT_EQ(command->picker().selected(), std::nullopt);
    EXPECT_EQ(command->keySign(), QStringLiteral("—"));
    EXPECT_FALSE(view.primaryButton()->isEnabled());
    // The page says why it rests, and offers a free key.
    EXPECT_FALSE(command->missingKeyLine()->isHidden());
    EXPECT_TRUE(command->missingKeyLine()->text().contains(QStringLiteral("«правый Alt» уже занята диктовкой")))
        << command->missingKeyLine()->text().toStdString();
    EXPECT_FALSE(command->takeKeyLink()->isHidden());
    EXPECT_EQ(command->takeKeyLink()->text(), QStringLiteral("Взять правый Ctrl"));
    renderOffscreen(view, QStringLiteral("command-without-key"));

    command->takeKeyLink()->click();
    EXPECT_EQ(commandPicks, (QList<qint64>{54}));
    EXPECT_EQ(command->keySign(), QStringLiteral("Ctrl"));
    EXPECT_TRUE(view.primaryButton()->isEnabled());
    EXPECT_TRUE(command->missingKeyLine()->isHidden());
    EXPECT_TRUE(command->takeKeyLink()->isHidden());

    choose(command->picker(), QStringLiteral("левый Ctrl"));
    EXPECT_EQ(commandPicks, (QList<qint64>{54, 55}));
    EXPECT_EQ(command->picker().selected(), 55);
    EXPECT_EQ(command->keySign(), QStringLiteral("Ctrl"));
    EXPECT_TRUE(view.primaryButton()->isEnabled());
    // The same page was refreshed in place, not built anew.
    EXPECT_EQ(view.page(), command);
}

}  // namespace
}  // namespace murmelo

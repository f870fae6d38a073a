#include "onboarding/OnboardingCorePages.h"

#include "TestEnvironment.h"
#include "onboarding/OnboardingControls.h"
#include "onboarding/OnboardingFoundation.h"
#include "onboarding/OnboardingHotkeyPages.h"
#include "onboarding/OnboardingSidePages.h"
#include "onboarding/OnboardingTestSupport.h"
#include "onboarding/OnboardingView.h"
#include "onboarding/PermissionsStatus.h"
#include "platform/Service.h"
#include "sim/SimAudioInput.h"
#include "sim/SimColorScheme.h"
#include "sim/SimPermissions.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <gtest/gtest.h>
#include <memory>

namespace murmelo {
namespace {

using Step = OnboardingStep;
using Phase = VoiceModelPreparationPhase;

using test::visibleLabels;

QString detailOf(const OnboardingOption* o) { return o->detailLabel()->text(); }

TEST(OnboardingReadyTexts, KeyCapsPolishDetailLayoutDetailAndModelLine) {
    test::TestEnvironment env;
    const struct {
        std::optional<qint64> code;
        const char* cap;
        const char* polish;
    } keys[] = {
        {54, "Ctrl", "правый Ctrl"},
        {55, "Ctrl", "левый Ctrl"},
        // Right Shift is the one key the option names with a capital.
        {60, "Shift", "Правый Shift"},
        {61, "Alt", "правый Alt"},
        {63, "Fn", "Fn (🌐)"},
        {58, "—", "без клавиши"},
        {-1, "—", "без клавиши"},
        {std::nullopt, "—", "без клавиши"},
    };
    for (const auto& k : keys) {
        const std::string at = k.code ? std::to_string(*k.code) : "none";
        EXPECT_EQ(OnboardingReady::keyGlyph(k.code), QString::fromUtf8(k.cap)) << at;
        EXPECT_EQ(OnboardingReady::polishDetail(k.code), QString::fromUtf8(k.polish)) << at;
    }
    EXPECT_EQ(OnboardingReady::layoutDetail(true), QStringLiteral("ghbdtn → привет"));
    EXPECT_EQ(OnboardingReady::layoutDetail(false), QStringLiteral("Недоступно для выбранного языка"));
    // The model line tells how the model stands; a failure is never told as a download.
    const struct {
        OnboardingReady::ModelLineInput in;
        const char* line;
    } lines[] = {
        {{Phase::idle}, "Голосовая модель продолжает скачиваться в фоне."},
        {{Phase::downloading, 0}, "Голосовая модель продолжает скачиваться в фоне."},
        {{Phase::downloading, 0.376}, "Голосовая модель скачивается в фоне: 37 %."},
        {{Phase::verifying, 1}, "Голосовая модель скачана и проверяется."},
        {{Phase::ready, 1}, "Голосовой ввод готов."},
        {{Phase::failed, 0, "нет подключения к интернету", 1},
         "Голосовая модель не скачалась: нет подключения к интернету. Её можно скачать и позже — в настройках, на "
         "странице «Диктовка»."},
        {{Phase::failed, 0, "сервер моделей не отвечает", 3},
         "Попытка 3 не удалась: сервер моделей не отвечает. Модель можно скачать и позже — в настройках, на "
         "странице «Диктовка»."},
    };
    for (const auto& l : lines) EXPECT_EQ(OnboardingReady::modelLine(l.in), QString::fromUtf8(l.line)) << l.line;
}

// The core pages in the frame, with the readings the permissions and ready pages show.
class OnboardingCorePagesTest : public test::OnboardingFrameTest {
protected:
    OnboardingCorePagesTest() {
        makeView(OnboardingReadings{[this] { return fake.mic; },       [this] { return fake.ax; },
                                    [this] { return fake.failed; },    [this] { return phase; },
                                    [this] { return micDenied; },      [this] { return fake.typingFix; },
                                    [this] { return OnboardingReady::ModelLineInput{phase, 0, failure, attempt}; }});
    }
    void next() { test::press(view->primaryButton()); }

    sim::SimPermissions system;
    ScopedService<Permissions> permissionsScope{static_cast<Permissions&>(system)};
    Phase phase = Phase::downloading;
    QString failure;
    int attempt = 1;
    bool micDenied = false;
};

TEST_F(OnboardingCorePagesTest, TheWholeFlowThroughNextRendersEveryPageInBothAppearances) {
    sim::SimColorScheme scheme;
    ScopedService<ColorScheme> scope(scheme);
    struct Row {
        Step step;
        const char* title;  // the page's own headline
        const char* primary;
        const char* indicator;
        const char* name;
    };
    const Row rows[] = {
        {Step::voice, nullptr, "Дальше", "1 из 5", "voice"},
        {Step::command, nullptr, "Дальше", "2 из 5", "command"},
        {Step::selection, "Выделите текст.\nДействия рядом.", "Дальше", "3 из 5", "selection"},
        {Step::permissions, "Осталось два разрешения.", "Разрешить", "4 из 5", "permissions"},
        {Step::ready, "Готово. Можно пользоваться.", "Начать", "5 из 5", "ready"},
    };
    for (bool dark : {false, true}) {
        scheme.set(dark);
        fake.mic = fake.ax = false;
        st().setStep(Step::voice);
        for (const Row& r : rows) {
            const std::string at = std::string(r.name) + (dark ? " dark" : " light");
            ASSERT_EQ(st().step(), r.step) << at;
            ASSERT_NE(view->page(), nullptr) << at;
            EXPECT_EQ(view->size(), QSize(1040, 720)) << at;
            EXPECT_EQ(view->primaryButton()->text(), QString::fromUtf8(r.primary)) << at;
            ASSERT_NE(view->indicator(), nullptr) << at;
            EXPECT_EQ(view->indicator()->accessibleName(), QString::fromUtf8(r.indicator)) << at;
            if (r.title) {
                EXPECT_TRUE(visibleLabels(*view->page()).contains(QString::fromUtf8(r.title))) << at;
            }
            test::renderOffscreen(*view, QString::fromLatin1(r.name) + (dark ? "-dark" : ""));
            // The page draws over a good part of its place, not a blank.
            const QImage page = test::renderOffscreen(*view->page());
            int drawn = 0, samples = 0;
            for (int y = 0; y < page.height(); y += 8)
                for (int x = 0; x < page.width(); x += 8, ++samples) drawn += qAlpha(page.pixel(x, y)) > 0;
            EXPECT_GT(drawn, samples / 10) << at;
            if (r.step == Step::permissions) {
                // The primary asks for what is missing, microphone first, and moves on once
                // both are granted.
                next();
                EXPECT_EQ(fake.calls.last(), QStringLiteral("request mic")) << at;
                fake.mic = true;
                next();
                EXPECT_EQ(fake.calls.last(), QStringLiteral("request AX")) << at;
                EXPECT_EQ(st().step(), Step::permissions) << at;
                fake.ax = true;
                view->refresh();
                EXPECT_EQ(view->primaryButton()->text(), QStringLiteral("Дальше")) << at;
            }
            if (r.step != Step::ready) next();
        }
    }
}

TEST_F(OnboardingCorePagesTest, NothingOnTheSelectionPageRespondsAndOnlyTheFirstChipIsLit) {
    auto* page = show<OnboardingSelectionPage>(Step::selection);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->chips(), (QStringList{"Как носитель", "Сократить", "Перевести", "•••"}));
    EXPECT_EQ(page->litChip(), 0);
    const QStringList shown = visibleLabels(*page);
    for (const char* text : {"Заметки", "Черновик", "Сообщение хозяину квартиры", "Как носитель", "Заменить  Ctrl+↩"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
    EXPECT_TRUE(page->findChildren<QAbstractButton*>().isEmpty());
    // "•••" takes 9 points each side, the others 11.
    const QFontMetricsF fm(OnboardingFont::choice());
    for (QWidget* chip : page->findChildren<QWidget*>()) {
        const QString title = chip->accessibleName();
        if (!page->chips().contains(title)) continue;
        const double pad = title == QStringLiteral("•••") ? 9 : 11;
        EXPECT_EQ(chip->width(), int(std::ceil(fm.horizontalAdvance(title) + 2 * pad))) << title.toStdString();
        EXPECT_EQ(chip->height(), 38);
    }
}

TEST_F(OnboardingCorePagesTest, PermissionCardsFollowTheStatusAndAskThroughTheirActions) {
    auto* page = show<OnboardingPermissionsPage>(Step::permissions);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(visibleLabels(*page).contains(QStringLiteral("Разрешение на запись экрана не понадобится.")));
    const auto button = [](PermissionCard* c) { return c->requestButton() ? c->requestButton()->text() : QString(); };
    EXPECT_EQ(button(page->micCard()), QStringLiteral("Разрешить"));
    EXPECT_EQ(button(page->axCard()), QStringLiteral("Открыть"));
    EXPECT_EQ(page->micCard()->parentWidget()->maximumWidth(), 720);
    EXPECT_EQ(page->title(), QStringLiteral("Осталось два разрешения."));

    test::press(page->micCard()->requestButton());
    EXPECT_EQ(fake.calls, QStringList{"request mic"});
    micDenied = true;
    view->refresh();
    EXPECT_EQ(button(page->micCard()), QStringLiteral("Открыть настройки…"));
    EXPECT_TRUE(visibleLabels(*page).contains(QStringLiteral("Чтобы слышать вас во время голосового ввода")));
    test::press(page->axCard()->requestButton());
    EXPECT_EQ(fake.calls.last(), QStringLiteral("request AX"));

    // Where no settings panel can be opened, a card still missing its permission says what to
    // do by hand.
    system.panesKnown = false;
    view->refresh();
    EXPECT_TRUE(visibleLabels(*page).contains(PermissionsStatus::paneInstruction(PermissionPane::microphone)));
    EXPECT_TRUE(visibleLabels(*page).contains(PermissionsStatus::paneInstruction(PermissionPane::accessibility)));
    // With no sound server there is no microphone to choose: the card says what is missing.
    sim::SimAudioInput microphone;
    ScopedService<AudioInput> microphoneScope(microphone);
    microphone.noServer = true;
    view->refresh();
    EXPECT_TRUE(visibleLabels(*page).contains(QStringLiteral(
        "Звуковой сервер (PulseAudio или PipeWire) не запущен — микрофон появится, как только он запустится")));
    microphone.noServer = false;

    // A grant turns the card to its mark, without a button; the headline counts what is left.
    micDenied = false;
    fake.mic = true;
    view->refresh();
    EXPECT_EQ(page->title(), QStringLiteral("Осталось одно разрешение."));
    fake.ax = true;
    view->refresh();
    EXPECT_EQ(page->title(), QStringLiteral("Оба разрешения есть."));
    EXPECT_EQ(view->page(), page);
    EXPECT_EQ(page->micCard()->badgeText(), QStringLiteral("✓"));
    EXPECT_EQ(page->axCard()->badgeText(), QStringLiteral("✓"));
    EXPECT_EQ(page->micCard()->requestButton(), nullptr);
    EXPECT_EQ(page->axCard()->requestButton(), nullptr);
    // The replaced cards are gone, not hidden behind the new ones.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int cards = 0;
    for (QWidget* w : page->findChildren<QWidget*>()) cards += dynamic_cast<PermissionCard*>(w) != nullptr;
    EXPECT_EQ(cards, 2);
}

TEST_F(OnboardingCorePagesTest, ReadyTilesShowTheChosenKeysAndTheOptionsRunTheirToggles) {
    const struct {
        qint64 dictation;
        std::optional<qint64> command;
        QStringList caps, names;
    } cases[] = {
        {54, 61, {"Ctrl", "Alt", "Aa"}, {"правый Ctrl", "правый Alt"}},
        {55, std::nullopt, {"Ctrl", "—", "Aa"}, {"левый Ctrl", "без клавиши"}},
        {63, 60, {"Fn", "Shift", "Aa"}, {"Fn (🌐)", "правый Shift"}},
    };
    for (const auto& c : cases) {
        fake.dictation = c.dictation;
        fake.command = c.command;
        st().refreshHotkeys();
        auto* page = show<OnboardingReadyPage>(Step::ready);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->tileSymbols(), c.caps) << c.dictation;
        EXPECT_EQ(page->tileKeyNames(), c.names) << c.dictation;
        EXPECT_TRUE(visibleLabels(*page).contains(QStringLiteral("Команда")));
    }

    auto* page = dynamic_cast<OnboardingReadyPage*>(view->page());
    fake.meetings = fake.clipboard = false;
    st().refreshSettings();
    const struct {
        OnboardingOption* (OnboardingReadyPage::*option)() const;
        const char* call;
        bool (OnboardingState::*on)() const;
    } toggles[] = {
        {&OnboardingReadyPage::layoutOption, "layout 1", &OnboardingState::layoutOn},
        {&OnboardingReadyPage::polishOption, "polish 1", &OnboardingState::polishOn},
        {&OnboardingReadyPage::meetingsOption, "meetings 1", &OnboardingState::meetingsOn},
        {&OnboardingReadyPage::clipboardOption, "clipboard 1", &OnboardingState::clipboardOn},
    };
    for (const auto& t : toggles) {
        OnboardingSwitch* before = ((*page).*t.option)()->toggle();
        EXPECT_FALSE(before->on()) << t.call;
        // A screen reader hears a toggle by the setting's name, and its state.
        EXPECT_TRUE(before->isCheckable()) << t.call;
        EXPECT_FALSE(before->isChecked()) << t.call;
        EXPECT_FALSE(before->accessibleName().isEmpty()) << t.call;
        EXPECT_TRUE(visibleLabels(*((*page).*t.option)()).contains(before->accessibleName())) << t.call;
        test::press(before);
        EXPECT_EQ(fake.calls.last(), QString::fromLatin1(t.call));
        EXPECT_TRUE((st().*t.on)()) << t.call;
        EXPECT_TRUE(((*page).*t.option)()->toggle()->on()) << t.call;
        EXPECT_TRUE(((*page).*t.option)()->toggle()->isChecked()) << t.call;
    }
    EXPECT_EQ(view->page(), page);
    EXPECT_EQ(page->meetingsOption()->link(), nullptr);
    EXPECT_EQ(page->clipboardOption()->link(), nullptr);
    test::press(page->polishOption()->link());
    EXPECT_EQ(st().step(), Step::polish);
    st().setStep(Step::ready);
    page = dynamic_cast<OnboardingReadyPage*>(view->page());
    test::press(page->layoutOption()->link());
    EXPECT_EQ(st().step(), Step::layout);
}

// Polish needs the local corrector: without one the ready page's and the polish page's
// switches rest with the reason in place of their detail and a press switches nothing on;
// with one they work as before.
TEST_F(OnboardingCorePagesTest, ThePolishSwitchesRestWithTheReasonWhileNoCorrectorCanStart) {
    const QString reason = QStringLiteral("Недоступно: в этой сборке нет локального корректора");
    for (bool installed : {false, true}) {
        SCOPED_TRACE(installed ? "corrector installed" : "no corrector");
        fake.polish = false;
        fake.correctorMissing = installed ? QString() : reason;
        st().refreshSettings();
        st().setStep(Step::polish);
        auto* ready = show<OnboardingReadyPage>(Step::ready);
        ASSERT_NE(ready, nullptr);
        EXPECT_EQ(detailOf(ready->polishOption()) == reason, !installed);
        EXPECT_EQ(ready->polishOption()->toggle()->isEnabled(), installed);
        EXPECT_TRUE(ready->polishOption()->link()->isEnabled()) << "what polish does can still be read";
        fake.calls.clear();
        fake.actions.togglePolish();
        EXPECT_EQ(fake.calls, installed ? QStringList{"polish 1"} : QStringList{});
        EXPECT_EQ(st().polishOn(), installed);

        fake.polish = false;
        st().refreshSettings();
        auto* side = show<OnboardingPolishPage>(Step::polish);
        ASSERT_NE(side, nullptr);
        EXPECT_EQ(visibleLabels(*side).contains(reason), !installed);
        EXPECT_EQ(visibleLabels(*side).contains(QStringLiteral("По умолчанию выключено")), installed);
        EXPECT_EQ(side->toggle()->isEnabled(), installed);
    }
}

TEST_F(OnboardingCorePagesTest, ReadyPageWithoutARussianSourceOrPolishKeyAndAsTheModelComesReady) {
    fake.typingFix = false;
    fake.polishKeyCode.reset();
    st().refreshHotkeys();
    auto* page = show<OnboardingReadyPage>(Step::ready);
    ASSERT_NE(page, nullptr);
    OnboardingOption* layout = page->layoutOption();
    EXPECT_EQ(detailOf(layout), QStringLiteral("Недоступно для выбранного языка"));
    EXPECT_FALSE(layout->isEnabled());
    auto* faded = dynamic_cast<QGraphicsOpacityEffect*>(layout->graphicsEffect());
    ASSERT_NE(faded, nullptr);
    EXPECT_DOUBLE_EQ(faded->opacity(), 0.55);
    // Neither the switch nor the link responds.
    fake.calls.clear();
    layout->toggle()->click();
    layout->link()->click();
    EXPECT_TRUE(fake.calls.isEmpty()) << fake.calls.join(", ").toStdString();
    EXPECT_EQ(st().step(), Step::ready);
    EXPECT_FALSE(st().layoutOn());
    EXPECT_EQ(detailOf(page->polishOption()), QStringLiteral("без клавиши"));
    EXPECT_EQ(page->polishOption()->graphicsEffect(), nullptr);

    // The Russian layout comes on: the next refresh offers the option.
    fake.typingFix = true;
    view->refresh();
    EXPECT_TRUE(page->layoutOption()->isEnabled());
    EXPECT_EQ(page->layoutOption()->graphicsEffect(), nullptr);
    EXPECT_EQ(detailOf(page->layoutOption()), QStringLiteral("ghbdtn → привет"));

    const QColor cap = Water{false, true}.cap(), teal = Water{false, false}.teal();
    EXPECT_EQ(page->modelLine()->text(), QStringLiteral("Голосовая модель продолжает скачиваться в фоне."));
    EXPECT_EQ(page->modelLine()->palette().color(QPalette::WindowText), cap);
    EXPECT_TRUE(page->laterLink()->isHidden());
    EXPECT_EQ(page->title(), QStringLiteral("Готово. Можно пользоваться."));

    // A failed download is told with its reason, and the flow can end without the model.
    phase = Phase::failed;
    failure = QStringLiteral("нет подключения к интернету");
    fake.failed = true;
    view->refresh();
    EXPECT_TRUE(page->modelLine()->text().startsWith(QStringLiteral("Голосовая модель не скачалась: нет подключения")));
    EXPECT_EQ(page->modelLine()->palette().color(QPalette::WindowText), (Water{false, true}.warn()));
    EXPECT_EQ(view->primaryButton()->text(), QStringLiteral("Повторить"));
    ASSERT_FALSE(page->laterLink()->isHidden());
    EXPECT_EQ(page->laterLink()->accessibleName(), QStringLiteral("Закончить без модели"));
    EXPECT_EQ(page->title(), QStringLiteral("Почти готово.")) << "no claim that voice input works";
    test::renderOffscreen(*view, QStringLiteral("ready-model-failed"));
    fake.failed = false;

    phase = Phase::ready;
    view->refresh();
    EXPECT_EQ(page->modelLine()->text(), QStringLiteral("Голосовой ввод готов."));
    EXPECT_EQ(page->title(), QStringLiteral("Готово. Можно пользоваться."));
    EXPECT_EQ(page->modelLine()->palette().color(QPalette::WindowText), teal);
    EXPECT_TRUE(page->laterLink()->isHidden());
}

}  // namespace
}  // namespace murmelo

namespace murmelo {
namespace {

// The keyboard walks the introduction as the footer does: Return goes on, Escape goes back,
// and neither does what the buttons would not; on the first page, with no way back, Escape
// closes the window as its close button does.
TEST_F(OnboardingCorePagesTest, ReturnGoesOnAndEscapeGoesBack) {
    const auto key = [&](int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &press);
    };
    st().setStep(Step::voice);
    fake.calls.clear();
    key(Qt::Key_Escape);
    EXPECT_EQ(st().step(), Step::voice);
    EXPECT_TRUE(fake.calls.contains("window close")) << fake.calls.join(", ").toStdString();
    st().setStep(Step::voice);
    key(Qt::Key_Return);
    EXPECT_EQ(st().step(), Step::command);
    key(Qt::Key_Escape);
    EXPECT_EQ(st().step(), Step::voice);
    key(Qt::Key_Enter);
    EXPECT_EQ(st().step(), Step::command);
    // Without a command key the primary rests: Return does nothing either.
    fake.command.reset();
    st().refreshHotkeys();
    key(Qt::Key_Return);
    EXPECT_EQ(st().step(), Step::command);
}

}  // namespace
}  // namespace murmelo

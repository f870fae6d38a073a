#include "onboarding/OnboardingView.h"
#include "ui/AppPalette.h"

#include "onboarding/OnboardingTestSupport.h"
#include "base/Localization.h"
#include "onboarding/OnboardingAccents.h"
#include "onboarding/OnboardingCorePages.h"
#include "onboarding/OnboardingFoundation.h"
#include "onboarding/OnboardingMotion.h"
#include "onboarding/OnboardingWindow.h"
#include "TestEnvironment.h"
#include "platform/Service.h"
#include "sim/SimColorScheme.h"
#include "sim/SimScreens.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace murmelo {
namespace {

using Step = OnboardingStep;
using namespace OnboardingFrame;

using Owners = test::KeyKeepingOwners;

Input in(Step step, bool permissionsOnly = false, bool mic = false, bool ax = false, bool failed = false,
         std::optional<qint64> command = 61) {
    return {step, permissionsOnly, command, mic, ax, failed};
}

TEST(OnboardingFrameRules, PrimaryTitleBackButtonAndIndicatorFollowTheStep) {
    struct Row {
        const char* name;
        Input input;
        const char* title;
        bool back;
        std::optional<int> position;
    };
    const Row rows[] = {
        {"voice", in(Step::voice), "Дальше", false, 0},
        {"command", in(Step::command), "Дальше", true, 1},
        {"selection", in(Step::selection), "Дальше", true, 2},
        {"permissions, none granted", in(Step::permissions), "Разрешить", true, 3},
        {"permissions, microphone only", in(Step::permissions, false, true, false), "Разрешить", true, 3},
        {"permissions, both granted", in(Step::permissions, false, true, true), "Дальше", true, 3},
        {"ready", in(Step::ready), "Начать", true, 4},
        {"layout", in(Step::layout), "Начать", true, std::nullopt},
        {"polish", in(Step::polish), "Начать", true, std::nullopt},
        // A failed model shows its retry only on the last pages: before them the status area
        // carries its own.
        {"voice after a model failure", in(Step::voice, false, false, false, true), "Дальше", false, 0},
        {"permissions after a model failure", in(Step::permissions, false, true, true, true), "Дальше", true, 3},
        {"ready after a model failure", in(Step::ready, false, true, true, true), "Повторить", true, 4},
        {"layout after a model failure", in(Step::layout, false, true, true, true), "Повторить", true, std::nullopt},
        {"polish after a model failure", in(Step::polish, false, true, true, true), "Повторить", true, std::nullopt},
        {"permissions-only, missing", in(Step::permissions, true, true, false), "Разрешить", false, std::nullopt},
        {"permissions-only, granted", in(Step::permissions, true, true, true), "Начать", false, std::nullopt},
        // The permission rule comes before the model's retry.
        {"permissions-only, granted, model failed", in(Step::permissions, true, true, true, true), "Начать", false,
         std::nullopt},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(primaryTitle(r.input), QString::fromUtf8(r.title)) << r.name;
        EXPECT_EQ(backShown(r.input), r.back) << r.name;
        EXPECT_EQ(indicatorPosition(r.input), r.position) << r.name;
    }
}

TEST(OnboardingFrameRules, PrimaryIsDisabledOnlyOnTheCommandPageWithoutACommandKey) {
    for (Step step : OnboardingSteps::allCases) {
        EXPECT_TRUE(primaryEnabled(in(step))) << int(step);
        EXPECT_EQ(primaryEnabled(in(step, false, false, false, false, std::nullopt)), step != Step::command) << int(step);
    }
    EXPECT_EQ(indicatorLabel(2), QStringLiteral("3 из 5"));
    EXPECT_EQ(indicatorLabel(4), QStringLiteral("5 из 5"));
}

TEST(OnboardingFrameRules, CapsulesMarkThePassedTheCurrentAndTheComingPages) {
    for (bool dark : {false, true}) {
        const Water wp{dark, false}, ws{dark, true};
        const Capsule current = capsule(4, 4, dark), passed = capsule(0, 4, dark), ahead = capsule(1, 0, dark);
        EXPECT_EQ(current.size, QSizeF(20, 6));
        EXPECT_EQ(current.fill, wp.teal());
        EXPECT_EQ(passed.size, QSizeF(6, 6));
        EXPECT_EQ(passed.fill, withOpacity(wp.teal(), 0.28));
        EXPECT_EQ(ahead.size, QSizeF(6, 6));
        EXPECT_EQ(ahead.fill, withOpacity(ws.swOff(), 0.64));
    }
}

// --- The view, rendered offscreen ------------------------------------------------------------

struct Recorded {
    QStringList calls;
    OnboardingActions actions() {
        OnboardingActions a = OnboardingActions::noop();
        a.next = [this] { calls << "next"; };
        a.back = [this] { calls << "back"; };
        a.close = [this] { calls << "close"; };
        return a;
    }
};

class OnboardingViewTest : public ::testing::Test {
protected:
    test::TestEnvironment env;
    Owners owners;
    OnboardingState st{owners};
    bool mic = false, ax = false, failed = false;
    Recorded recorded;
    OnboardingReadings readings() {
        return {[this] { return mic; }, [this] { return ax; }, [this] { return failed; }, {}, {}, {}};
    }

    static QImage render(QWidget& w, const QString& name = {}) { return test::renderOffscreen(w, name); }
    static void click(QWidget* w, QPoint at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
};

TEST_F(OnboardingViewTest, TheVoiceStepRendersClippedWithItsCapsulesAndNoBackButton) {
    OnboardingView view(st, readings(), recorded.actions(), false);
    ASSERT_EQ(view.size(), QSize(1040, 720));
    const QImage image = render(view, QStringLiteral("voice"));
    // Outside the rounded clip the corners stay clear; inside, the backdrop is opaque.
    for (QPoint corner : {QPoint(0, 0), QPoint(1039, 0), QPoint(0, 719), QPoint(1039, 719), QPoint(3, 3)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(qAlpha(image.pixel(520, 360)), 255);
    EXPECT_EQ(qAlpha(image.pixel(30, 360)), 255);

    // The current capsule is 20 wide, the others 6, with 7 between them.
    const QRectF row = indicatorRect();
    const int y = int(row.center().y());
    const QColor teal = Water{false, false}.teal();
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 && std::abs(a.blue() - b.blue()) < 8;
    };
    EXPECT_TRUE(near(image.pixelColor(int(row.left()) + 10, y), teal));
    EXPECT_TRUE(near(image.pixelColor(int(row.left()) + 17, y), teal));
    EXPECT_FALSE(near(image.pixelColor(int(row.left()) + 23, y), teal));
    const QColor gap = image.pixelColor(int(row.left()) + 23, y), dot = image.pixelColor(int(row.left()) + 30, y);
    EXPECT_NE(gap, dot) << "a 6-point dot follows the 7-point gap";

    EXPECT_EQ(view.backButton(), nullptr);
    ASSERT_NE(view.indicator(), nullptr);
    EXPECT_EQ(view.indicator()->accessibleName(), QStringLiteral("1 из 5"));
    EXPECT_EQ(view.closeButton()->geometry(), QRect(9, 9, 24, 24));
    EXPECT_EQ(view.primaryButton()->geometry(), QRect(824, 648, 178, 48));
    EXPECT_EQ(view.primaryButton()->text(), QStringLiteral("Дальше"));
    EXPECT_EQ(view.pageSlot()->objectName(), QStringLiteral("voicePage"));

    // The model status area stands at the trailing end of the top bar, centred on its row.
    auto* status = new QWidget;
    status->setFixedSize(274, 58);
    view.setModelStatus(status);
    EXPECT_EQ(view.modelStatusSlot()->geometry(), QRect(1040 - 38 - 274, 25, 274, 58));
    EXPECT_EQ(view.pageSlot()->geometry().top(), 25 + 58 + 12);
}

TEST_F(OnboardingViewTest, WithoutACommandKeyThePrimaryIsDrawnAtReducedOpacityAndIgnoresPresses) {
    st.setStep(Step::command);
    OnboardingView view(st, readings(), recorded.actions(), false);
    const QImage enabled = render(view);
    owners.command = -1;  // off
    st.refreshHotkeys();
    const QImage disabled = render(view, QStringLiteral("command-without-key"));
    QImage behind(view.size(), QImage::Format_ARGB32_Premultiplied);
    behind.fill(Qt::transparent);
    view.backdrop()->render(&behind, QPoint(), QRegion(), QWidget::DrawChildren);

    // A point of the surface away from the title: the button over the backdrop at 0.42.
    const QPoint at = primaryRect().topLeft().toPoint() + QPoint(10, 24);
    const QColor s = enabled.pixelColor(at), b = behind.pixelColor(at), d = disabled.pixelColor(at);
    EXPECT_NEAR(d.red(), 0.42 * s.red() + 0.58 * b.red(), 3);
    EXPECT_NEAR(d.green(), 0.42 * s.green() + 0.58 * b.green(), 3);
    EXPECT_NEAR(d.blue(), 0.42 * s.blue() + 0.58 * b.blue(), 3);

    click(view.primaryButton(), QPoint(89, 24));
    EXPECT_TRUE(recorded.calls.isEmpty());
    // Any key brings it back at once.
    st.selectCommandKey(63);
    click(view.primaryButton(), QPoint(89, 24));
    EXPECT_EQ(recorded.calls, QStringList{"next"});
}

TEST_F(OnboardingViewTest, ButtonsCallTheirActionsAndTheFrameFollowsTheReadings) {
    st.setStep(Step::permissions);
    mic = true;
    OnboardingView view(st, readings(), recorded.actions(), false);
    EXPECT_EQ(view.primaryButton()->text(), QStringLiteral("Разрешить"));
    ax = true;
    view.refresh();
    EXPECT_EQ(view.primaryButton()->text(), QStringLiteral("Дальше"));
    ASSERT_NE(view.backButton(), nullptr);
    EXPECT_EQ(view.backButton()->text(), QStringLiteral("Назад"));
    EXPECT_EQ(view.indicator()->accessibleName(), QStringLiteral("4 из 5"));

    click(view.backButton(), QPoint(5, 24));
    click(view.primaryButton(), QPoint(89, 24));
    // The close button answers on its circle only.
    click(view.closeButton(), QPoint(1, 1));
    click(view.closeButton(), QPoint(12, 12));
    EXPECT_EQ(recorded.calls, (QStringList{"back", "next", "close"}));

    st.setPermissionsOnly(true);
    EXPECT_EQ(view.backButton(), nullptr);
    EXPECT_EQ(view.indicator(), nullptr);
    EXPECT_EQ(view.primaryButton()->text(), QStringLiteral("Начать"));
    st.setStep(Step::layout);
    st.setPermissionsOnly(false);
    EXPECT_EQ(view.indicator(), nullptr);
    EXPECT_EQ(view.pageSlot()->objectName(), QStringLiteral("layoutPage"));
}

// The model reports its download many times a second; the frame and its pages are laid out
// again only when what they show of it changes: the phase, a failure, a whole per cent.
TEST_F(OnboardingViewTest, TheModelsReportsRefreshTheFrameOnlyWhenWhatItShowsChanges) {
    st.setStep(Step::ready);
    VoiceModelPreparationPhase phase = VoiceModelPreparationPhase::downloading;
    double progress = 0.101;
    QString failure;
    int reads = 0;
    OnboardingReadings r = readings();
    r.micGranted = [&] { ++reads; return mic; };  // read afresh at every refresh
    r.modelPhase = [&] { return phase; };
    r.modelDetail = [&] { return OnboardingReady::ModelLineInput{phase, progress, failure, 1}; };
    OnboardingView view(st, r, recorded.actions(), false);
    struct Report {
        const char* what;
        std::function<void()> change;
        bool refreshed;
    };
    const Report reports[] = {
        {"a finer step", [&] { progress = 0.109; }, false},
        {"a whole per cent", [&] { progress = 0.11; }, true},
        {"the same figures", [] {}, false},
        {"verifying", [&] { phase = VoiceModelPreparationPhase::verifying; progress = 1; }, true},
        {"a failure", [&] { phase = VoiceModelPreparationPhase::failed; failure = "HTTP 500"; failed = true; }, true},
        {"another reason", [&] { failure = "HTTP 404"; }, true},
    };
    for (const Report& report : reports) {
        const int before = reads;
        report.change();
        view.modelChanged();
        EXPECT_EQ(reads > before, report.refreshed) << report.what;
    }
    EXPECT_EQ(view.primaryButton()->text(), QStringLiteral("Повторить"));
}

// The window that only waits for a permission may stay up for hours: nothing in it moves, so
// no frame timer runs; the full introduction's backdrop breathes.
TEST_F(OnboardingViewTest, ThePermissionsOnlyWindowRunsNoMotionAndTheIntroductionsBackdropBreathes) {
    st.setPermissionsOnly(true);
    st.setStep(Step::permissions);
    OnboardingView view(st, readings(), recorded.actions(), true);
    view.show();
    EXPECT_FALSE(view.backdrop()->motion().running());
    EXPECT_FALSE(OnboardingMotion::anyRunning()) << "a frame timer left at rest";

    st.setPermissionsOnly(false);
    st.setStep(Step::voice);
    EXPECT_TRUE(view.backdrop()->motion().running());

    // Back to waiting: the breathing backdrop stops and stands in its rest pose.
    view.backdrop()->motion().seek(8);
    st.setPermissionsOnly(true);
    st.setStep(Step::permissions);
    EXPECT_FALSE(view.backdrop()->motion().running());
    EXPECT_EQ(view.backdrop()->motion().value(), 0);
}

TEST_F(OnboardingViewTest, TheWindowIsShapedByItsOutlineOnlyWithoutACompositor) {
    sim::SimScreens screens;
    ScopedService<Screens> scope(screens);
    OnboardingWindow window(st, readings(), recorded.actions(), [] {});
    screens.setCompositing(false);
    window.refreshShape();
    EXPECT_FALSE(window.mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(window.mask().contains(QPoint(1039, 719)));
    EXPECT_TRUE(window.mask().contains(QPoint(520, 0)));
    EXPECT_TRUE(window.mask().contains(QPoint(0, 360)));
    EXPECT_TRUE(window.mask().contains(QPoint(520, 360)));
    screens.setCompositing(true);
    window.refreshShape();
    EXPECT_TRUE(window.mask().isEmpty());
}

TEST_F(OnboardingViewTest, TheAppearanceIsReadAgainAtEveryRefresh) {
    sim::SimColorScheme scheme;
    ScopedService<ColorScheme> scope(scheme);
    OnboardingView view(st, readings(), recorded.actions(), false);
    EXPECT_FALSE(view.dark());
    const QColor light = render(view).pixelColor(520, 360);
    scheme.set(true);
    st.setStep(Step::voice);
    EXPECT_TRUE(view.dark());
    EXPECT_LT(render(view, QStringLiteral("voice-dark")).pixelColor(520, 360).lightness(), light.lightness());

    // The theme chosen in the settings outranks the desktop's, and reaches the window at once.
    AppPalette::setDrawnTheme(false);
    QEvent change(QEvent::ApplicationPaletteChange);
    QCoreApplication::sendEvent(&view, &change);
    EXPECT_FALSE(view.dark());
    AppPalette::setDrawnTheme(std::nullopt);
    QCoreApplication::sendEvent(&view, &change);
    EXPECT_TRUE(view.dark());
}

TEST_F(OnboardingViewTest, TheWindowReportsItsClosingWhoeverClosesIt) {
    int closed = 0;
    OnboardingWindow window(st, readings(), recorded.actions(), [&] { ++closed; });
    EXPECT_EQ(window.size(), QSize(1040, 720));
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    window.present();
    EXPECT_TRUE(window.isVisible());
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace murmelo

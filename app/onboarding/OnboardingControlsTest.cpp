#include "onboarding/OnboardingControls.h"

#include "onboarding/OnboardingAccents.h"
#include "onboarding/OnboardingFoundation.h"
#include "TestEnvironment.h"
#include "ui/Blur.h"
#include "ui/UiTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

namespace murmelo {
namespace {

using test::renderAlone;

void click(QWidget* w, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

bool near(QColor a, QColor b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(OnboardingControls, TheSwitchDrawsWhatItIsGivenAndOnlyReportsPresses) {
    for (const Water& w : {Water{false, false}, Water{true, true}}) {
        for (bool on : {false, true}) {
            const auto look = OnboardingSwitch::look(on, w);
            EXPECT_EQ(look.track, on ? w.teal() : w.swOff());
            EXPECT_EQ(look.knob, on ? w.knobOn() : w.knob());
            EXPECT_EQ(look.knobFrame, on ? QRectF(19, 3, 16, 16) : QRectF(3, 3, 16, 16));
        }
    }
    int presses = 0;
    OnboardingSwitch sw(false, Water{false, true}, [&] { ++presses; });
    EXPECT_EQ(sw.size(), QSize(38, 22));
    const QImage before = renderAlone(sw);
    click(&sw, QPoint(19, 11));
    click(&sw, QPoint(19, 11));
    EXPECT_EQ(presses, 2);
    EXPECT_FALSE(sw.on());
    EXPECT_EQ(renderAlone(sw), before);
    // The track at the free end, the knob at the leading one.
    EXPECT_TRUE(near(before.pixelColor(30, 11), Water{false, true}.swOff()));
    EXPECT_TRUE(near(before.pixelColor(11, 11), Water{false, true}.knob()));
    OnboardingSwitch onSwitch(true, Water{false, true}, [] {});
    EXPECT_TRUE(near(renderAlone(onSwitch).pixelColor(8, 11), Water{false, true}.teal()));
}

TEST(OnboardingControls, TheOptionShowsItsLinkOnlyWithBothTitleAndAction) {
    test::TestEnvironment env;
    const Water w{false, true};
    int toggles = 0, mores = 0;
    OnboardingOption both(QStringLiteral("Раскладка"), QStringLiteral("Исправляет слова"), true, w, [&] { ++toggles; },
                          QStringLiteral("Подробнее"), [&] { ++mores; });
    ASSERT_NE(both.link(), nullptr);
    both.resize(400, 94);
    both.link()->click();
    click(both.toggle(), QPoint(19, 11));
    EXPECT_EQ(mores, 1);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(OnboardingOption(QStringLiteral("a"), QStringLiteral("b"), false, w, [] {}, QStringLiteral("x"), nullptr)
                  .link(),
              nullptr);
    EXPECT_EQ(OnboardingOption(QStringLiteral("a"), QStringLiteral("b"), false, w, [] {}, std::nullopt, [] {}).link(),
              nullptr);

    OnboardingOption short_(QStringLiteral("a"), QStringLiteral("b"), false, w, [] {});
    EXPECT_GE(short_.sizeHint().height(), 94);
    QString longDetail;
    for (int i = 0; i < 12; ++i) longDetail += QStringLiteral("Длинное объяснение без конца и края. ");
    OnboardingOption tall(QStringLiteral("a"), longDetail, false, w, [] {});
    tall.resize(320, tall.heightForWidth(320) > 0 ? tall.heightForWidth(320) : tall.sizeHint().height());
    EXPECT_GT(tall.height(), 94);
    // The switch stays on the first row.
    EXPECT_LT(tall.toggle()->geometry().top(), 30);

    const QImage image = renderAlone(both);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "outside the rounded corner";
    EXPECT_GT(qAlpha(image.pixel(both.width() / 2, 47)), 150);
}

TEST(OnboardingControls, APermissionCardLosesItsButtonAndShowsACheckOnceGranted) {
    const Water w{true, true};
    int requests = 0;
    PermissionCard missing(QStringLiteral("🎙"), QStringLiteral("Микрофон"), QStringLiteral("Для диктовки"), false,
                           QStringLiteral("Разрешить"), w, [&] { ++requests; });
    EXPECT_EQ(missing.badgeText(), QStringLiteral("🎙"));
    ASSERT_NE(missing.requestButton(), nullptr);
    missing.resize(500, 98);
    missing.requestButton()->click();
    EXPECT_EQ(requests, 1);
    EXPECT_GE(missing.sizeHint().height(), 98);
    EXPECT_EQ(missing.requestButton()->sizeHint().height(), 34);

    PermissionCard granted(QStringLiteral("🎙"), QStringLiteral("Микрофон"), QStringLiteral("Для диктовки"), true,
                           QStringLiteral("Разрешить"), w, [&] { ++requests; });
    EXPECT_EQ(granted.badgeText(), QStringLiteral("✓"));
    EXPECT_EQ(granted.requestButton(), nullptr);

    // The outline is the plain palette's edge even for a settings palette: its top edge, in
    // the middle, over the card fill.
    granted.resize(500, 98);
    const QImage image = renderAlone(granted);
    const QColor plainEdge = Water{true, false}.edge();
    QImage expected(1, 1, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter p(&expected);
        p.fillRect(0, 0, 1, 1, withOpacity(onboardingCardFill(true), 0.86));
        p.fillRect(0, 0, 1, 1, plainEdge);
    }
    EXPECT_TRUE(near(image.pixelColor(250, 0), expected.pixelColor(0, 0), 10));
}

TEST(OnboardingControls, TheCloseButtonWarmsUnderThePointerAndTheNotesChooseTheirIcon) {
    test::TestEnvironment env;
    const Water w{false, true};
    int closes = 0;
    OnboardingCloseButton close(w, [&] { ++closes; });
    EXPECT_EQ(close.size(), QSize(24, 24));
    EXPECT_EQ(close.toolTip(), QStringLiteral("Закрыть"));
    EXPECT_EQ(close.accessibleName(), QStringLiteral("Закрыть"));
    const QColor restFill = renderAlone(close).pixelColor(5, 12);
    EXPECT_TRUE(near(restFill, w.fill(), 12));
    QEnterEvent enter(QPointF(12, 12), QPointF(12, 12), QPointF(12, 12));
    QApplication::sendEvent(&close, &enter);
    EXPECT_TRUE(close.hovered());
    const auto hot = OnboardingCloseButton::look(w, true);
    EXPECT_EQ(hot.cross, QColor(Qt::white));
    EXPECT_EQ(hot.fill, withOpacity(Water::warm(), 0.88));
    EXPECT_NE(renderAlone(close).pixelColor(5, 12), restFill);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&close, &leave);
    EXPECT_FALSE(close.hovered());
    EXPECT_EQ(renderAlone(close).pixelColor(5, 12), restFill);
    EXPECT_EQ(OnboardingCloseButton::look(w, false).cross, w.cap());

    OnboardingPrivacy local(QStringLiteral("Всё остаётся здесь"), true, w);
    OnboardingPrivacy away(QStringLiteral("Уходит в сеть"), false, w);
    EXPECT_EQ(local.icon(), QStringLiteral("✓"));
    EXPECT_EQ(away.icon(), QStringLiteral("↗"));
    QString longText;
    for (int i = 0; i < 10; ++i) longText += QStringLiteral("Текст, который не помещается в строку. ");
    OnboardingPrivacy wraps(longText, true, w);
    local.adjustSize();
    EXPECT_GT(wraps.heightForWidth(300), local.heightForWidth(300));
    EXPECT_GT(qAlpha(renderAlone(local).pixel(local.width() / 2, local.height() / 2)), 0);
}

// The end points' glow is blurred once per quarter point of its pulse, not at every frame.
TEST(OnboardingControls, APulseOfTheTrailKeepsAFewGlowsNotOnePerFrame) {
    Blur::clearCache();
    QImage image(300, 120, QImage::Format_ARGB32_Premultiplied);
    for (int frame = 0; frame <= 600; ++frame) {
        QPainter p(&image);
        OnboardingFlowTrail::paint(p, QSizeF(300, 120), Qt::red, true, 0, frame / 600.0);
    }
    // The trail's own glow, and the end points' at each quarter step of their diameter (nine
    // from 5 to 7) or of their radius (thirteen from 4 to 7), which rise together.
    EXPECT_LE(Blur::cachedCount(), 1 + 9 + 13 - 1);
    Blur::clearCache();
}

TEST(OnboardingControls, DecorationIsHiddenFromThePointerAndTheSurfaceIsAlwaysDark) {
    OnboardingFlowTrail trail(Qt::red, true, false);
    OnboardingVoiceWave wave(Qt::red, false, {12, 30});
    EXPECT_TRUE(trail.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(wave.testAttribute(Qt::WA_TransparentForMouseEvents));
    for (QWidget* w : std::initializer_list<QWidget*>{&trail, &wave}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->state().invisible);
        EXPECT_EQ(a->role(), QAccessible::NoRole);
    }
    trail.resize(300, 120);
    const QImage image = renderAlone(trail);
    // The end points are drawn where the trail starts and ends.
    const auto pts = OnboardingFlowTrail::points(QSizeF(300, 120), true);
    EXPECT_GT(qAlpha(image.pixel(pts.start.toPoint())), 200);
    EXPECT_GT(qAlpha(image.pixel(pts.end.toPoint())), 200);
    EXPECT_EQ(qAlpha(image.pixel(299, 0)), 0);

    QImage a(120, 48, QImage::Format_ARGB32_Premultiplied), b(120, 48, QImage::Format_ARGB32_Premultiplied);
    a.fill(Qt::transparent);
    b.fill(Qt::transparent);
    {
        QPainter p(&a);
        OnboardingActionSurface::paint(p, QRectF(0, 0, 120, 48));
    }
    {
        QPainter p(&b);
        paintWaterCard(p, QRectF(0, 0, 120, 48), Water{true, false}, waterLightScale(QSizeF(120, 48)));
    }
    // Only the meniscus light lies over the dark card.
    EXPECT_LT(a.pixelColor(60, 40).lightness(), 90);
    EXPECT_GE(a.pixelColor(30, 2).lightness(), b.pixelColor(30, 2).lightness());
}

}  // namespace
}  // namespace murmelo

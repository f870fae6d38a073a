#include "onboarding/OnboardingFoundation.h"

#include "onboarding/OnboardingAccents.h"
#include "onboarding/OnboardingMotion.h"
#include "TestEnvironment.h"

#include <QImage>
#include <QPainter>
#include <QVariant>
#include <functional>
#include <QWidget>
#include <gtest/gtest.h>

namespace murmelo {
namespace {

TEST(OnboardingPoses, BackdropAndCardGlideBetweenTheirRestAndBreathingPoses) {
    struct Row {
        double t;
        double glow, backdropOrbit;
        double rotation, scale, lift, cardOrbit;
    };
    // A card tilted −0.8°: the rotation goes from the tilt to 0.58 of it.
    const Row rows[] = {
        {0, 0.99, 0.99, -0.8, 1.0, 0, 0.992},
        {0.5, 1.0075, 1.0025, -0.632, 1.004, 2.5, 1.005},
        {1, 1.025, 1.015, -0.464, 1.008, 5, 1.018},
    };
    for (const Row& r : rows) {
        const auto b = OnboardingBackdrop::pose(r.t);
        EXPECT_NEAR(b.glowScale, r.glow, 1e-9) << r.t;
        EXPECT_NEAR(b.orbitScale, r.backdropOrbit, 1e-9) << r.t;
        const auto c = OnboardingCard::pose(-0.8, r.t);
        EXPECT_NEAR(c.rotation, r.rotation, 1e-9) << r.t;
        EXPECT_NEAR(c.scale, r.scale, 1e-9) << r.t;
        EXPECT_NEAR(c.lift, r.lift, 1e-9) << r.t;
        EXPECT_NEAR(c.orbitScale, r.cardOrbit, 1e-9) << r.t;
        EXPECT_EQ(c.orbitAngle, -11) << r.t;
    }
    // An upright or right-leaning card turns its orbit the other way; its sheets follow the tilt.
    EXPECT_EQ(OnboardingCard::pose(0, 0).orbitAngle, 11);
    EXPECT_EQ(OnboardingCard::pose(0.8, 1).orbitAngle, 11);
    EXPECT_EQ(OnboardingCard::firstSheetTurn(0), 0);
    EXPECT_EQ(OnboardingCard::secondSheetTurn(0), 0);
    EXPECT_NEAR(OnboardingCard::firstSheetTurn(-0.8), 1.76, 1e-9);
    EXPECT_NEAR(OnboardingCard::secondSheetTurn(-0.8), -1.6, 1e-9);
}

TEST(OnboardingPoses, TheBackdropOrbitSwellsAboutTheCentreOfItsUnmovedFrame) {
    const QSizeF size(1040, 720);
    const QPointF rest = OnboardingBackdrop::orbit(size, 0.99).boundingRect().center();
    const QPointF far = OnboardingBackdrop::orbit(size, 1.015).boundingRect().center();
    // Moved 350 right and 165 down from the centre, scaled with it.
    EXPECT_NEAR(rest.x(), 520 + 350 * 0.99, 0.5);
    EXPECT_NEAR(rest.y(), 360 + 165 * 0.99, 0.5);
    EXPECT_NEAR(far.x(), 520 + 350 * 1.015, 0.5);
    EXPECT_NEAR(far.y(), 360 + 165 * 1.015, 0.5);
}

TEST(OnboardingPoses, TheCardIsAlways470WideAndAtLeast420High) {
    EXPECT_EQ(OnboardingCard::cardSize({100, 40}), QSizeF(470, 420));
    EXPECT_EQ(OnboardingCard::cardSize({800, 370}), QSizeF(470, 420));
    EXPECT_EQ(OnboardingCard::cardSize({420, 500}), QSizeF(470, 550));
}

TEST(OnboardingPoses, TheTrailRunsBetweenItsFourPointsAndPulses) {
    const QSizeF s(1000, 100);
    const auto up = OnboardingFlowTrail::points(s, true), down = OnboardingFlowTrail::points(s, false);
    EXPECT_EQ(up.start, QPointF(30, 72));
    EXPECT_EQ(up.end, QPointF(970, 25));
    EXPECT_EQ(up.control1, QPointF(300, 13));
    EXPECT_EQ(up.control2, QPointF(570, 103));
    EXPECT_EQ(down.start, QPointF(30, 28));
    EXPECT_EQ(down.end, QPointF(970, 72));
    EXPECT_EQ(down.control1, QPointF(300, 93));
    EXPECT_EQ(down.control2, QPointF(600, 5));
    const QPainterPath path = OnboardingFlowTrail::flowPath(s, false);
    EXPECT_EQ(path.pointAtPercent(0), down.start);
    EXPECT_EQ(path.pointAtPercent(1), down.end);

    struct Row {
        double t, dash, diameter, glow;
    };
    for (const Row& r : {Row{0, 0, 5, 4}, Row{0.5, -20, 6, 5.5}, Row{1, -40, 7, 7}}) {
        EXPECT_DOUBLE_EQ(OnboardingFlowTrail::dashPhase(r.t), r.dash);
        EXPECT_DOUBLE_EQ(OnboardingFlowTrail::endpoint(r.t).diameter, r.diameter);
        EXPECT_DOUBLE_EQ(OnboardingFlowTrail::endpoint(r.t).glowRadius, r.glow);
    }
}

// The dots are drawn one by one; they must stand where the painter's own dash pattern (1 on,
// 9 off, shifted by the phase) puts them, and run from S towards E.
TEST(OnboardingPoses, TheTrailsDotsStandWhereTheDashPatternPutsThem) {
    const QSizeF size(300, 120);
    auto coverage = [&](const std::function<void(QPainter&)>& draw) {
        QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
        p.end();
        return image;
    };
    for (bool rises : {true, false}) {
        for (double u : {0.0, 0.013, 0.2, 0.5, 0.77, 0.99}) {
            const QImage dashed = coverage([&](QPainter& p) {
                QPen pen(Qt::black, 2.1, Qt::CustomDashLine, Qt::RoundCap);
                pen.setDashPattern({1 / 2.1, 9 / 2.1});
                pen.setDashOffset(OnboardingFlowTrail::dashPhase(u) / 2.1);
                p.strokePath(OnboardingFlowTrail::flowPath(size, rises), pen);
            });
            const QList<QLineF> dots = OnboardingFlowTrail::dots(size, rises, u);
            const QImage ours = coverage([&](QPainter& p) {
                p.setPen(QPen(Qt::black, 2.1, Qt::SolidLine, Qt::RoundCap));
                for (const QLineF& d : dots) p.drawLine(d);
            });
            // Both cover about the same pixels; a dot a pattern step off would double it.
            double both = 0, differ = 0;
            for (int y = 0; y < dashed.height(); ++y)
                for (int x = 0; x < dashed.width(); ++x) {
                    const int a = qAlpha(dashed.pixel(x, y)), b = qAlpha(ours.pixel(x, y));
                    both += std::max(a, b);
                    differ += std::abs(a - b);
                }
            EXPECT_GT(both, 0);
            EXPECT_LT(differ / both, 0.2) << "rises " << rises << " u " << u;
        }
        // A later phase moves every dot further along: the first one stands nearer E.
        const QPointF start = OnboardingFlowTrail::points(size, rises).start;
        const auto d0 = OnboardingFlowTrail::dots(size, rises, 0.0), d1 = OnboardingFlowTrail::dots(size, rises, 0.1);
        ASSERT_FALSE(d0.isEmpty());
        ASSERT_FALSE(d1.isEmpty());
        EXPECT_EQ(d0.front().p1(), start);
        EXPECT_GT(QLineF(start, d1.front().p1()).length(), 3);
    }
}

TEST(OnboardingPoses, VoiceBarsMeetInTheMiddleAndKeepSevenPoints) {
    struct Row {
        double rest, moving;
    };
    for (const Row& r : {Row{40, 7}, Row{8, 19}, Row{30, 8}, Row{36, 7}, Row{0, 23}}) {
        EXPECT_DOUBLE_EQ(OnboardingVoiceWave::movingHeight(r.rest), r.moving) << r.rest;
        EXPECT_DOUBLE_EQ(OnboardingVoiceWave::barHeight(r.rest, 0), r.rest);
        EXPECT_DOUBLE_EQ(OnboardingVoiceWave::barHeight(r.rest, 0.5), (r.rest + r.moving) / 2);
        EXPECT_DOUBLE_EQ(OnboardingVoiceWave::barHeight(r.rest, 1), r.moving);
    }
    EXPECT_DOUBLE_EQ(OnboardingVoiceWave::halfCycle(0), 0.55);
    EXPECT_DOUBLE_EQ(OnboardingVoiceWave::halfCycle(3), 0.79);
}

TEST(OnboardingPoses, TheCardCarriesItsContentInsideItsPaddingAndTakesItsAppearance) {
    for (bool dark : {false, true}) {
        auto* content = new QWidget;
        content->setFixedSize(420, 200);
        OnboardingCard card(Water{dark, true}, -0.8, false, content);
        card.resize(card.sizeHint());
        card.show();
        EXPECT_EQ(content->size(), QSize(420, 200));
        EXPECT_EQ(QRectF(content->geometry()).center(), QRectF(card.rect()).center());
        QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        if (const QString dir = qEnvironmentVariable("MURMELO_SCREENSHOT_DIR"); !dir.isEmpty())
            image.save(dir + QStringLiteral("/onboarding-card-%1.png").arg(dark ? "dark" : "light"));
        const QColor middle = image.pixelColor(card.width() / 2, card.height() / 2);
        EXPECT_EQ(middle.alpha(), 255);
        // A nearly white surface in the light appearance, the dark body colour in the dark one.
        if (dark)
            EXPECT_LT(middle.lightness(), 90);
        else
            EXPECT_GT(middle.lightness(), 225);
    }
}

// --- Motion ----------------------------------------------------------------------------------

TEST(OnboardingMotionTest, AReversingMotionEasesOutAndBackOverTwoHalfCycles) {
    test::TestEnvironment env;
    QObject owner;
    OnboardingMotion* m = OnboardingMotion::reversing(8.0, &owner);
    ASSERT_TRUE(m->appear(true));
    struct Row {
        double seconds, value;
    };
    for (const Row& r : {Row{0, 0}, Row{4, 0.5}, Row{8, 1}, Row{12, 0.5}, Row{16, 0}, Row{24, 1}}) {
        m->seek(r.seconds);
        EXPECT_NEAR(m->value(), r.value, 1e-3) << r.seconds;
    }
    // Ease-in-out: slow at the ends of each half-cycle.
    m->seek(1);
    EXPECT_LT(m->value(), 1.0 / 8);
    m->seek(7);
    EXPECT_GT(m->value(), 7.0 / 8);
}

TEST(OnboardingMotionTest, ALoopingMotionRunsLinearlyAndStartsAgain) {
    test::TestEnvironment env;
    QObject owner;
    OnboardingMotion* m = OnboardingMotion::looping(1.85, &owner);
    ASSERT_TRUE(m->appear(true));
    m->seek(0.925);
    EXPECT_NEAR(m->value(), 0.5, 1e-3);
    m->seek(1.85 + 0.4625);
    EXPECT_NEAR(m->value(), 0.25, 1e-3);
}

// The introduction's window closes: no motion of its views keeps the clock running.
TEST(OnboardingMotionTest, AHiddenViewsMotionPausesAndItsNextAppearanceResumesIt) {
    test::TestEnvironment env;
    QWidget view;
    view.show();
    OnboardingMotion* m = OnboardingMotion::reversing(8.0, &view);
    ASSERT_TRUE(m->appear(true));
    m->seek(4);
    view.hide();
    m->seek(5);  // the next frame
    EXPECT_FALSE(m->running());
    EXPECT_NEAR(m->value(), 0.5, 1e-3) << "the pose it had";
    view.show();
    EXPECT_TRUE(m->appear(true));
    EXPECT_TRUE(m->running());
}

// The motions share one tick, which comes as often as the fastest of them needs (the slower
// ones' frames fall on its frames) and is not there while no motion can be seen.
TEST(OnboardingMotionTest, FramesComeAtTheStepsRateAndStopWhileTheWindowCannotBeSeen) {
    test::TestEnvironment env;
    QWidget window;
    auto* view = new QWidget(&window);
    window.show();
    OnboardingMotion* slow = OnboardingMotion::reversing(8.0, view);
    slow->setSteps(8);
    OnboardingMotion* fast = OnboardingMotion::looping(1.85, view);
    fast->setSteps(20);
    int slowSteps = 0;
    QObject::connect(slow, &OnboardingMotion::changed, [&] { ++slowSteps; });
    ASSERT_TRUE(slow->appear(true));
    ASSERT_TRUE(fast->appear(true));
    const double start = env.clock().uptime();
    int frames = 0;
    while (env.clock().uptime() - start < 8 - 1e-6 && env.queue().fireNext()) ++frames;
    // Two points of the dots a frame: ten a second, not the animation clock's 60.
    EXPECT_NEAR(frames, 8 * 10, 1);
    EXPECT_LE(slowSteps, 9) << "eighths of a half cycle";
    EXPECT_NEAR(slow->value(), 1, 1.0 / 8);

    struct Case {
        const char* what;
        std::function<void()> away, back;
    };
    const Case cases[] = {
        {"hidden", [&] { window.hide(); }, [&] { window.show(); }},
        {"covered", [&] { window.setProperty(OnboardingMotion::COVERED_PROPERTY, true); },
         [&] { window.setProperty(OnboardingMotion::COVERED_PROPERTY, false); }},
        {"closed", [&] { window.close(); }, [&] { window.show(); }},
        // Whichever news of the minimising comes first (exposure, or the next frame).
        {"minimised",
         [&] {
             window.showMinimized();
             env.advance(0.5);
         },
         [&] { window.showNormal(); }},
    };
    for (const Case& c : cases) {
        c.away();
        EXPECT_FALSE(OnboardingMotion::anyRunning()) << c.what;
        env.advance(0.5);
        EXPECT_EQ(env.queue().pendingTimers(), 0u) << c.what;
        const double pose = slow->value();
        c.back();
        EXPECT_TRUE(slow->running() && fast->running()) << c.what;
        EXPECT_EQ(slow->value(), pose) << c.what << ": it goes on where it stood";
        EXPECT_GT(env.queue().pendingTimers(), 0u) << c.what;
    }
    delete view;
    EXPECT_FALSE(OnboardingMotion::anyRunning()) << "gone with its view";
    EXPECT_EQ(env.queue().pendingTimers(), 0u);
}

TEST(OnboardingMotionTest, OnlyTheAppearanceDecidesWhetherAViewMoves) {
    test::TestEnvironment env;
    QObject owner;
    // Reduce motion on at the appearance: the rest pose stays, whatever follows.
    env.defaults().set(QStringLiteral("reduceMotion"), true);
    OnboardingMotion* still = OnboardingMotion::reversing(6.4, &owner);
    EXPECT_FALSE(still->appear(true));
    env.defaults().set(QStringLiteral("reduceMotion"), false);
    EXPECT_FALSE(still->running());
    EXPECT_EQ(still->value(), 0);
    // Motion switched off by the creator.
    EXPECT_FALSE(OnboardingMotion::reversing(6.4, &owner)->appear(false));

    // Allowed at the appearance: a later reduce-motion setting does not stop it.
    OnboardingMotion* moving = OnboardingMotion::reversing(6.4, &owner);
    EXPECT_TRUE(moving->appear(true));
    env.defaults().set(QStringLiteral("reduceMotion"), true);
    EXPECT_TRUE(moving->running());
    moving->seek(6.4);
    EXPECT_NEAR(moving->value(), 1, 1e-3);
    // The next appearance decides afresh.
    EXPECT_FALSE(still->appear(true));
}

TEST(OnboardingMotionTest, ViewsStartTheirMotionWhenTheyAppear) {
    test::TestEnvironment env;
    env.defaults().set(QStringLiteral("reduceMotion"), true);
    OnboardingBackdrop stillBackdrop(OnboardingSkin{false}, true);
    stillBackdrop.show();
    EXPECT_FALSE(stillBackdrop.motion().running());
    OnboardingVoiceWave stillWave(Qt::red, true, {40, 8});
    stillWave.show();
    EXPECT_FALSE(stillWave.moving());
    env.defaults().set(QStringLiteral("reduceMotion"), false);
    EXPECT_EQ(stillWave.barHeights(), (QList<double>{40, 8}));

    OnboardingBackdrop backdrop(OnboardingSkin{true}, true);
    OnboardingCard card(Water{true, false}, -0.8, true, nullptr);
    OnboardingFlowTrail trail(Qt::red, true, true);
    OnboardingVoiceWave wave(Qt::red, true, {40, 8});
    for (QWidget* w : std::initializer_list<QWidget*>{&backdrop, &card, &trail, &wave}) w->show();
    EXPECT_TRUE(backdrop.motion().running());
    EXPECT_TRUE(card.motion().running());
    EXPECT_TRUE(trail.dash().running());
    EXPECT_TRUE(trail.pulse().running());
    ASSERT_TRUE(wave.moving());
    wave.bars()[0]->seek(0.55);
    wave.bars()[1]->seek(0.63);
    EXPECT_NEAR(wave.barHeights()[0], 7, 1e-2);
    EXPECT_NEAR(wave.barHeights()[1], 19, 1e-2);
    // Reduce motion turned on later: the bars lose their animation and stand at their
    // moving heights.
    wave.bars()[0]->seek(0);
    env.defaults().set(QStringLiteral("reduceMotion"), true);
    EXPECT_EQ(wave.barHeights(), (QList<double>{7, 19}));

    OnboardingVoiceWave empty(Qt::red, true, {});
    empty.show();
    EXPECT_TRUE(empty.barHeights().isEmpty());
    EXPECT_EQ(empty.sizeHint().width(), 0);
}

}  // namespace
}  // namespace murmelo

#include "settings/controls/PrefsPresenceMap.h"

#include "TestEnvironment.h"

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <algorithm>

namespace murmelo {
namespace {

using P = PresenceStyle;

TEST(PrefsOrbBlobTest, TheOutlineStaysInsideItsRectangle) {
    const QRectF r(0, 0, 56, 44);
    const QPainterPath path = PrefsOrbBlob::path(r);
    EXPECT_NEAR(path.elementAt(0).x, 4.48, 1e-9);
    EXPECT_NEAR(path.elementAt(0).y, 21.12, 1e-9);
    // The curve itself, not its control points, spans these fractions.
    const QRectF b = path.boundingRect();
    EXPECT_NEAR(b.left() / r.width(), 0.067, 0.002);
    EXPECT_NEAR(b.right() / r.width(), 0.952, 0.002);
    EXPECT_NEAR(b.top() / r.height(), 0.028, 0.002);
    EXPECT_NEAR(b.bottom() / r.height(), 0.970, 0.002);
    EXPECT_LT(path.controlPointRect().top(), 0) << "one control point lies above the rectangle";
    // Placed by the rectangle's origin.
    EXPECT_EQ(PrefsOrbBlob::path(r.translated(10, 20)).boundingRect(), b.translated(10, 20));
}

TEST(PrefsSolarDesignPreviewTest, SparksSitAtFixedPlaces) {
    const struct {
        int i;
        QPointF at;
        double diameter;
        bool white;
        double blur;
    } cases[] = {
        {0, {-21, 22}, 3.5, true, 0.8}, {1, {-4, 35}, 2, false, 0.3}, {3, {-13, 30}, 2, true, 0.3},
        {4, {4, 43}, 3.5, false, 0.8},  {8, {-14, 33}, 3.5, false, 0.8},
    };
    for (const auto& c : cases) {
        const auto s = PrefsSolarDesignPreview::spark(c.i);
        EXPECT_EQ(s.offset, c.at) << c.i;
        EXPECT_EQ(s.diameter, c.diameter) << c.i;
        EXPECT_EQ(s.white, c.white) << c.i;
        EXPECT_EQ(s.blur, c.blur) << c.i;
    }
    // The drawing is one 78 x 58 layer with light in it: the bar's white core at the top centre.
    test::TestEnvironment env;
    const QImage img = PrefsSolarDesignPreview::render(2);
    EXPECT_EQ(img.size(), QSize(156, 116));
    EXPECT_GT(img.pixelColor(78, 4).alpha(), 200);
    EXPECT_EQ(img.pixelColor(2, 114).alpha(), 0) << "the bottom corners stay clear";
}

TEST(PrefsPresenceMapModelTest, ButtonAndGlowPointsOfBothVariants) {
    const QSizeF full(500, 184), compact(400, 134);
    PrefsPresenceMapModel m;
    const struct {
        P style;
        QPointF full, compact, glowFull;
    } cases[] = {
        {P::drop, {250, 32}, {200, 32}, {250, 24}},
        {P::dropBottomLeft, {85, 152}, {100, 102}, {10, 176}},
        {P::dropBottomRight, {415, 152}, {300, 102}, {490, 176}},
        {P::barIcon, {370, 27}, {400 - 77 - 4, 27}, {304, 9}},
    };
    for (const auto& c : cases) {
        m.compact = false;
        EXPECT_EQ(m.buttonPoint(c.style, full), c.full) << PresenceStyles::rawValue(c.style).toStdString();
        m.compact = true;
        EXPECT_EQ(m.buttonPoint(c.style, compact), c.compact) << PresenceStyles::rawValue(c.style).toStdString();
        EXPECT_EQ(PrefsPresenceMapModel::glowPoint(c.style, full), c.glowFull);
    }
    // Tall labels in the compact map: 16 of excess grow the screen by 32, move the top places
    // down and the corners up by 8, and grow every frame by 16.
    m.compact = true;
    m.labelHeight = 40;
    EXPECT_EQ(m.screenHeight(), 134 + 32);
    const QSizeF tall(400, 166);
    EXPECT_EQ(m.buttonPoint(P::drop, tall), QPointF(200, 40));
    EXPECT_EQ(m.buttonPoint(P::barIcon, tall), QPointF(319, 35));
    EXPECT_EQ(m.buttonPoint(P::dropBottomLeft, tall), QPointF(100, 166 - 40));
    EXPECT_EQ(m.buttonSize(P::drop, 400), QSizeF(74, 80));
    EXPECT_EQ(m.buttonSize(P::barIcon, 400), QSizeF(154, 70));
    // The full map ignores label heights.
    m.compact = false;
    EXPECT_EQ(m.screenHeight(), 184);
    EXPECT_EQ(m.buttonSize(P::dropBottomRight, 400), QSizeF(170, 64));
}

TEST(PrefsPresenceMapModelTest, TinyCardsGiveNoNegativeWidths) {
    PrefsPresenceMapModel m;
    m.compact = true;
    for (P s : PrefsPresenceMapModel::places) {
        for (double W : {0.0, 20.0, 60.0}) {
            EXPECT_GE(m.buttonSize(s, W).width(), 0) << W;
            EXPECT_GE(*m.labelTextWidth(s, W), 1) << W;
        }
    }
}

TEST(PrefsPresenceMapModelTest, OrbLooksByChosenAndHovered) {
    PrefsPresenceMapModel m;
    m.selected = P::dropBottomRight;
    const auto right = m.miniOrb(P::dropBottomRight);
    EXPECT_EQ(right.size, QSizeF(56, 44));
    EXPECT_EQ(right.opacity, 1);
    EXPECT_EQ(right.saturation, 1);
    EXPECT_EQ(right.rotation, 32);
    EXPECT_EQ(right.shadowAlpha, 0.38);
    EXPECT_EQ(right.shadowRadius, 10);
    const auto top = m.miniOrb(P::drop);
    EXPECT_EQ(top.size, QSizeF(46, 36));
    EXPECT_EQ(top.opacity, 0.38);
    EXPECT_EQ(top.saturation, 0.42);
    EXPECT_EQ(m.miniOrb(P::dropBottomLeft).rotation, -32);
    EXPECT_EQ(m.miniOrb(P::dropBottomLeft).size, QSizeF(56, 44)) << "corner orbs are large when not chosen too";

    m.hovered = P::drop;
    const auto hovered = m.miniOrb(P::drop);
    EXPECT_EQ(hovered.size, QSizeF(46, 36));
    EXPECT_EQ(hovered.opacity, 0.78);
    EXPECT_EQ(hovered.saturation, 0.82);
    EXPECT_EQ(hovered.scale, 1.08);
    m.hovered = P::dropBottomRight;
    EXPECT_EQ(m.miniOrb(P::dropBottomRight).scale, 1) << "the chosen place never grows";
    EXPECT_EQ(m.miniOrb(P::dropBottomRight).opacity, 1);

    const Water w{false, true};
    m.w = w;
    m.hovered.reset();
    EXPECT_FALSE(m.menuBarOrb().chrome);
    EXPECT_NEAR(m.menuBarOrb().tint.alphaF(), 0.56, 0.01);
    m.hovered = P::barIcon;
    EXPECT_NEAR(m.menuBarOrb().tint.alphaF(), 0.82, 0.01);
    EXPECT_EQ(m.menuBarOrb().scale, 1.1);
    m.selected = P::barIcon;
    EXPECT_TRUE(m.menuBarOrb().chrome);
    EXPECT_EQ(m.menuBarOrb().scale, 1);
    EXPECT_EQ(m.menuBarOrb().shadowAlpha, 0.42);
}

TEST(PrefsPresenceMapModelTest, PalettesOfTheScreen) {
    PrefsPresenceMapModel light, dark;
    light.w = Water{false, true};
    dark.w = Water{true, true};
    EXPECT_EQ(light.screenGradient()[0], srgb(230 / 255.0, 239 / 255.0, 242 / 255.0));
    EXPECT_EQ(dark.screenGradient()[1], srgb(12 / 255.0, 25 / 255.0, 39 / 255.0));
    EXPECT_EQ(light.outline(), light.w.edge());
    EXPECT_NEAR(dark.outline().alphaF(), 0.22, 0.01);
    EXPECT_EQ(light.notchFill(), srgb(31 / 255.0, 42 / 255.0, 50 / 255.0));
    EXPECT_NEAR(dark.notchFill().alphaF(), 0.88, 0.01);
    EXPECT_EQ(light.menuBarFill().rgb(), QColor(Qt::white).rgb());
    EXPECT_EQ(dark.menuBarFill().rgb(), QColor(Qt::black).rgb());
}

class PrefsPresenceMapTest : public ::testing::Test {
protected:
    std::unique_ptr<PrefsPresenceMap> make(bool compact, int width, P selected = P::drop) {
        auto map = std::make_unique<PrefsPresenceMap>(selected, Water{false, true}, compact, [this](P s) { picks << s; });
        map->resize(width, map->heightForWidth(width));
        map->show();
        return map;
    }
    test::TestEnvironment env;
    QList<P> picks;
};

TEST_F(PrefsPresenceMapTest, FullMapHasTheHintAndAFixedScreen) {
    auto map = make(false, 560);
    const QRectF screen = map->screenRect();
    EXPECT_EQ(screen.height(), 184);
    EXPECT_EQ(screen.left(), 12);
    EXPECT_GT(screen.top(), 12 + 12) << "the hint lies above the screen";
    EXPECT_EQ(map->height(), int(std::ceil(screen.bottom() + 12)));
    // Screen 536 wide: the top place centred at (268, 32), the left corner at (85, 152).
    const QPoint origin = screen.topLeft().toPoint();
    EXPECT_EQ(map->button(P::drop)->geometry(), QRect(origin + QPoint(268 - 45, 0), QSize(90, 64)));
    EXPECT_EQ(map->button(P::dropBottomLeft)->geometry(), QRect(origin + QPoint(0, 152 - 32), QSize(170, 64)));
    EXPECT_EQ(map->button(P::barIcon)->geometry(), QRect(origin + QPoint(268 + 120 - 75, 0), QSize(150, 54)));
}

TEST_F(PrefsPresenceMapTest, ANarrowCompactMapGrowsWithItsWrappedLabel) {
    auto wide = make(true, 600);
    EXPECT_EQ(wide->model().labelHeight, 24);
    EXPECT_EQ(wide->screenRect(), QRectF(0, 0, 600, 134));
    EXPECT_EQ(wide->height(), 134);

    // A label gets W/2 − 46 − 12 wide: at 200 that is 42, too narrow for "Справа снизу" on one line.
    auto narrow = make(true, 200);
    const double label = narrow->model().labelHeight;
    ASSERT_GT(label, 24);
    double tallest = 0;
    for (const P place : {P::dropBottomLeft, P::drop, P::barIcon, P::dropBottomRight})
        tallest = std::max(tallest, narrow->button(place)->labelHeight());
    EXPECT_EQ(tallest, label);
    EXPECT_EQ(narrow->screenRect().height(), 134 + 2 * (label - 24));
    EXPECT_EQ(narrow->height(), int(std::ceil(134 + 2 * (label - 24))));
    EXPECT_EQ(narrow->button(P::drop)->height(), int(std::lround(64 + label - 24)));
}

TEST_F(PrefsPresenceMapTest, ClicksPickEvenTheChosenPlaceAndHoverFollowsThePointer) {
    auto map = make(true, 420);
    map->button(P::dropBottomLeft)->click();
    map->button(P::drop)->click();
    EXPECT_EQ(picks, (QList<P>{P::dropBottomLeft, P::drop}));
    EXPECT_EQ(map->model().selected, P::drop) << "the map keeps what the page passes";

    // On screen the glow slides from the old place; a hidden map jumps.
    const QSizeF screen = map->screenRect().size();
    map->setSelected(P::dropBottomRight);
    EXPECT_EQ(map->glowCentre(), PrefsPresenceMapModel::glowPoint(P::drop, screen));
    map->hide();
    map->setSelected(P::dropBottomLeft);
    EXPECT_EQ(map->glowCentre(), PrefsPresenceMapModel::glowPoint(P::dropBottomLeft, screen));
    map->setSelected(P::dropBottomRight);
    EXPECT_EQ(map->button(P::dropBottomRight)->accessibleDescription(), QStringLiteral("Выбрано"));
    EXPECT_EQ(map->button(P::drop)->accessibleDescription(), QString());
    EXPECT_EQ(map->button(P::barIcon)->accessibleName(), QStringLiteral("В трее"));

    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(map->button(P::drop), &enter);
    EXPECT_EQ(map->model().hovered, P::drop);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(map->button(P::drop), &leave);
    EXPECT_EQ(map->model().hovered, std::nullopt);
}

// Both sizes in both palettes: the menu bar strip, the outline, and the glow under the chosen
// place.
TEST_F(PrefsPresenceMapTest, RendersOfBothSizes) {
    auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    for (bool compact : {true, false}) {
        for (bool dark : {false, true}) {
            SCOPED_TRACE(std::string(compact ? "compact" : "full") + (dark ? " dark" : " light"));
            const Water w{dark, true};
            auto render = [&](P selected, QRectF* screen) {
                PrefsPresenceMap map(selected, w, compact, {});
                map.resize(520, map.heightForWidth(520));
                *screen = map.screenRect();
                return map.grab().toImage();
            };
            QRectF s;
            const QImage left = render(P::dropBottomLeft, &s);
            const QImage right = render(P::dropBottomRight, &s);
            EXPECT_EQ(left.height(), compact ? 134 : int(std::ceil(s.bottom() + 12)));
            const QColor bar = left.pixelColor(int(s.left() + 40), int(s.top() + 10));
            const QColor below = left.pixelColor(int(s.left() + 40), int(s.top() + 20));
            if (dark) EXPECT_LT(bar.lightness(), below.lightness());
            else EXPECT_GT(bar.lightness(), below.lightness());
            EXPECT_NE(left.pixelColor(int(s.left()), int(s.center().y())),
                      left.pixelColor(int(s.left() + 3), int(s.center().y())))
                << "the outline";
            // Beside the left corner, where neither orb nor caption reaches.
            const QPoint probe(int(s.left() + 8), int(s.bottom() - 55));
            EXPECT_LT(distance(left.pixelColor(probe), w.acc()), distance(right.pixelColor(probe), w.acc()));
            const QPoint mirror(int(s.right() - 8), int(s.bottom() - 55));
            EXPECT_LT(distance(right.pixelColor(mirror), w.acc()), distance(left.pixelColor(mirror), w.acc()));
        }
    }
}

TEST(DampedSpringTest, StartsAtRestAndSettlesOnTheTarget) {
    for (const auto& [response, damping] : {std::pair{0.34, 0.82}, std::pair{0.3, 0.78}, std::pair{0.3, 1.0}}) {
        EXPECT_EQ(dampedSpring(0, response, damping), 0);
        const double settle = dampedSpringSettleTime(response, damping);
        EXPECT_NEAR(dampedSpring(settle, response, damping), 1, 2e-3);
        double peak = 0;
        for (double t = 0; t < settle; t += 0.001) peak = std::max(peak, dampedSpring(t, response, damping));
        if (damping < 1) {
            EXPECT_GT(peak, 1.0) << "an underdamped spring overshoots a little";
            EXPECT_LT(peak, 1.03);
        } else {
            EXPECT_LE(peak, 1.0 + 1e-9);
        }
    }
}

}  // namespace
}  // namespace murmelo

// The water design's preview is drawn with the design's own three layers: at the highlight's
// centre and at the warm light's the layer shows at 0.92 over the body beneath.
TEST(WaterDesignPreview, TheHighlightAndTheWarmLightShowTheirColoursOverTheBody) {
    const QSizeF size(58, 42);
    QImage img(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        paintWaterDesignDrop(p, QRectF(QPointF(0, 0), size));
    }
    const struct {
        const char* name;
        QPointF unit;
        QColor expected;  // the layer's colour at 0.92 over the body's colour there
        int tolerance;    // near the outline the edge's smoothing takes a little more
    } points[] = {
        {"highlight", {0.30, 0.20}, QColor(219, 233, 240), 4},
        {"warm light", {0.68, 0.86}, QColor(222, 136, 64), 8},
    };
    for (const auto& pt : points) {
        const QColor got = img.pixelColor(int(pt.unit.x() * size.width()), int(pt.unit.y() * size.height()));
        EXPECT_EQ(got.alpha(), 255) << pt.name;
        EXPECT_NEAR(got.red(), pt.expected.red(), pt.tolerance) << pt.name;
        EXPECT_NEAR(got.green(), pt.expected.green(), pt.tolerance) << pt.name;
        EXPECT_NEAR(got.blue(), pt.expected.blue(), pt.tolerance) << pt.name;
    }
}

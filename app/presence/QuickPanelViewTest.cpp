#include "presence/QuickPanelView.h"

#include "presence/QuickPanel.h"
#include "TestEnvironment.h"
#include "presence/QuickPanelTestSupport.h"
#include "base/Localization.h"
#include "dictation/ModelSetupReport.h"
#include "platform/WindowInput.h"
#include "sim/SimScreens.h"
#include "ui/Water.h"
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <gtest/gtest.h>
#include <cmath>
#include <QSet>
#include <set>

namespace murmelo::test {
namespace {

class QuickPanelViewTest : public ::testing::Test {
protected:
    QuickPanelViewTest() { state.history = QStringList{QStringLiteral("первая"), QStringLiteral("вторая")}; }
    // Runs the unfold to progress t on the manual clock.
    void unfoldTo(double t) {
        driver.play();
        while (driver.t() < t && driver.isRunning()) env.advance(UnfoldDriver::FRAME_INTERVAL / 4);
    }

    TestEnvironment env;
    NoNeighbours neighbours;
    QuickPanelState state{neighbours};
    UnfoldDriver driver;
};

TEST_F(QuickPanelViewTest, RevealStaggersSectionsAndRestsOpaqueExceptTheFooter) {
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(QuickPanelView::reveal(i, 1.0), std::make_pair(1.0, 0.0));
        EXPECT_EQ(QuickPanelView::reveal(i, QuickPanelView::DELAYS[i]).first, 0.0);
    }
    const auto [footer, shift] = QuickPanelView::reveal(4, 1.0);
    EXPECT_NEAR(footer, 0.985, 0.005);
    EXPECT_NEAR(shift, -0.15, 0.05);
    EXPECT_EQ(QuickPanelView::reveal(7, 0.8), QuickPanelView::reveal(4, 0.8));
}

// Renders at the start, the end of the band phase and at rest, hanging from the top and in the
// bottom-right corner: the band is black, the outside of the outline stays clear.
TEST_F(QuickPanelViewTest, RendersClipTheCardToTheUnfoldAndKeepTheBandBlack) {
    struct Case {
        DropPlacement placement;
        double t;
    };
    for (const Case c : {Case{DropPlacement::top, 0}, Case{DropPlacement::top, 0.38}, Case{DropPlacement::top, 1},
                         Case{DropPlacement::bottomRight, 0}, Case{DropPlacement::bottomRight, 0.38},
                         Case{DropPlacement::bottomRight, 1}}) {
        SCOPED_TRACE(testing::Message() << "placement " << int(c.placement) << " t " << c.t);
        unfoldTo(c.t);
        QuickPanelView view(state, driver, 24, 200, c.placement);
        const QImage image = view.render(1, true);
        const QSizeF size = view.fittingSize();
        EXPECT_EQ(image.size(), size.toSize());
        EXPECT_EQ(size.width(), 408);
        const QRectF shown = view.outline().boundingRect();
        const int middle = int(QuickPanelView::SIDE_PADDING + 190);
        // A corner card opens upward from the drop: its band shows at the top only once unfolded.
        if (c.t == 1 || (c.t >= 0.38 && c.placement == DropPlacement::top)) {
            const QColor band = image.pixelColor(middle, 4);
            EXPECT_EQ(band.alpha(), 255);
            EXPECT_LT(band.red() + band.green() + band.blue(), 60) << "the band is black";
        }
        EXPECT_LT(image.pixelColor(1, int(size.height()) - 1).alphaF(), 0.05) << "outside the card: at most the shadow's edge";
        if (c.t == 1) {
            EXPECT_EQ(image.pixelColor(middle, int(shown.bottom()) - 30).alpha(), 255) << "opaque at rest";
        } else if (shown.bottom() + 40 < size.height()) {
            EXPECT_LT(image.pixelColor(middle, int(shown.bottom()) + 40).alphaF(), 0.05) << "clear below the outline";
        }
    }
}

// While the card unfolds nothing of it shows beside its outline: the lens at the band's far end
// stays hidden until the widening band reaches it.
TEST_F(QuickPanelViewTest, NothingShowsBesideTheUnfoldingOutline) {
    unfoldTo(0);
    QuickPanelView view(state, driver, 24, 200, DropPlacement::top);
    const QuickPanelView::Layout l = view.layout();
    ASSERT_TRUE(l.lens);
    const QPointF lens = l.lens->center() + QPointF(QuickPanelView::SIDE_PADDING, 0);
    ASSERT_FALSE(view.outline().boundingRect().adjusted(-40, -40, 40, 40).contains(lens)) << "beyond the shadow's reach";
    EXPECT_EQ(view.render(1, true).pixelColor(lens.toPoint()).alpha(), 0);
}

// The unfold is drawn from the card's parts painted once and moved: a frame as the card begins
// to fold shows every section where the card at rest has it, at either pixel ratio. The footer
// is still fading in and is left out.
TEST_F(QuickPanelViewTest, FoldingFramesShowTheSectionsWhereTheCardAtRestHasThem) {
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        driver.finish();
        QuickPanelView view(state, driver, 24, 200, DropPlacement::top);
        const QImage rest = view.render(ratio, true).copy();
        driver.reverse({});
        env.advance(UnfoldDriver::FRAME_INTERVAL);
        ASSERT_TRUE(driver.closing());
        ASSERT_GT(driver.t(), 0.95);
        ASSERT_LT(driver.t(), 1.0);
        const QImage folding = view.render(ratio, true);
        ASSERT_EQ(folding.size(), rest.size());
        const int rows = int((view.layout().foot.top() - 2) * ratio);
        int apart = 0, all = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < rest.width(); ++x, ++all) {
                const QRgb a = rest.pixel(x, y), b = folding.pixel(x, y);
                if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                              std::abs(qAlpha(a) - qAlpha(b))}) > 8)
                    ++apart;
            }
        EXPECT_LT(apart, all / 200) << apart << " of " << all << " pixels differ";
    }
}

// A view paints each frame into the buffers of the frames before it: every frame of an unfold
// and of the fold after it is the picture a view painting only that frame gives, with and without
// a compositor, hanging and in the corner, at either pixel ratio, and whether or not the view
// was made ready ahead of its first unfold. The pointer comes onto a row and leaves it as the
// card unfolds, so its layers are painted again in their own memory.
TEST_F(QuickPanelViewTest, EveryFrameIsThePictureOfThatFrameAlone) {
    struct Case {
        DropPlacement placement;
        double ratio;
        bool shaped;
        bool ahead;
    };
    for (const Case c : {Case{DropPlacement::top, 1, false, true}, Case{DropPlacement::top, 2, true, false},
                         Case{DropPlacement::bottomRight, 1, true, false}, Case{DropPlacement::bottomRight, 2, false, true},
                         Case{DropPlacement::top, 2, true, true}}) {
        SCOPED_TRACE(testing::Message() << "placement " << int(c.placement) << " ratio " << c.ratio << " shaped " << c.shaped
                                        << " ahead " << c.ahead);
        driver.finish();
        QuickPanelView view(state, driver, 24, 200, c.placement);
        if (c.ahead) view.prepareAhead(c.ratio, false, false, c.shaped);
        const QuickPanelView::Layout l = view.layout();
        const auto row = std::find_if(l.hits.begin(), l.hits.end(),
                                      [](const QuickPanelHit& h) { return h.target == QuickPanelHit::Target::row; });
        ASSERT_NE(row, l.hits.end());
        int frames = 0, apart = 0;
        const auto same = [&] {
            const std::optional<QuickPanelHit> hovered = frames % 4 < 2 ? std::nullopt : std::optional(*row);
            QuickPanelView alone(state, driver, 24, 200, c.placement);
            return view.render(c.ratio, false, hovered, false, std::nullopt, c.shaped) ==
                   alone.render(c.ratio, false, hovered, false, std::nullopt, c.shaped);
        };
        driver.play();
        for (; driver.isRunning(); env.advance(UnfoldDriver::FRAME_INTERVAL), ++frames)
            if (!same()) ++apart;
        driver.reverse({});
        for (; driver.isRunning(); env.advance(UnfoldDriver::FRAME_INTERVAL), ++frames)
            if (!same()) ++apart;
        EXPECT_GT(frames, 60);
        EXPECT_EQ(apart, 0) << apart << " of " << frames << " frames differ";
        if (!c.ahead) continue;
        // Made ready again while folded: the next unfold too.
        view.prepareAhead(c.ratio, false, false, c.shaped);
        driver.play();
        for (frames = 0, apart = 0; driver.isRunning(); env.advance(UnfoldDriver::FRAME_INTERVAL), frames += 4)
            if (!same()) ++apart;
        EXPECT_TRUE(same()) << "at rest";
        EXPECT_EQ(apart, 0) << apart << " of " << frames / 4 << " frames differ";
    }
}

// The card at rest is painted once: asked again for the same look it gives the same picture,
// and the pointer on a place or a change of what it shows paints it anew.
TEST_F(QuickPanelViewTest, TheCardAtRestIsPaintedOnceForWhatItShows) {
    driver.finish();
    QuickPanelView view(state, driver, 24, 200, DropPlacement::top);
    const QImage first = view.render(1, true);
    EXPECT_EQ(view.render(1, true).cacheKey(), first.cacheKey());
    const QuickPanelView::Layout l = view.layout();
    const auto firstRow = std::find_if(l.hits.begin(), l.hits.end(),
                                        [](const QuickPanelHit& h) { return h.target == QuickPanelHit::Target::row; });
    ASSERT_NE(firstRow, l.hits.end());
    const QuickPanelHit row = *firstRow;
    const QImage hovered = view.render(1, true, row);
    EXPECT_NE(hovered.cacheKey(), first.cacheKey());
    EXPECT_NE(hovered.pixel(row.rect.center().toPoint()), first.pixel(row.rect.center().toPoint())) << "the hover fill";
    state.history = QStringList{QStringLiteral("третья")};
    const QImage changed = view.render(1, true, row);
    EXPECT_NE(changed.cacheKey(), hovered.cacheKey());
    EXPECT_NE(changed, hovered);
}

// The shadow is the card's outline blurred and moved down a little: about a third of its
// strength just below the card's bottom, weaker a few pixels beside it, none past its reach.
TEST_F(QuickPanelViewTest, TheShadowFallsSoftlyBelowAndBesideTheCard) {
    driver.finish();
    QuickPanelView view(state, driver, 24, 200, DropPlacement::top);
    const QImage image = view.render(1, true);
    const QRectF card = view.cardRect();
    const int middle = int(card.center().x()), bottom = int(card.bottom());
    const int below = image.pixelColor(middle, bottom + 5).alpha();
    EXPECT_NEAR(below, 0.5 * 0.62 * 255, 16);
    EXPECT_LT(image.pixelColor(middle, bottom + 12).alpha(), below);
    const int beside = image.pixelColor(int(card.left()) - 7, int(card.center().y())).alpha();
    EXPECT_NEAR(beside, 0.28 * 0.62 * 255, 12);
    EXPECT_EQ(image.pixelColor(int(card.left()) - 7, 0).alpha() > 0, true) << "the card's top casts down";
}

// The three list sections and meetings show at most two rows, the full count in the trigger,
// and the empty row for an empty list.
TEST_F(QuickPanelViewTest, ListSectionsShowTwoRowsTheCountOrTheEmptyRow) {
    using Kind = QuickPanelState::FlyoutKind;
    struct Case {
        int items;
        int rows;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{5, 2}}) {
        SCOPED_TRACE(c.items);
        state.history.clear();
        for (int i = 0; i < c.items; ++i) state.history << QStringLiteral("запись %1").arg(i);
        state.meetings = 120;
        const QuickPanelView::Layout l = QuickPanelView(state, driver, 24, 200, DropPlacement::top).layout();
        ASSERT_EQ(l.blocks.size(), 4u);
        const auto& history = l.blocks[0];
        EXPECT_EQ(history.kind, Kind::history);
        EXPECT_EQ(history.count, c.items);
        EXPECT_EQ(history.texts.size(), c.rows);
        EXPECT_EQ(history.rows.size(), size_t(std::max(1, c.rows))) << "the empty row stands in";
        EXPECT_EQ(history.box.height(), 2 * 9 + 22 + 31 * std::max(1, c.rows));
        if (c.rows > 0) {
            EXPECT_EQ(history.texts.front(), QStringLiteral("запись 0"));
        }
        EXPECT_EQ(l.blocks[3].count, 120) << "all meeting folders, not the rows kept";
        EXPECT_TRUE(l.blocks[3].record.has_value());
        int rowHits = 0;
        for (const QuickPanelHit& hit : l.hits) rowHits += hit.target == QuickPanelHit::Target::row && hit.kind == Kind::history;
        EXPECT_EQ(rowHits, c.rows) << "the empty row takes no click";
    }
}

TEST_F(QuickPanelViewTest, RowTextsAreShortenedByCharacters) {
    const QString sixty(60, QLatin1Char('a'));
    // "й" written as и and a combining breve: two code units, one character.
    QString combined;
    for (int i = 0; i < 61; ++i) combined += QStringLiteral("и\u0306");
    struct Case {
        const char* name;
        QString text;
        QString shown;
    };
    const std::vector<Case> cases{
        {"60 characters whole", sixty, sixty},
        {"61 characters", sixty + QStringLiteral("b"), QString(57, QLatin1Char('a')) + QStringLiteral("…")},
        {"70 characters", QString(70, QLatin1Char('c')), QString(57, QLatin1Char('c')) + QStringLiteral("…")},
        {"a line feed is a blank", QStringLiteral("две\nстроки"), QStringLiteral("две строки")},
        {"combined characters count once", combined.left(120), combined.left(120)},
        {"61 combined characters", combined, combined.left(114) + QStringLiteral("…")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.history = QStringList{c.text};
        EXPECT_EQ(QuickPanelView(state, driver, 24, 200, DropPlacement::top).layout().blocks[0].texts,
                  QStringList{c.shown});
    }
}

// Every notice of the voice model reads whole in the panel, in either language: the part that
// says what happens next or what to do stands at its end and is never cut off.
TEST_F(QuickPanelViewTest, EveryModelNoticeReadsWhole) {
    ModelSetupReport failed;
    ModelSetupReport downloading;
    downloading.downloading(0.99);
    ModelSetupReport none;
    for (const char* language : {"ru", "en"}) {
        Localization::resetForTesting(QStringList{QString::fromLatin1(language)});
        failed.failed(L(QStringLiteral("download.error.proxy"), QStringLiteral("прокси-сервер не пропускает загрузку")));
        for (const QString& notice : {modelNoticeText(none, true, true), modelNoticeText(none, false, false),
                                      modelNoticeText(failed, false, false), modelNoticeText(downloading, false, false)}) {
            state.ready = false;
            state.notice = notice;
            QuickPanelView view(state, driver, 24, 200, DropPlacement::top);
            const QuickPanelView::Layout l = view.layout();
            ASSERT_TRUE(l.notice);
            const QRectF text = l.notice->adjusted(14, 0, 0, 0);
            const QRectF needed = QFontMetricsF(F::sec()).boundingRect(text, Qt::AlignVCenter | Qt::TextWordWrap, notice);
            EXPECT_LE(needed.height(), text.height() + 0.5) << language << ": " << notice.toStdString();
            EXPECT_LE(needed.width(), text.width() + 0.5) << language << ": " << notice.toStdString();
        }
    }
    Localization::resetForTesting(QStringList{QStringLiteral("ru")});
}

// What shows depends on the model: the notice while recognition starts, the onboarding resume,
// the shortcut hint, the saved time; the caption tops follow what stands above them.
TEST_F(QuickPanelViewTest, OptionalSectionsComeAndGoWithTheModel) {
    using T = QuickPanelHit::Target;
    const auto targets = [](const QuickPanelView::Layout& l) {
        std::set<T> out;
        for (const QuickPanelHit& hit : l.hits) out.insert(hit.target);
        return out;
    };
    state.ready = true;
    state.shortcutHintVisible = false;
    state.savedTime.clear();
    QuickPanelView view(state, driver, 24, 200, DropPlacement::top);
    QuickPanelView::Layout bare = view.layout();
    EXPECT_FALSE(bare.notice || bare.resume || bare.hint || bare.saved);
    EXPECT_EQ(targets(bare), (std::set<T>{T::row, T::more, T::record, T::settings, T::quit, T::lens}));
    EXPECT_EQ(bare.capTops.value(QuickPanelState::FlyoutKind::history), 24 + 9) << "first under the band";

    state.ready = false;
    state.onboardingNeedsResume = true;
    state.shortcutHintVisible = true;
    state.savedTime = QStringLiteral("≈ 2 ч сэкономлено за март");
    const QuickPanelView::Layout full = view.layout();
    EXPECT_TRUE(full.notice && full.resume && full.hint && full.saved);
    EXPECT_EQ(targets(full), (std::set<T>{T::row, T::more, T::record, T::settings, T::quit, T::lens,
                                          T::resumeOnboarding, T::dismissHint, T::savedTime}));
    EXPECT_EQ(full.capTops.value(QuickPanelState::FlyoutKind::history), 24 + 30 + 50 + 49 + 8 + 9);
    EXPECT_GT(full.cardHeight, bare.cardHeight);
    EXPECT_EQ(view.fittingSize().height(), full.cardHeight + QuickPanelView::PANEL_PAD_BOTTOM);
    EXPECT_EQ(full.quit.width(), 35) << "the quit button has no title";
}

// A frame's work holds the layout: asked again within the frame it is the one worked out first,
// and once the last hold is gone a change of the model shows at the next ask.
TEST_F(QuickPanelViewTest, AHeldLayoutLastsOnlyAsLongAsItsHolds) {
    state.savedTime.clear();
    QuickPanelView view(state, driver, 24, 200, DropPlacement::top);
    const double bare = view.layout().cardHeight;
    const auto saved = [&view] { return bool(view.layout().saved); };
    {
        const QuickPanelView::LayoutHold frame(view);
        EXPECT_EQ(view.layout().cardHeight, bare);
        state.savedTime = QStringLiteral("≈ 2 ч сэкономлено за март");
        {
            const QuickPanelView::LayoutHold inner(view);
            EXPECT_FALSE(saved());
        }
        EXPECT_FALSE(saved()) << "the outer hold still keeps the frame's layout";
        EXPECT_EQ(view.fittingSize().height(), bare + QuickPanelView::PANEL_PAD_BOTTOM);
    }
    EXPECT_TRUE(saved());
    EXPECT_GT(view.cardRect().height(), bare);
    {
        const QuickPanelView::LayoutHold frame(view);
        EXPECT_TRUE(saved()) << "a new hold starts from the model as it is";
    }
}

// The input regions a window is given.
struct RecordingInput final : WindowInput {
    std::vector<std::optional<QRegion>> regions;
    void setInputRegion(QWindow&, const std::optional<QRegion>& region) override { regions.push_back(region); }
    void keepOnTop(QWindow&, bool) override {}
    void neverFocused(QWindow&) override {}
};

// A frame whose outline covers the same pixels as the last one's sends the server nothing; a
// new outline does, and a compositor that comes or goes gets the window shaped its way anew:
// with one only the outline takes clicks, without one the window itself is the outline.
TEST_F(QuickPanelViewTest, OnlyAChangedShapeGoesToTheWindowAgain) {
    sim::SimScreens screens;
    ScopedService<Screens> screensScope(screens);
    RecordingInput input;
    ScopedService<WindowInput> inputScope(input);
    QWidget window;
    window.resize(100, 100);
    std::optional<SentShape> last;
    const QRegion narrow(10, 0, 20, 8), grown(10, 0, 40, 30);

    shapeToRegion(window, narrow, last);
    shapeToRegion(window, narrow, last);
    EXPECT_EQ(input.regions, (std::vector<std::optional<QRegion>>{narrow}));
    shapeToRegion(window, grown, last);
    EXPECT_EQ(input.regions.back(), grown);
    EXPECT_TRUE(window.mask().isEmpty());

    screens.setCompositing(false);
    shapeToRegion(window, grown, last);
    EXPECT_EQ(input.regions.back(), std::nullopt) << "the whole window takes clicks again";
    EXPECT_EQ(window.mask(), grown);
    const size_t sent = input.regions.size();
    shapeToRegion(window, narrow, last);
    EXPECT_EQ(window.mask(), narrow);
    EXPECT_EQ(input.regions.size(), sent) << "no input region to send again while the window is shaped";
    // An outline of no pixels (a band of no height at the unfold's ends) shows nothing of the
    // window, not all of it.
    shapeToRegion(window, QRegion(), last);
    EXPECT_FALSE(window.mask().isEmpty());
    EXPECT_TRUE((window.mask() & window.rect()).isEmpty());
    shapeToRegion(window, narrow, last);
    EXPECT_EQ(window.mask(), narrow);

    screens.setCompositing(true);
    shapeToRegion(window, narrow, last);
    EXPECT_EQ(input.regions.back(), narrow);
    EXPECT_TRUE(window.mask().isEmpty());
}

// Clicks land on what is under them, and only where the unfold has uncovered the card.
TEST_F(QuickPanelViewTest, HitsFindRowsTriggersAndButtonsOnlyOnceUncovered) {
    using T = QuickPanelHit::Target;
    state.ready = true;
    state.shortcutHintVisible = false;
    QuickPanelView view(state, driver, 24, 200, DropPlacement::top);
    const QuickPanelView::Layout l = view.layout();
    const QPointF card(QuickPanelView::SIDE_PADDING, 0);
    const auto second = view.hitAt(l.blocks[0].rows[1].center() + card);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->target, T::row);
    EXPECT_EQ(second->index, 1);
    EXPECT_EQ(view.hitAt(l.blocks[2].more.center() + card)->target, T::more);
    EXPECT_EQ(view.hitAt(l.blocks[2].more.center() + card)->kind, QuickPanelState::FlyoutKind::clips);
    EXPECT_EQ(view.hitAt(l.settings.center() + card)->target, T::settings);
    EXPECT_FALSE(view.hitAt(l.blocks[0].box.topLeft() + card + QPointF(2, 2))) << "the block's padding";
    // The lens at the band's right end opens the appearance page; the controls say what they do.
    ASSERT_TRUE(l.lens);
    EXPECT_EQ(l.lens->right(), QuickPanelView::CARD_WIDTH - QuickPanelView::BAND_SIDE_PADDING);
    const auto lens = view.hitAt(l.lens->center() + card);
    ASSERT_TRUE(lens);
    EXPECT_EQ(lens->target, T::lens);
    struct Tip {
        T target;
        const char* text;
    };
    for (const Tip& tip : {Tip{T::lens, "Присутствие и внешний вид"}, Tip{T::savedTime, "Открыть статистику"},
                           Tip{T::dismissHint, "Скрыть подсказку"}, Tip{T::quit, "Выйти из Ondrix"}, Tip{T::row, ""}})
        EXPECT_EQ(QuickPanelView::toolTip({tip.target, std::nullopt, -1, {}}), QString::fromUtf8(tip.text));
    EXPECT_FALSE(QuickPanelView(state, driver, 12, 200, DropPlacement::top).layout().lens) << "no room in a low band";

    unfoldTo(0.3);
    EXPECT_FALSE(view.hitAt(l.settings.center() + card)) << "still folded";
}

// The name in the band is never cut: a band as thin as a small panel at twice the scale gets a
// smaller name whose letters fit inside it, as large as fits; a band of the usual height keeps
// the full size; a band too low for any size gets no name.
TEST(QuickPanelBrand, TheNameFitsItsBand) {
    const auto ink = [](const QFont& f) { return QFontMetricsF(f).tightBoundingRect(QStringLiteral("Ondrix")).height(); };
    for (const double band : {8.0, 12.0, 14.0, 16.0, 19.0, 24.0, 32.0}) {
        const std::optional<QFont> f = QuickPanelView::brandFont(band);
        ASSERT_TRUE(f) << band;
        EXPECT_LE(ink(*f), band - 2) << band;
        if (band >= 24) EXPECT_EQ(*f, F::quickBrand()) << band;
        QFont larger = *f;
        if (f->pixelSize() > 0) larger.setPixelSize(f->pixelSize() + 1);
        else larger.setPointSizeF(f->pointSizeF() + 0.5);
        if (*f != F::quickBrand()) EXPECT_GT(ink(larger), band - 2) << band << ": a larger name fits";
    }
    for (const double band : {0.0, 3.0}) EXPECT_FALSE(QuickPanelView::brandFont(band)) << band;
}

// What a screen reader is told of each clickable place, with every optional section shown: a
// name for each, rows by their text, a section's trigger with its section, no two alike.
TEST_F(QuickPanelViewTest, EveryPlaceHasANameForScreenReaders) {
    using T = QuickPanelHit::Target;
    state.ready = false;
    state.onboardingNeedsResume = true;
    state.shortcutHintVisible = true;
    state.savedTime = QStringLiteral("≈ 2 ч сэкономлено за март");
    QuickPanelView view(state, driver, 24, 200, DropPlacement::top);
    const QuickPanelView::Layout l = view.layout();
    QSet<QString> seen;
    for (const QuickPanelHit& hit : l.hits) {
        const QString name = view.placeName(l, hit);
        EXPECT_FALSE(name.isEmpty()) << int(hit.target);
        EXPECT_FALSE(seen.contains(name)) << name.toStdString();
        seen.insert(name);
    }
    const auto nameOf = [&](T target, std::optional<QuickPanelState::FlyoutKind> kind = std::nullopt, int index = -1) {
        for (const QuickPanelHit& hit : l.hits)
            if (hit.target == target && (!kind || hit.kind == kind) && hit.index == index) return view.placeName(l, hit);
        return QString();
    };
    using K = QuickPanelState::FlyoutKind;
    EXPECT_EQ(nameOf(T::row, K::history, 1), QStringLiteral("вторая"));
    EXPECT_EQ(nameOf(T::more, K::history), QStringLiteral("Надиктовки: Все 2"));
    EXPECT_EQ(nameOf(T::record, K::meetings), QStringLiteral("Начать запись"));
    EXPECT_EQ(nameOf(T::resumeOnboarding), QStringLiteral("Продолжить настройку Ondrix"));
    EXPECT_EQ(nameOf(T::settings), QStringLiteral("Настройки…"));
}

// The outline worked out by hand covers the pixels the painter's antialiased fill and 0.5 point
// hairline of the same curves would: for both kinds of card, through the unfold, at pixel
// ratios 1 and 2.
TEST(QuickPanelOutline, CoversWhatThePaintersFillAndHairlineWould) {
    for (const bool upward : {false, true})
        for (const double ratio : {1.0, 2.0})
            for (const double t : {0.0, 0.1, 0.3, 0.38, 0.45, 0.6, 0.9, 1.0}) {
                SCOPED_TRACE(testing::Message() << "upward " << upward << " ratio " << ratio << " t " << t);
                UnfoldShape unfold;
                unfold.t = t;
                unfold.bandH = 24;
                unfold.entryW = 30;
                unfold.opensUpward = upward;
                unfold.horizontalAnchor = upward ? UnfoldHorizontalAnchor::right : UnfoldHorizontalAnchor::center;
                const QRectF card(14.3, 0, 380, 300.6);
                // The outline's curves followed closely, so that the painter's coverage is the
                // outline's own and not that of its coarser flattening of them.
                const QRectF s = unfold.frame(card);
                const double r = unfold.radius(card);
                QPolygonF fine;
                const auto corner = [&fine](QPointF from, QPointF at, QPointF to) {
                    for (int i = 0; i <= 64; ++i) {
                        const double k = i / 64.0;
                        fine << (1 - k) * (1 - k) * from + 2 * k * (1 - k) * at + k * k * to;
                    }
                };
                if (upward) {
                    corner({s.right(), s.bottom() - r}, s.bottomRight(), {s.right() - r, s.bottom()});
                    corner({s.left() + r, s.bottom()}, s.bottomLeft(), {s.left(), s.bottom() - r});
                    corner({s.left(), s.top() + r}, s.topLeft(), {s.left() + r, s.top()});
                    corner({s.right() - r, s.top()}, s.topRight(), {s.right(), s.top() + r});
                } else {
                    fine << s.topLeft() << s.topRight();
                    corner({s.right(), s.bottom() - r}, s.bottomRight(), {s.right() - r, s.bottom()});
                    corner({s.left() + r, s.bottom()}, s.bottomLeft(), {s.left(), s.bottom() - r});
                }
                QPainterPath path;
                path.addPolygon(fine);
                path.closeSubpath();
                const QSize pixels(int(410 * ratio), int(320 * ratio));
                const auto blank = [&pixels](QImage::Format format) {
                    QImage image(pixels, format);
                    image.fill(Qt::transparent);
                    return image;
                };
                QImage fill = blank(QImage::Format_ARGB32_Premultiplied), stroke = blank(QImage::Format_ARGB32_Premultiplied);
                QImage mask = blank(QImage::Format_Alpha8), edge = blank(QImage::Format_Alpha8);
                {
                    QPainter p(&fill);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.scale(ratio, ratio);
                    p.fillPath(path, Qt::black);
                    QPainter e(&stroke);
                    e.setRenderHint(QPainter::Antialiasing);
                    e.scale(ratio, ratio);
                    QPainterPathStroker hairline;
                    hairline.setWidth(0.5);
                    e.fillPath(hairline.createStroke(path), Qt::black);
                }
                const QRectF f(s.topLeft() * ratio, s.size() * ratio);
                traceOutline(mask, edge, RoundedOutline{f.left(), f.top(), f.right(), f.bottom(), r * ratio, upward},
                             0.25 * ratio, mask.rect(), QRect());
                int maskApart = 0, edgeApart = 0, covered = 0;
                for (int y = 0; y < pixels.height(); ++y)
                    for (int x = 0; x < pixels.width(); ++x) {
                        maskApart = std::max(maskApart, std::abs(qAlpha(mask.pixel(x, y)) - qAlpha(fill.pixel(x, y))));
                        edgeApart = std::max(edgeApart, std::abs(qAlpha(edge.pixel(x, y)) - qAlpha(stroke.pixel(x, y))));
                        covered += qAlpha(mask.pixel(x, y)) > 0;
                    }
                EXPECT_GT(covered, 0);
                // The hairline's corners are mitred here, bevelled by the painter's stroke: a
                // missing or misplaced hairline is 128 levels off even at pixel ratio 1.
                EXPECT_LE(maskApart, 6);
                EXPECT_LE(edgeApart, 56);
            }
}

TEST(QuickPanelMeniscus, RunsWithTheUnfoldingEdgeInsideTheCard) {
    struct Case {
        double t;
        DropPlacement placement;
        double offset;
    };
    for (const Case c : {Case{0, DropPlacement::top, 22}, Case{0.38, DropPlacement::top, 22},
                         Case{0.38, DropPlacement::bottomLeft, 400 - 24}, Case{1, DropPlacement::top, 398},
                         Case{1, DropPlacement::bottomRight, 0}}) {
        SCOPED_TRACE(testing::Message() << c.t << " " << int(c.placement));
        EXPECT_DOUBLE_EQ(QuickPanelView::meniscusOffset(c.t, 24, 400, c.placement), c.offset);
    }
    EXPECT_EQ(QuickPanelView::meniscusOffset(0.5, 24, std::nan(""), DropPlacement::top), 0) << "never undefined";
    EXPECT_EQ(QuickPanelView::meniscusOffset(0, 30, 20, DropPlacement::top), 18) << "never below the card";
}

}  // namespace
}  // namespace murmelo::test

#include "settings/controls/PrefsKeycap.h"

#include "input/HotkeyDef.h"
#include "settings/controls/PrefsInputControls.h"
#include "ui/UiTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace murmelo {
namespace {

using test::darkSettings;
using test::lightSettings;

using test::renderAlone;

int lightness(const QColor& c) { return (c.red() + c.green() + c.blue()) / 3; }

// The brightest pixel inside r: where a legend's white text is.
int brightest(const QImage& img, const QRectF& r) {
    int best = 0;
    for (int y = int(r.top()); y < int(r.bottom()); ++y)
        for (int x = int(r.left()); x < int(r.right()); ++x) best = std::max(best, lightness(img.pixelColor(x, y)));
    return best;
}

TEST(PrefsKeycapTest, EveryOfferedKeyDrawnTheSameInBothPalettes) {
    std::vector<qint64> codes{-1};
    for (const HotkeyDef& d : HOTKEY_OPTIONS()) codes.push_back(d.code);
    for (qint64 code : codes) {
        PrefsKeycap key(code, lightSettings);
        // The key, 184 by 118, with room for its shadows beside (16) and below (40).
        EXPECT_EQ(key.size(), QSize(16 + 184 + 16, 118 + 40)) << code;
        const int x0 = 16;
        const QImage img = renderAlone(key);
        // Legend: the sign and the word in white, on their side of the key.
        EXPECT_GT(brightest(img, key.signRect()), 200) << code;
        EXPECT_GT(brightest(img, key.wordRect()), 200) << code;
        const bool trailing = hotkeySign(code).trailing;
        EXPECT_EQ(key.signRect().right() > x0 + 184 - 19 - 0.5, trailing) << code;
        EXPECT_EQ(key.wordRect().left() < x0 + 14 + 0.5, !trailing) << code;
        // The face is near black, the rim at its edge light, the clearance below empty but
        // for the shadow.
        EXPECT_LT(lightness(img.pixelColor(x0 + 92, 60)), 30) << code;
        EXPECT_GT(lightness(img.pixelColor(x0 + 92, 0)), 150) << code;
        EXPECT_LT(img.pixelColor(x0, 133).alpha(), 64) << code;
        EXPECT_LT(img.pixelColor(x0 + 183, 133).alpha(), 64) << code;
        // The shadow fades out before the widget's edges: nothing is cut there.
        for (int x = 0; x < img.width(); ++x) EXPECT_LT(img.pixelColor(x, img.height() - 1).alpha(), 12) << code << " x " << x;
        for (int y = 0; y < img.height(); ++y) {
            EXPECT_LT(img.pixelColor(0, y).alpha(), 12) << code << " y " << y;
            EXPECT_LT(img.pixelColor(img.width() - 1, y).alpha(), 12) << code << " y " << y;
        }
        PrefsKeycap inDark(code, darkSettings);
        EXPECT_EQ(renderAlone(inDark), img) << code;
    }
}

TEST(PrefsPillTest, ColoursLayoutAndDisabledPill) {
    const struct {
        bool accent, darkPalette;
        QColor fill, border;
    } looks[] = {
        {true, false, [] { QColor c = lightSettings.acc(); c.setAlphaF(c.alphaF() * 0.14f); return c; }(),
         [] { QColor c = lightSettings.acc(); c.setAlphaF(c.alphaF() * 0.34f); return c; }()},
        {false, false, srgb(1, 1, 1, 0.54), lightSettings.line()},
        {false, true, darkSettings.fill(), darkSettings.line()},
    };
    for (const auto& l : looks) {
        PrefsPillModel m{QStringLiteral("Скачать"), QString(), l.accent, true, l.darkPalette ? darkSettings : lightSettings};
        EXPECT_EQ(m.fill(), l.fill);
        EXPECT_EQ(m.border(), l.border);
        EXPECT_EQ(m.content(), l.accent ? m.w.acc() : m.w.dim());
    }
    // With no icon the title starts at the padding; with no title the icon stands alone.
    const PrefsPillModel titleOnly{QStringLiteral("Скачать"), QString(), false, true, lightSettings};
    EXPECT_EQ(titleOnly.layout().title.left(), 10);
    EXPECT_TRUE(titleOnly.layout().icon.isNull());
    const PrefsPillModel iconOnly{QString(), QStringLiteral("trash"), false, true, lightSettings};
    EXPECT_EQ(iconOnly.layout().icon.left(), 10);
    EXPECT_EQ(iconOnly.layout().size.width(), std::ceil(20 + iconOnly.layout().icon.width()));

    int clicks = 0;
    PrefsPill on(QStringLiteral("Скачать"), QString(), true, true, lightSettings, [&] { ++clicks; });
    PrefsPill off(QStringLiteral("Скачать"), QString(), true, false, lightSettings, [&] { ++clicks; });
    for (PrefsPill* p : {&on, &off}) p->resize(p->sizeHint());
    const QColor onFill = renderAlone(on).pixelColor(on.width() / 2, 2);
    const QColor offFill = renderAlone(off).pixelColor(off.width() / 2, 2);
    EXPECT_NEAR(offFill.alphaF(), onFill.alphaF() * 0.45, 0.02);
    off.click();
    on.click();
    EXPECT_EQ(clicks, 1);
}

TEST(PrefsHintTest, LongTextWrapsAtTheAvailableWidth) {
    PrefsHint hint(QStringLiteral("слово ").repeated(40), lightSettings);
    EXPECT_TRUE(hint.wordWrap());
    EXPECT_GT(hint.heightForWidth(120), 3 * QFontMetrics(F::sec()).height());
    EXPECT_EQ(hint.palette().color(QPalette::WindowText), lightSettings.cap());
}

TEST(PrefsDisclosureCardTest, ContentOnlyWhileOpenAndShownAnewStartsAgain) {
    int built = 0;
    QWidget page;
    auto* card = new PrefsDisclosureCard(QStringLiteral("Слова"), lightSettings, [&] {
        ++built;
        return new QLabel(QStringLiteral("тело"));
    }, false, &page);
    page.show();
    EXPECT_EQ(built, 0) << "collapsed: nothing built";
    EXPECT_EQ(card->body(), nullptr);
    EXPECT_EQ(card->chevron(), QStringLiteral("chevron.right"));
    card->header()->click();
    EXPECT_TRUE(card->expanded());
    EXPECT_EQ(built, 1);
    ASSERT_NE(card->body(), nullptr);
    EXPECT_EQ(card->chevron(), QStringLiteral("chevron.down"));
    // The page updating its other parts leaves the card open; shown anew, it starts closed.
    page.update();
    QApplication::processEvents();
    EXPECT_TRUE(card->expanded());
    card->hide();
    card->show();
    EXPECT_FALSE(card->expanded());
    EXPECT_EQ(card->body(), nullptr);
    card->header()->click();
    EXPECT_EQ(built, 2);

    PrefsDisclosureCard open(QStringLiteral("Стиль"), darkSettings, [] { return new QLabel; }, true);
    EXPECT_TRUE(open.expanded());
    EXPECT_NE(open.body(), nullptr);
    EXPECT_EQ(open.fill(), darkSettings.fill());
    EXPECT_EQ(PrefsDisclosureCard(QStringLiteral("x"), lightSettings, {}).fill(), srgb(1, 1, 1, 0.32));
}

}  // namespace
}  // namespace murmelo

#include "settings/controls/PrefsLayoutPieces.h"
#include "ui/UiTestSupport.h"

#include "TestEnvironment.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace murmelo {
namespace {

using test::darkSettings;
using test::lightSettings;

using test::renderAlone;

bool nearWithAlpha(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// What a colour becomes on a transparent image (premultiplied and back).
QColor onClear(const QColor& c) {
    QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
    img.fill(c);
    return img.pixelColor(0, 0);
}

TEST(PrefsWrapTest, MeasuresAndPlacesRowsAtIdealSizes) {
    using S = QSizeF;
    struct Case {
        const char* name;
        QList<QSizeF> items;
        std::optional<double> width;
        QSizeF size;
        QList<QPointF> at;  // top-left corners, bounds at (0, 0) of size's width
    } const cases[] = {
        {"no items", {}, 300, {300, 0}, {}},
        {"no proposed width", {S(50, 20)}, std::nullopt, {400, 20}, {{0, 0}}},
        {"exactly fills", {S(100, 20), S(190, 20)}, 300, {300, 20}, {{0, 0}, {110, 0}}},
        {"one point more wraps", {S(100, 20), S(191, 20)}, 300, {300, 50}, {{0, 0}, {0, 30}}},
        {"first item too wide", {S(350, 20), S(40, 10)}, 300, {300, 40}, {{0, 0}, {0, 30}}},
        {"tallest item sets the row", {S(40, 10), S(40, 30), S(40, 12), S(250, 5)}, 300, {300, 45},
         {{0, 0}, {50, 0}, {100, 0}, {0, 40}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrefsWrapFlow::measure(c.items, 10, c.width), c.size) << c.name;
        QList<QPointF> at;
        for (const QRectF& r : PrefsWrapFlow::place(c.items, 10, QRectF(QPointF(0, 0), c.size))) at << r.topLeft();
        EXPECT_EQ(at, c.at) << c.name;
        const QList<QRectF> frames = PrefsWrapFlow::place(c.items, 10, QRectF(QPointF(0, 0), c.size));
        for (int i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].size(), c.items[i]) << c.name << " never shrunk";
    }
}

// The layout on real widgets: sized by height for width, items at their size hints.
TEST(PrefsWrapTest, LaysOutWidgets) {
    QWidget host;
    auto* wrap = new PrefsWrap(8, &host);
    QList<QWidget*> items;
    for (int i = 0; i < 3; ++i) {
        auto* w = new QWidget;
        w->setFixedSize(90, 20 + i * 4);
        wrap->addWidget(w);
        items << w;
    }
    EXPECT_EQ(wrap->sizeHint(), QSize(400, 28));
    EXPECT_EQ(wrap->heightForWidth(200), 20 + 4 + 8 + 28);
    wrap->setGeometry(QRect(0, 0, 200, 60));
    EXPECT_EQ(items[1]->geometry(), QRect(98, 0, 90, 24));
    EXPECT_EQ(items[2]->geometry(), QRect(0, 32, 90, 28));
}

TEST(PrefsBarTest, FillIsClampedToTheTrack) {
    const struct { double value, fill; } cases[] = {
        {0.5, 100}, {-0.2, 0}, {1.7, 200}, {0, 0}, {1, 200}, {std::nan(""), 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(prefsBarFill(200, c.value), c.fill) << c.value;

    PrefsBar bar(0.5, lightSettings);
    bar.resize(200, PrefsBar::barHeight);
    const QImage img = renderAlone(bar);
    EXPECT_TRUE(nearWithAlpha(img.pixelColor(50, 2), onClear(lightSettings.acc())));
    EXPECT_TRUE(nearWithAlpha(img.pixelColor(150, 2), onClear(lightSettings.swOff())));
    EXPECT_EQ(bar.height(), 4);
}

TEST(PrefsPageHeightKeyTest, LargestReportWinsAndDefaultIsZero) {
    const struct { std::vector<double> reports; double value; } cases[] = {
        {{}, 0}, {{300, 420}, 420}, {{420, 300}, 420}, {{-5}, 0},
    };
    for (const auto& c : cases) {
        double v = PrefsPageHeightKey::defaultValue;
        for (double r : c.reports) PrefsPageHeightKey::reduce(v, r);
        EXPECT_EQ(v, c.value);
    }
    // Pages below a reader report to it; a page that goes away stops counting.
    QWidget window;
    std::vector<double> seen;
    auto* reader = new PrefsPageHeightReader(&window, [&](double v) { seen.push_back(v); });
    QWidget column(&window);
    auto* first = new QWidget(&column);
    auto* second = new QWidget(&column);
    PrefsPageHeightKey::write(first, 300);
    PrefsPageHeightKey::write(second, 420);
    PrefsPageHeightKey::write(first, 350);
    EXPECT_EQ(reader->value(), 420);
    delete second;
    EXPECT_EQ(reader->value(), 350);
    EXPECT_EQ(seen, (std::vector<double>{300, 420, 350}));
}

TEST(PrefsNavRowTest, FillsOutlineColoursHoverAndClick) {
    test::TestEnvironment env;
    struct Case {
        bool selected, hovered;
        QColor fill, outline, content;
    } const cases[] = {
        {true, false, lightSettings.prefsSidebarSelected(), lightSettings.prefsSidebarSelectedLine(), lightSettings.acc()},
        {true, true, lightSettings.prefsSidebarSelected(), lightSettings.prefsSidebarSelectedLine(), lightSettings.acc()},
        {false, true, lightSettings.prefsSidebarHover(), Qt::transparent, lightSettings.cap()},
        {false, false, Qt::transparent, Qt::transparent, lightSettings.cap()},
    };
    for (const Case& c : cases) {
        PrefsNavRowModel m{PrefsTab::dictation, c.selected, lightSettings, c.hovered};
        EXPECT_EQ(m.fill(), c.fill);
        EXPECT_EQ(m.outline(), c.outline);
        EXPECT_EQ(m.content(), c.content);
    }
    int clicks = 0;
    PrefsNavRow row(PrefsTab::history, false, darkSettings, [&] { ++clicks; });
    row.resize(200, 48);
    EXPECT_EQ(row.toolTip(), PrefsTabs::title(PrefsTab::history));
    EXPECT_EQ(row.height(), 48);
    EXPECT_EQ(renderAlone(row).pixelColor(190, 24).alpha(), 0);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(nearWithAlpha(renderAlone(row).pixelColor(190, 24), onClear(darkSettings.prefsSidebarHover())));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&row, &leave);
    EXPECT_EQ(renderAlone(row).pixelColor(190, 24).alpha(), 0);
    row.setSelected(true);
    const QImage selected = renderAlone(row);
    EXPECT_TRUE(nearWithAlpha(selected.pixelColor(190, 24), onClear(darkSettings.prefsSidebarSelected())));
    EXPECT_GT(selected.pixelColor(100, 0).alpha(), selected.pixelColor(190, 24).alpha()) << "the outline";
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(190, 40), QPointF(190, 40), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(190, 40), QPointF(190, 40), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&row, &press);
    QApplication::sendEvent(&row, &release);
    EXPECT_EQ(clicks, 1);
}

// A row's highlight inside a group follows the group's corners.
TEST(PrefsGroupTest, FillByPaletteAndRowsClippedToTheCorners) {
    EXPECT_EQ(PrefsGroup(lightSettings).fill(), srgb(1, 1, 1, 0.32));
    EXPECT_EQ(PrefsGroup(darkSettings).fill(), darkSettings.fill());
    QWidget host;
    auto* group = new PrefsGroup(lightSettings, &host);
    auto* rowBackground = new QLabel;
    rowBackground->setAutoFillBackground(true);
    QPalette pal;
    pal.setColor(QPalette::Window, Qt::red);
    rowBackground->setPalette(pal);
    rowBackground->setMinimumHeight(40);
    group->content()->addWidget(rowBackground);
    group->setGeometry(0, 0, 240, 42);
    host.resize(240, 42);
    host.show();
    QApplication::processEvents();
    const QImage img = host.grab().toImage();
    EXPECT_EQ(img.pixelColor(120, 20), QColor(Qt::red)) << "the row inside";
    EXPECT_NE(img.pixelColor(1, 1), QColor(Qt::red)) << "the row cut at the corner";
    EXPECT_NE(img.pixelColor(238, 40), QColor(Qt::red));
    EXPECT_NE(img.pixelColor(120, 0), QColor(Qt::red)) << "the outline above the row";
}

TEST(PrefsSectionLabelTest, UpperCaseTrackedAndFiveCloserToTheGroup) {
    const struct { const char* text, *shown; } cases[] = {
        {"Горячие клавиши", "ГОРЯЧИЕ КЛАВИШИ"}, {"mixed Case i", "MIXED CASE I"}, {"straße", "STRASSE"},
    };
    for (const auto& c : cases) EXPECT_EQ(prefsSectionText(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown));
    // The Turkish dotless rule would turn "i" into "İ": the caption ignores the locale.
    QLocale::setDefault(QLocale(QLocale::Turkish));
    EXPECT_EQ(prefsSectionText(QStringLiteral("i")), QStringLiteral("I"));
    QLocale::setDefault(QLocale::c());
    EXPECT_NEAR(PrefsSectionLabel::font().letterSpacing(), 0.55, 0.01);

    QWidget page;
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* label = new PrefsSectionLabel(QStringLiteral("Общее"), lightSettings);
    PrefsSectionLabel::addTo(column, label, 12);
    auto* group = new PrefsGroup(lightSettings);
    group->setFixedHeight(40);
    column->addWidget(group);
    column->addStretch();
    page.resize(300, 200);
    page.show();
    QApplication::processEvents();
    const int text = QFontMetrics(PrefsSectionLabel::font()).height();
    EXPECT_EQ(label->height(), 9 + text);
    EXPECT_EQ(group->y(), label->y() + 9 + text + 12 - 5);
    EXPECT_EQ(label->shownText(), QStringLiteral("ОБЩЕЕ"));
}

}  // namespace
}  // namespace murmelo

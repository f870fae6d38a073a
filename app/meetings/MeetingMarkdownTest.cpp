#include "meetings/MeetingMarkdown.h"

#include "ui/OrbShape.h"

#include <QApplication>
#include <QImage>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace murmelo {
namespace {

namespace MD = MeetingMarkdown;
using BlockKind = MD::Block::Kind;

TEST(MeetingMarkdownTest, LinesBecomeBlocks) {
    struct Case {
        const char* text;
        QList<MD::Block> blocks;
    } const cases[] = {
        {"", {}},
        {"\n  \n\t\n", {}},
        {"#\n## \n#hashtag\n# # Title", {{BlockKind::heading, "hashtag"}, {BlockKind::heading, "Title"}}},
        {"-item\n>quote\n1. First", {{BlockKind::text, "-item"}, {BlockKind::text, ">quote"}, {BlockKind::text, "1. First"}}},
        {"- one\n  two\ntext\n  three", {{BlockKind::bullet, "one\ntwo"}, {BlockKind::text, "text"}, {BlockKind::text, "three"}}},
        {"  - nested\n> said", {{BlockKind::bullet, "nested"}, {BlockKind::quote, "said"}}},
        {"__\n_a_\n_a", {{BlockKind::text, "__"}, {BlockKind::meta, "a"}, {BlockKind::text, "_a"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(MD::parse(c.text), c.blocks) << c.text;

    EXPECT_EQ(MD::withoutFileHeader("# Title · App\n\n_App · 9 Dec · 12 min_\n\n# Again\nBody\n\n# Later"),
              "Body\n\n# Later");
    EXPECT_EQ(MD::withoutFileHeader("Body\n# x"), "Body\n# x");
}

TEST(MeetingMarkdownTest, TimesTakeTheAccentAndMarkedWordsTurnOrange) {
    const QColor ink(10, 10, 10), accent(0, 100, 200);
    const QString line = "(12:34) (1:02) (1:02:03) 12:34 (123:45) (12:3) Anna ANNA Joanna Ánna an";
    const MD::Styled s = MD::styled(line, QFont(), ink, {"anna", "an"}, accent);
    ASSERT_EQ(s.text, line);
    auto colourAt = [&](const QString& fragment, int from = 0) {
        return s.formatAt(int(s.text.indexOf(fragment, from))).foreground().color();
    };
    for (const char* time : {"(12:34)", "(1:02)", "(1:02:03)"}) EXPECT_EQ(colourAt(time), accent) << time;
    EXPECT_EQ(colourAt("12:34 ("), ink);
    EXPECT_EQ(colourAt("(123:45)"), ink);
    EXPECT_EQ(colourAt("(12:3)"), ink);
    const QColor orange = OrbColors::orange();
    EXPECT_EQ(colourAt("Anna"), orange);
    EXPECT_EQ(colourAt("ANNA"), orange);
    EXPECT_EQ(colourAt("anna", int(s.text.indexOf("Joanna"))), orange);
    EXPECT_EQ(s.formatAt(int(s.text.indexOf("Joanna"))).foreground().color(), ink);
    EXPECT_EQ(colourAt("Ánna"), ink);
    EXPECT_EQ(colourAt(" an") , ink);
    EXPECT_NEAR(s.formatAt(int(s.text.indexOf("Anna"))).background().color().alphaF(), 0.28, 0.01);
}

TEST(MeetingMarkdownTest, InlineMarksAreReadAndBrokenOnesShownAsWritten) {
    const QColor ink(10, 10, 10), accent(0, 100, 200);
    const MD::Styled s = MD::styled("**Итог** и *важно*, `code`, ~~нет~~, [ссылка](https://x) и [сломано(", QFont(),
                                    ink, {}, accent);
    EXPECT_EQ(s.text, "Итог и важно, code, нет, ссылка и [сломано(");
    EXPECT_EQ(s.formatAt(0).fontWeight(), QFont::Bold);
    EXPECT_TRUE(s.formatAt(int(s.text.indexOf("важно"))).fontItalic());
    EXPECT_TRUE(s.formatAt(int(s.text.indexOf("нет"))).fontStrikeOut());
    EXPECT_EQ(s.formatAt(int(s.text.indexOf("ссылка"))).anchorHref(), "https://x");
    EXPECT_FALSE(s.formatAt(int(s.text.indexOf("и ["))).fontItalic());
    EXPECT_EQ(MD::styled("snake_case_name и 2 * 3 * 4", QFont(), ink, {}, accent).text, "snake_case_name и 2 * 3 * 4");
}

// A long transcript, rendered offscreen: every block is there and the times are coloured.
TEST(MeetingMarkdownTest, ALongTranscriptRenders) {
    QString text = "# Расшифровка\n\n_Zoom · 14 марта · 2 ч_\n\n";
    for (int i = 0; i < 1500; ++i)
        text += QString("**Вы** (%1:%2): реплика номер %3 про Orbitex\n").arg(i / 60).arg(i % 60, 2, 10, QChar('0')).arg(i);
    text += "- итог\n  продолжение\n> цитата\n";
    const Water w{false, false};
    MeetingMarkdownView view(text, w, {"Orbitex"});
    view.resize(600, 400);
    EXPECT_EQ(view.document()->blockCount(), 2 + 1500 + 2);
    EXPECT_TRUE(view.isReadOnly());
    EXPECT_TRUE(view.textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(view.document()->firstBlock().text(), "РАСШИФРОВКА");
    const QTextBlock line = view.document()->findBlockByNumber(2);
    EXPECT_EQ(line.text(), "Вы (0:00): реплика номер 0 про Orbitex");
    bool accented = false, orange = false;
    for (auto it = line.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.text() == "(0:00)") accented = f.charFormat().foreground().color() == w.acc();
        if (f.text() == "Orbitex") orange = f.charFormat().foreground().color() == OrbColors::orange();
    }
    EXPECT_TRUE(accented);
    EXPECT_TRUE(orange);
    const QImage shot = view.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_EQ(shot.width(), 600 * int(shot.devicePixelRatio()));
}

// A quote has its 2-point bar at the leading edge over every wrapped line; a bullet's mark stands
// before its first line and every further line starts under the text, not under the mark.
TEST(MeetingMarkdownTest, QuotesHaveTheirBarAndBulletsHangTheirLines) {
    const QString words = "слово другое третье четвёртое пятое шестое седьмое восьмое девятое десятое";
    const QString text = "- " + words + "\n  продолжение\n> " + words + "\nпросто строка\n";
    const Water w{false, false};
    MeetingMarkdownView view(text, w, {});
    view.resize(260, 600);
    const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double dpr = shot.devicePixelRatio();

    const QList<QRectF> bars = view.quoteBars();
    ASSERT_EQ(bars.size(), 1);
    const QTextBlock quote = view.document()->findBlockByNumber(1);
    ASSERT_GE(quote.layout()->lineCount(), 2) << "the quote wraps at this width";
    EXPECT_DOUBLE_EQ(bars[0].width(), MeetingMarkdownView::QUOTE_BAR_WIDTH);
    EXPECT_NEAR(bars[0].height(), quote.layout()->boundingRect().height(), 1.0);
    const double quoteText = quote.layout()->position().x() + quote.layout()->lineAt(0).x();
    EXPECT_NEAR(quoteText - bars[0].left(), MeetingMarkdownView::QUOTE_PADDING, 0.01);
    EXPECT_GE(bars[0].left(), 0);
    // On screen: the bar's colour down its whole height, the padding beside it as the page.
    const auto pixel = [&](double x, double y) { return shot.pixelColor(int(x * dpr), int(y * dpr)); };
    const QColor page = pixel(bars[0].left() + 6, bars[0].top() + 1);
    for (double y = bars[0].top() + 1; y < bars[0].bottom() - 1; y += 3)
        EXPECT_NE(pixel(bars[0].left() + 1, y), page) << y;
    EXPECT_EQ(pixel(bars[0].left() + 1, bars[0].bottom() + 4), page) << "nothing below the quote";

    const QTextBlock bullet = view.document()->firstBlock();
    EXPECT_FALSE(bullet.text().contains(QStringLiteral("•"))) << "the mark is drawn, not part of the text";
    ASSERT_GE(bullet.layout()->lineCount(), 3);
    for (int i = 1; i < bullet.layout()->lineCount(); ++i)
        EXPECT_DOUBLE_EQ(bullet.layout()->lineAt(i).x(), bullet.layout()->lineAt(0).x()) << "line " << i;
    const QList<QPointF> marks = view.bulletMarks();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_GE(marks[0].x(), 0);
    EXPECT_LT(marks[0].x() + 4, bullet.layout()->position().x() + bullet.layout()->lineAt(0).x());
    EXPECT_TRUE(view.document()->findBlockByNumber(2).blockFormat().leftMargin() == 0) << "a plain line has no mark";
}

}  // namespace
}  // namespace murmelo

#include "settings/history/PrefsHistoryRows.h"

#include "TestEnvironment.h"
#include "platform/MainQueue.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <gtest/gtest.h>

using namespace murmelo;
using namespace murmelo::PrefsHistoryLists;

namespace {

ClipItem clip(const QString& text, bool pinned = false) { return {text, text, 0, pinned}; }

QStringList texts(const std::vector<ClipItem>& items) {
    QStringList out;
    for (const ClipItem& i : items) out << i.text;
    return out;
}

double nowSeconds() { return double(Clock::shared().now().toMSecsSinceEpoch()) / 1000.0; }

}  // namespace

TEST(PrefsHistoryLists, ClipboardListsPinnedFirstThenFiltersByTheTrimmedQuery) {
    const std::vector<ClipItem> history{clip("A"), clip("B", true), clip("C"), clip("D", true)};
    const std::vector<ClipItem> none{clip("x1"), clip("x2"), clip("x3")};
    const std::vector<ClipItem> all{clip("p1", true), clip("p2", true)};
    const std::vector<ClipItem> words{clip("Привет мир"), clip("ДОБРЫЙ вечер", true), clip("hello World"), clip("прочее")};
    struct Row {
        const char* name;
        const std::vector<ClipItem>& items;
        QString query;
        QStringList listed;
    } rows[] = {
        {"pinned lead, each group in history order", history, "", {"B", "D", "A", "C"}},
        {"nothing pinned keeps the order", none, "", {"x1", "x2", "x3"}},
        {"all pinned keeps the order", all, "", {"p1", "p2"}},
        {"spaces only do not filter", history, "   \n", {"B", "D", "A", "C"}},
        {"the query is trimmed and matches in any case", history, "  a \n", {"A"}},
        {"Cyrillic capitals find lower case", words, "ПРИВЕТ", {"Привет мир"}},
        {"Cyrillic lower case finds capitals", words, " добрый", {"ДОБРЫЙ вечер"}},
        {"Latin in any case", words, "WORLD", {"hello World"}},
        {"no match lists nothing", words, "zzz", {}},
    };
    for (const Row& r : rows) EXPECT_EQ(texts(listedClipboard(r.items, r.query)), r.listed) << r.name;

    // A search that matches A and D lists D (pinned) before A.
    const std::vector<ClipItem> ad{clip("Alpha"), clip("B", true), clip("C"), clip("Delta a", true)};
    EXPECT_EQ(texts(listedClipboard(ad, "a")), (QStringList{"Delta a", "Alpha"}));
    EXPECT_EQ(pinnedCount(history), 2);
    EXPECT_EQ(pinnedCount(none), 0);
}

TEST(PrefsHistoryLists, ListHeightsAndDictationMatches) {
    for (auto [listed, height] : std::vector<std::pair<int, double>>{{0, 88}, {1, 66}, {3, 198}, {5, 330}, {8, 330}})
        EXPECT_EQ(clipboardListHeight(listed), height) << listed;

    QStringList thirteen;
    for (int i = 0; i < 13; ++i) thirteen << QStringLiteral("фраза %1").arg(i);
    struct Row {
        const char* name;
        QStringList phrases;
        QString query;
        qsizetype rows, matches, more;
    } rows[] = {
        {"13 phrases: ten rows and three more", thirteen, "", 10, 13, 3},
        {"exactly ten: no more line", thirteen.mid(0, 10), "", 10, 10, 0},
        {"empty history", {}, "", 0, 0, 0},
        {"a trimmed query in capitals", thirteen, " ФРАЗА 1\n", 4, 4, 0},
        {"nothing matches", thirteen, "нет", 0, 0, 0},
    };
    for (const Row& r : rows) {
        const DictationMatches m = dictationMatches(r.phrases, r.query);
        EXPECT_EQ(m.rows.size(), r.rows) << r.name;
        EXPECT_EQ(m.matches, r.matches) << r.name;
        EXPECT_EQ(m.more(), r.more) << r.name;
    }
    // The rows are the newest matches, in the history's order.
    EXPECT_EQ(dictationMatches(thirteen, "1").rows, (QStringList{"фраза 1", "фраза 10", "фраза 11", "фраза 12"}));
}

TEST(PrefsHistoryLists, LineBreaksShowAsSpacesOnAtMostTwoLines) {
    EXPECT_EQ(displayed("один\nдва\n"), QStringLiteral("один два "));
    const QFont font = F::text();
    const double width = QFontMetricsF(font).horizontalAdvance(QStringLiteral("слово слово слово"));
    const QStringList lines = twoLines(QString("слово\n").repeated(12), font, width);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_FALSE(lines[0].contains('\n'));
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    EXPECT_EQ(twoLines("коротко", font, width), QStringList{"коротко"});
}

TEST(PrefsHistoryRowViews, RowsDrawTheirItemAndReportEachClickOnce) {
    test::TestEnvironment env;
    const Water w{false, true};

    // A dictation row with and without its note.
    PrefsHistoryRow plain(QStringLiteral("mic"), QStringLiteral("текст"), {}, w);
    PrefsHistoryRow noted(QStringLiteral("mic"), QStringLiteral("текст"), QStringLiteral("заметка"), w);
    const double text = QFontMetricsF(F::text()).lineSpacing(), small = QFontMetricsF(F::small()).lineSpacing();
    EXPECT_EQ(plain.heightForWidth(400), int(std::ceil(2 * 5 + text)));
    EXPECT_EQ(noted.heightForWidth(400), int(std::ceil(2 * 5 + text + 2 + small)));

    // A clipboard row: at least 58 high, the marker only while pinned.
    const double now = nowSeconds();
    int inserts = 0, pins = 0, deletes = 0;
    ClipItem item{"c1", "первая\nвторая", now - 30, true};
    PrefsClipboardRow pinned(item, w, [&] { ++inserts; }, [&] { ++pins; }, [&] { ++deletes; });
    pinned.resize(600, pinned.heightForWidth(600));
    EXPECT_GE(pinned.height(), 58);
    EXPECT_EQ(pinned.shownLines(), QStringList{"первая вторая"});
    EXPECT_EQ(pinned.age(), QStringLiteral("только что"));
    EXPECT_EQ(pinned.pinSymbol(), QStringLiteral("pin.fill"));
    EXPECT_EQ(pinned.pinColour(), w.warn());
    EXPECT_EQ(pinned.pinButton()->accessibleName(), QStringLiteral("Открепить фрагмент"));
    EXPECT_EQ(pinned.markerRect(), QRectF(0, 8, 3, pinned.height() - 16));
    EXPECT_EQ(pinned.insertButton()->accessibleName(), QStringLiteral("Вставить этот фрагмент"));
    EXPECT_EQ(pinned.deleteButton()->accessibleName(), QStringLiteral("Удалить фрагмент"));
    pinned.insertButton()->click();
    pinned.pinButton()->click();
    pinned.deleteButton()->click();
    EXPECT_EQ(std::tuple(inserts, pins, deletes), std::tuple(1, 1, 1));

    item.pinned = false;
    item.date = now - 300;
    PrefsClipboardRow unpinned(item, w, {}, {}, {});
    unpinned.resize(600, unpinned.heightForWidth(600));
    EXPECT_EQ(unpinned.age(), QStringLiteral("5 мин назад"));
    EXPECT_EQ(unpinned.pinSymbol(), QStringLiteral("pin"));
    EXPECT_EQ(unpinned.pinColour(), w.cap());
    EXPECT_EQ(unpinned.pinButton()->accessibleName(), QStringLiteral("Закрепить фрагмент"));
    EXPECT_TRUE(unpinned.markerRect().isEmpty());

    // The marker is painted in the warning colour at the leading edge, and only while pinned.
    auto markerPixel = [](QWidget& row) { return row.grab().toImage().pixelColor(1, row.height() / 2); };
    EXPECT_EQ(markerPixel(pinned).rgb(), w.warn().rgb());
    EXPECT_NE(markerPixel(unpinned).rgb(), w.warn().rgb());
}

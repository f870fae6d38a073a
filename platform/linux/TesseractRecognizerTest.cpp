#include "linux/TesseractRecognizer.h"

#include "TestEnvironment.h"

#include <QPainter>
#include <algorithm>
#include <vector>
#include <gtest/gtest.h>

using namespace murmelo;
using namespace murmelo::linuxdesktop;

namespace {

// Two lines drawn at known places: the boxes come back normalised with the origin at the
// bottom left, so the line drawn near the top has the greater middle.
TEST(TesseractRecognizer, FindsBothLanguagesWithBottomLeftGeometry) {
    QImage image(1200, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        QFont font = p.font();
        font.setPixelSize(36);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(120, 130, QStringLiteral("Meeting moved to Thursday"));
        p.drawText(600, 480, QStringLiteral("Встреча перенесена"));
    }
    TesseractRecognizer recognizer;
    const auto result = recognizer.recognize(image);
    ASSERT_TRUE(result.error.isEmpty()) << qPrintable(result.error);
    const auto find = [&](const QString& part) -> const RecognizedLine* {
        for (const auto& line : result.lines)
            if (line.text.contains(part)) return &line;
        return nullptr;
    };
    const RecognizedLine* top = find(QStringLiteral("Thursday"));
    const RecognizedLine* bottom = find(QStringLiteral("перенесена"));
    ASSERT_TRUE(top && bottom);
    EXPECT_NEAR(top->midY, 1.0 - 118.0 / 600, 0.04);
    EXPECT_NEAR(top->left, 0.1, 0.02);
    EXPECT_NEAR(bottom->midY, 1.0 - 468.0 / 600, 0.04);
    EXPECT_NEAR(bottom->left, 0.5, 0.02);
    EXPECT_GT(top->confidence, 0.3);
    EXPECT_LE(top->confidence, 1.0);
}

// A window with a dark pane beside a light one, English and Russian lines taking turns: every
// line comes back whole, to its full stop, where it was drawn, light text on dark as well as
// dark on light.
TEST(TesseractRecognizer, ReadsAlternatingLanguagesOnLightAndDarkPanesWhereTheyStand) {
    struct Row {
        const char* name;
        QString text;
        QPoint at;  // the baseline's start
        bool dark;
    };
    const std::vector<Row> rows = {
        {"dark pane, Russian", QStringLiteral("Входящие письма и черновики"), {40, 120}, true},
        {"dark pane, English", QStringLiteral("Shared with my whole team"), {40, 220}, true},
        {"light pane, English", QStringLiteral("The quarterly report is due on Friday morning."), {700, 120}, false},
        {"light pane, Russian", QStringLiteral("Договор подпишем завтра утром"), {700, 220}, false},
        {"light pane, English again", QStringLiteral("Budget figures are in the shared spreadsheet."), {700, 320}, false},
        {"light pane, Russian again", QStringLiteral("Перенесём встречу на четверг."), {700, 420}, false},
    };
    QImage image(1600, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.fillRect(0, 0, 620, 600, QColor(30, 30, 30));
        QFont font = p.font();
        font.setPixelSize(30);
        p.setFont(font);
        for (const Row& row : rows) {
            p.setPen(row.dark ? QColor(220, 220, 220) : Qt::black);
            p.drawText(row.at, row.text);
        }
    }
    TesseractRecognizer recognizer;
    const auto result = recognizer.recognize(image);
    ASSERT_TRUE(result.error.isEmpty()) << qPrintable(result.error);
    QStringList read;
    for (const RecognizedLine& line : result.lines) read << line.text;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto found = std::find_if(result.lines.begin(), result.lines.end(),
                                        [&](const RecognizedLine& line) { return line.text == row.text; });
        ASSERT_NE(found, result.lines.end()) << qPrintable(read.join(QStringLiteral(" | ")));
        EXPECT_NEAR(found->left, double(row.at.x()) / image.width(), 0.02);
        EXPECT_NEAR(found->midY, 1.0 - (row.at.y() - 10.0) / image.height(), 0.04);
        EXPECT_GT(found->confidence, 0.5);
    }
}

// The engine stays set up between captures and is released after a quiet minute; each
// recognition restarts that minute, and one after the release sets the engine up again.
TEST(TesseractRecognizer, KeepsTheEngineWarmUntilAQuietMinute) {
    test::TestEnvironment env;
    TesseractRecognizer recognizer;
    QImage image(200, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    const double idle = TesseractRecognizer::IDLE_SECONDS;

    ASSERT_TRUE(recognizer.recognize(image).error.isEmpty());
    env.queue().runPending();
    env.advance(idle - 1);
    EXPECT_TRUE(recognizer.isWarm());
    ASSERT_TRUE(recognizer.recognize(image).error.isEmpty());
    env.queue().runPending();
    env.advance(idle - 1);
    EXPECT_TRUE(recognizer.isWarm()) << "the second capture restarts the quiet minute";
    env.advance(1.5);
    EXPECT_FALSE(recognizer.isWarm());
    EXPECT_EQ(env.queue().pendingTimers(), 0u);

    ASSERT_TRUE(recognizer.recognize(image).error.isEmpty());
    EXPECT_TRUE(recognizer.isWarm());
}

// Without the library every recognition answers with the same reason and nothing else.
TEST(TesseractRecognizer, AMissingLibraryIsAnErrorNamingItEveryTime) {
    TesseractRecognizer recognizer(QStringLiteral("libtesseract-not-installed.so.0"));
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto result = recognizer.recognize(image);
        EXPECT_TRUE(result.lines.empty());
        EXPECT_TRUE(result.error.startsWith(
            QStringLiteral("распознавание текста не запустилось: библиотека tesseract не загрузилась (")))
            << qPrintable(result.error);
        EXPECT_TRUE(result.error.contains(QStringLiteral("libtesseract-not-installed.so.0"))) << qPrintable(result.error);
    }
}

}  // namespace

// Screen context of the test desktop's target window: its accessibility text, its captured
// and recognised text, and the participant-names route that waits on the main thread.
#include "linux/QtWindowCapture.h"
#include "linux/TesseractRecognizer.h"
#include "reply/AXTextHarvester.h"
#include "reply/ReplySeam.h"
#include "reply/WindowOCR.h"

#include "DesktopServices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QSemaphore>
#include <gtest/gtest.h>

using namespace murmelo;
using namespace murmelo::linuxdesktop;

namespace {

const QString password = QStringLiteral("Gx7-hunter-parol");

struct DesktopScreenContext : test::DesktopServicesTest {
    // For the process's life: a recognition the test gave up on may still be using them.
    static inline QtWindowCapture& capture = *new QtWindowCapture;
    static inline TesseractRecognizer& recognizer = *new TesseractRecognizer;
    std::unique_ptr<ScopedService<WindowCapture>> captureScope;
    std::unique_ptr<ScopedService<TextRecognizer>> recognizerScope;

    void SetUp() override {
        DesktopServicesTest::SetUp();
        if (setUpStopped()) return;
        captureScope = std::make_unique<ScopedService<WindowCapture>>(capture);
        recognizerScope = std::make_unique<ScopedService<TextRecognizer>>(recognizer);
        ASSERT_TRUE(target.command(QStringLiteral("password ") + password));
        // In front, so that nothing covers the window it captures.
        ASSERT_TRUE(target.command(QStringLiteral("focus line")));
    }
    void TearDown() override {
        recognizerScope.reset();
        captureScope.reset();
        DesktopServicesTest::TearDown();
    }
};

// Recognition may misread a letter; whole words of both languages must come through.
void expectParagraph(const QString& text) {
    EXPECT_TRUE(text.contains(QStringLiteral("quarterly report"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("квартальный доклад"))) << qPrintable(text);
    EXPECT_FALSE(text.contains(password)) << qPrintable(text);
}

TEST_F(DesktopScreenContext, HarvestingTheWindowGivesItsParagraphButNotThePassword) {
    QElapsedTimer clock;
    clock.start();
    const auto harvest = AXTextHarvester::harvestWindow(target.pid(), AXTextHarvester::timeBudget);
    EXPECT_LT(clock.elapsed(), 2500);
    ASSERT_TRUE(harvest.text);
    EXPECT_TRUE(harvest.text->contains(QStringLiteral("Please send the quarterly report to the board by Friday morning.")));
    EXPECT_TRUE(harvest.text->contains(QStringLiteral("Пришлите квартальный доклад правлению до утра пятницы.")));
    EXPECT_FALSE(harvest.text->contains(password));
}

TEST_F(DesktopScreenContext, RecognisingTheWindowWhileTheMainThreadWaitsGivesItsParagraph) {
    // As the participant-names mode does: the main thread blocks on a semaphore, so the
    // answer must not need it.
    struct Answer {
        QSemaphore done;
        std::optional<QString> text;
        QString error;
    };
    auto answer = std::make_shared<Answer>();
    ReplySeam seam;
    seam.windowOCRRecognizeText(target.pid(), {QStringLiteral("murmelo test target")},
                                [answer](std::optional<QString> text, QString error) {
                                    answer->text = std::move(text);
                                    answer->error = std::move(error);
                                    answer->done.release();
                                });
    ASSERT_TRUE(answer->done.tryAcquire(1, 20000));
    ASSERT_TRUE(answer->text) << qPrintable(answer->error);
    expectParagraph(*answer->text);
}

// The real program's probe, as a user runs it from a terminal: one line for the target's
// window with its counts, and nothing else started.
TEST_F(DesktopScreenContext, TheProbeModeReportsTheTargetWindowAndExits) {
    QTemporaryDir home;
    QProcessEnvironment environment = test::programEnvironment(home.path());
    environment.insert(QStringLiteral("MURMELO_SCREEN_CONTEXT_PROBE"), QStringLiteral("1"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/murmelo"), {});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(program.readAllStandardOutput()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 4) << qPrintable(lines.join(QLatin1Char('\n')));
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Замер выхлопа Accessibility по "))) << qPrintable(lines[0]);
    EXPECT_EQ(lines[1], QStringLiteral("AX trusted: true"));
    static const QRegularExpression targetLine(QStringLiteral(
        "^murmelo_test_target +выделение +\\d+, окно +(\\d+) симв\\., +\\d+ мс, узлов +\\d+ — (AX хватает|нужен OCR)"));
    const QStringList found = lines.filter(targetLine);
    ASSERT_EQ(found.size(), 1) << qPrintable(lines.join(QLatin1Char('\n')));
    // The window's paragraph is read: well over a hundred characters.
    EXPECT_GT(targetLine.match(found[0]).captured(1).toInt(), 100) << qPrintable(found[0]);
    // No normal start: no key tap was installed.
    QFile log(home.filePath(QStringLiteral("state/Murmelo/murmelo.log")));
    if (log.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(log.readAll().contains("event-tap"));
    }
}

}  // namespace

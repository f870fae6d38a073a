#include "reply/WindowOCR.h"

#include "TestEnvironment.h"
#include "platform/Service.h"
#include "sim/SimDesktop.h"
#include "sim/SimWindowCapture.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <thread>

using namespace murmelo;

namespace {

WindowInfo win(quint64 id, double w, double h, const QString& title = {}) {
    return WindowInfo{id, title, QRectF(0, 0, w, h), true, true};
}

QStringList texts(const std::vector<RecognizedLine>& lines) {
    QStringList out;
    for (const auto& l : lines) out.append(l.text);
    return out;
}

TEST(WindowOCRSize, CapturesAtTwiceThePointsUpToTwelveMillionPixels) {
    EXPECT_EQ(WindowOCR::cappedSize(1728, 1117, 2), QSize(3456, 2234));
    EXPECT_EQ(WindowOCR::cappedSize(2560, 1440, 2), QSize(4618, 2598));
    EXPECT_EQ(WindowOCR::cappedSize(0, 0, 2), QSize(1, 1));
}

TEST(WindowOCRChoice, CandidatesAreLargeOrdinaryShownWindowsMatchingATitle) {
    auto hidden = win(7, 900, 900);
    hidden.mapped = false;
    auto menu = win(8, 900, 900);
    menu.normal = false;
    struct Row {
        const char* name;
        std::vector<WindowInfo> windows;
        std::optional<QStringList> titles;
        std::optional<quint64> chosen;
    } rows[] = {
        {"201 by 121 is a candidate", {win(1, 201, 121)}, std::nullopt, 1},
        {"200 by 121 is not", {win(1, 200, 121)}, std::nullopt, std::nullopt},
        {"largest wins", {win(1, 300, 300), win(2, 400, 400), win(3, 350, 350)}, std::nullopt, 2},
        {"equal areas: the first listed", {win(1, 400, 300), win(2, 300, 400)}, std::nullopt, 1},
        {"hidden and menus are not windows", {hidden, menu}, std::nullopt, std::nullopt},
        {"fragment ignores case", {win(1, 900, 900, QStringLiteral("Zoom Meeting")), win(2, 300, 300, QStringLiteral("zoom meeting"))},
         QStringList{QStringLiteral("ZOOM")}, 1},
        {"only matching titles", {win(1, 900, 900, QStringLiteral("Inbox")), win(2, 300, 300, QStringLiteral("Call"))},
         QStringList{QStringLiteral("call")}, 2},
        {"no title matches", {win(1, 900, 900, QStringLiteral("Inbox"))}, QStringList{QStringLiteral("call")}, std::nullopt},
        {"empty list matches nothing", {win(1, 900, 900, QStringLiteral("Inbox"))}, QStringList{}, std::nullopt},
        {"only empty fragments", {win(1, 900, 900, QStringLiteral("Inbox"))}, QStringList{QString()}, std::nullopt},
        {"untitled never matches", {win(1, 900, 900)}, QStringList{QStringLiteral("a")}, std::nullopt},
    };
    for (const Row& r : rows) {
        const auto got = WindowOCR::chooseWindow(r.windows, r.titles);
        if (r.chosen) {
            ASSERT_TRUE(std::holds_alternative<WindowInfo>(got)) << r.name;
            EXPECT_EQ(std::get<WindowInfo>(got).id, *r.chosen) << r.name;
        } else {
            ASSERT_TRUE(std::holds_alternative<WindowOCR::Failure>(got)) << r.name;
            EXPECT_EQ(std::get<WindowOCR::Failure>(got).kind, WindowOCR::Failure::noWindow) << r.name;
        }
    }
}

TEST(WindowOCRChoice, TitlesSeenAreLoggedWhenNoneMatches) {
    test::TestEnvironment env;
    WindowOCR::chooseWindow({win(1, 900, 900, QStringLiteral("Inbox")), win(2, 900, 900), win(3, 900, 900, QStringLiteral("Draft"))},
                            QStringList{QStringLiteral("call")});
    EXPECT_EQ(env.logLines().filter(QStringLiteral("OCR: окна по заголовку нет, были: Inbox | Draft")).size(), 1);
}

TEST(WindowOCRLines, RowsReadTopToBottomThenLeftToRight) {
    // Recorded boxes of a chat header and two messages. Under the pairwise rule ("within 0.01 the
    // left one first, else the higher one") the first three form a cycle: a sort with it has
    // no answer. Rows are cut from the top line down instead.
    const std::vector<RecognizedLine> lines = {
        {0.500, 0.10, QStringLiteral("x"), 1},
        {0.507, 0.50, QStringLiteral("y"), 1},
        {0.514, 0.90, QStringLiteral("z"), 1},
        {0.800, 0.60, QStringLiteral("right of title"), 1},
        {0.805, 0.05, QStringLiteral("title"), 1},
        {0.200, 0.30, QStringLiteral("last"), 1},
    };
    EXPECT_EQ(texts(WindowOCR::ordered(lines)),
              (QStringList{"title", "right of title", "y", "z", "x", "last"}));
}

struct Recognition : ::testing::Test {
    test::TestEnvironment env;
    sim::SimTextRecognizer recognizer;
    ScopedService<TextRecognizer> scope{static_cast<TextRecognizer&>(recognizer)};
};

TEST_F(Recognition, KeepsConfidentLinesAndNeedsTwentyCharacters) {
    struct Row {
        const char* name;
        std::vector<RecognizedLine> lines;
        std::optional<QString> text;
    } rows[] = {
        {"twenty characters", {{0.5, 0, QStringLiteral(" 12345678901234567890 "), 0.9}}, QStringLiteral("12345678901234567890")},
        {"nineteen", {{0.5, 0, QStringLiteral("1234567890123456789"), 0.9}}, std::nullopt},
        {"confidence exactly 0.3 is dropped",
         {{0.6, 0, QStringLiteral("1234567890"), 0.9}, {0.5, 0, QStringLiteral("abcdefghijk"), 0.3}}, std::nullopt},
        {"no lines", {}, std::nullopt},
    };
    for (const Row& r : rows) {
        recognizer.lines = r.lines;
        const auto got = WindowOCR::recognize(QImage(10, 10, QImage::Format_RGB32));
        if (r.text) {
            EXPECT_EQ(std::get<QString>(got), *r.text) << r.name;
        } else {
            EXPECT_EQ(std::get<WindowOCR::Failure>(got).description(), QStringLiteral("На экране не нашлось читаемого текста."))
                << r.name;
        }
    }
    recognizer.error = QStringLiteral("модель не загрузилась");
    EXPECT_EQ(std::get<WindowOCR::Failure>(WindowOCR::recognize(QImage())).description(), recognizer.error);
}

struct WindowRecognition : Recognition {
    // Notes the thread that asks the window list, which the X backend serves on the main
    // thread's connection only.
    struct Desktop : sim::SimDesktop {
        std::optional<AppIdentity> runningApplication(qint64 pid) const override {
            askedOn.push_back(std::this_thread::get_id());
            return SimDesktop::runningApplication(pid);
        }
        mutable std::vector<std::thread::id> askedOn;
    } desktop;
    sim::SimWindowCapture capture;
    ScopedService<Workspace> workspaceScope{static_cast<Workspace&>(desktop)};
    ScopedService<WindowCapture> captureScope{static_cast<WindowCapture&>(capture)};

    struct Answer {
        std::atomic<bool> done{false};
        std::optional<QString> text;
        std::optional<WindowOCR::Failure> failure;
    };
    std::shared_ptr<Answer> ask(qint64 pid, std::optional<QStringList> titles = std::nullopt) {
        auto a = std::make_shared<Answer>();
        WindowOCR::recognizeText(qint32(pid), titles, [a](std::optional<QString> text, std::optional<WindowOCR::Failure> f) {
            a->text = text;
            a->failure = f;
            a->done = true;
        });
        return a;
    }
};

TEST_F(WindowRecognition, BlockedAndUnpermittedFailBeforeReturning) {
    const qint64 vault = desktop.addApp(QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC")).identity.pid;
    auto blocked = ask(vault);
    ASSERT_TRUE(blocked->done);
    EXPECT_EQ(blocked->failure->description(), QStringLiteral("Снимок окна «KeePassXC» не делается: это менеджер паролей."));
    EXPECT_TRUE(env.logContains(QStringLiteral("OCR: снимок KeePassXC запрещён — менеджер паролей")));

    capture.permission = false;
    auto denied = ask(desktop.addApp(QStringLiteral("org.example.chat"), QStringLiteral("Chat")).identity.pid);
    ASSERT_TRUE(denied->done);
    EXPECT_EQ(denied->failure->kind, WindowOCR::Failure::noPermission);
    EXPECT_TRUE(capture.captures.empty());
}

TEST_F(WindowRecognition, AWorkerThreadsRequestIsCheckedOnTheMainThread) {
    const qint64 vault = desktop.addApp(QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("KeePassXC")).identity.pid;
    std::shared_ptr<Answer> blocked;
    std::thread worker([&] { blocked = ask(vault); });
    worker.join();
    ASSERT_TRUE(env.waitFor([&] { return blocked->done.load(); }));
    EXPECT_EQ(blocked->failure->kind, WindowOCR::Failure::blockedApp);
    ASSERT_FALSE(desktop.askedOn.empty());
    for (const std::thread::id id : desktop.askedOn) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(WindowRecognition, CapturesTheChosenWindowAtItsCappedSize) {
    auto& app = desktop.addApp(QStringLiteral("org.example.chat"), QStringLiteral("Chat"));
    app.windows = {win(11, 300, 200, QStringLiteral("Settings")), win(12, 1728, 1117, QStringLiteral("Chat — Anna"))};
    recognizer.lines = {{0.9, 0.1, QStringLiteral("Анна: привет, ты придёшь завтра?"), 0.8}};
    auto a = ask(app.identity.pid);
    ASSERT_TRUE(env.waitFor([&] { return a->done.load(); }));
    EXPECT_EQ(a->text, QStringLiteral("Анна: привет, ты придёшь завтра?"));
    EXPECT_EQ(capture.captures, (std::vector<sim::SimWindowCapture::Capture>{{12, QSize(3456, 2234)}}));

    capture.failure = QStringLiteral("окно закрылось");
    auto failed = ask(app.identity.pid);
    ASSERT_TRUE(env.waitFor([&] { return failed->done.load(); }));
    EXPECT_EQ(failed->failure->description(), QStringLiteral("Снимок окна не удался: окно закрылось"));

    auto none = ask(app.identity.pid, QStringList{QStringLiteral("zoom")});
    ASSERT_TRUE(env.waitFor([&] { return none->done.load(); }));
    EXPECT_EQ(none->failure->description(), QStringLiteral("Не нашёл окно приложения на экране."));
}

// The document region in the capture's pixels: the window's points scaled to the image, and
// nothing for a region that is not the window's.
TEST(WindowOCRCrop, TheDocumentRegionInTheCapturesPixels) {
    const QRectF window(100, 50, 800, 600);
    const struct {
        const char* name;
        QRectF region;
        QSize image;
        QRect crop;
    } rows[] = {
        {"bars cut at twice the points", QRectF(130, 110, 770, 510), QSize(1600, 1200), QRect(60, 120, 1540, 1020)},
        {"the same size", QRectF(100, 74, 800, 546), QSize(800, 600), QRect(0, 24, 800, 546)},
        {"a region past the edge is cut to it", QRectF(80, 74, 900, 700), QSize(800, 600), QRect(0, 24, 800, 576)},
        {"a region of another window", QRectF(1000, 700, 200, 100), QSize(800, 600), QRect()},
    };
    for (const auto& r : rows) EXPECT_EQ(WindowOCR::documentCrop(window, r.region, r.image), r.crop) << r.name;
    EXPECT_TRUE(WindowOCR::documentCrop(QRectF(), QRectF(0, 0, 10, 10), QSize(10, 10)).isEmpty());
}

// Without a place from accessibility the window's own look tells where the document is: the
// page it is written on, without the menu, tool, find and status bars or the line numbers'
// gutter, a selection on it included, in a light and a dark theme; a picture of one colour, or a page too small to be the
// document, cuts nothing.
TEST(WindowOCRCrop, TheDocumentIsFoundByTheWindowsOwnLook) {
    struct Theme {
        const char* name;
        QColor chrome, page, ink;
    };
    const QRect page(40, 70, 740, 490);
    for (const Theme& t : {Theme{"light", QColor(0xEF, 0xEF, 0xEF), Qt::white, Qt::black},
                           Theme{"dark", QColor(0x33, 0x33, 0x33), QColor(0x1E, 0x1E, 0x1E), QColor(0xDD, 0xDD, 0xDD)}}) {
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(t.chrome);
        QPainter p(&picture);
        // The menu bar's words, the tool bar's icons, the gutter's numbers, the status bar.
        for (int x = 8; x < 400; x += 60) p.fillRect(x, 6, 40, 12, t.ink);
        for (int x = 8; x < 700; x += 36) p.fillRect(x, 30, 24, 24, x % 72 ? t.ink : t.page);
        for (int y = 80; y < 550; y += 20) p.fillRect(10, y, 20, 10, t.ink);
        p.fillRect(8, 588, 300, 10, t.ink);
        // A find bar under the page: a wide field on the bar's own colour.
        p.fillRect(100, 566, 600, 16, t.page);
        // The page, with lines of text, a heavy rule and a tall highlighted selection across it.
        p.fillRect(page, t.page);
        for (int y = 90; y < 540; y += 24)
            for (int x = 50; x < 760; x += 10) p.fillRect(x, y, 6, 12, t.ink);
        p.fillRect(page.left(), 300, page.width(), 8, t.ink);
        p.fillRect(page.left(), 380, page.width(), 90, QColor(0x30, 0x60, 0xC0));
        p.end();
        EXPECT_EQ(WindowOCR::documentArea(picture), page) << t.name;

        // A page too small to be the document: a field in a dialog.
        QImage dialog(800, 600, QImage::Format_RGB32);
        dialog.fill(t.chrome);
        QPainter(&dialog).fillRect(QRect(100, 100, 200, 30), t.page);
        EXPECT_TRUE(WindowOCR::documentArea(dialog).isEmpty()) << t.name;
        QImage plain(800, 600, QImage::Format_RGB32);
        plain.fill(t.page);
        EXPECT_TRUE(WindowOCR::documentArea(plain).isEmpty()) << t.name;
    }
}

// The document is read first; a document with no text hands over to the whole window.
TEST_F(WindowRecognition, TheDocumentRegionIsReadFirst) {
    auto& app = desktop.addApp(QStringLiteral("org.example.editor"), QStringLiteral("Editor"));
    app.windows = {WindowInfo{21, QStringLiteral("Editor"), QRectF(100, 50, 800, 600), true, true}};
    const QString message = QStringLiteral("Anna, could you send the sales figures by Thursday?");
    recognizer.lines = {{0.5, 0.1, message, 0.9}};
    const auto askFor = [&](std::optional<QRectF> region) {
        auto a = std::make_shared<Answer>();
        WindowOCR::recognizeText(
            qint32(app.identity.pid), std::nullopt,
            [a](std::optional<QString> text, std::optional<WindowOCR::Failure> f) {
                a->text = text;
                a->failure = f;
                a->done = true;
            },
            region);
        EXPECT_TRUE(env.waitFor([&] { return a->done.load(); }));
        return a;
    };
    EXPECT_EQ(askFor(QRectF(100, 74, 800, 546))->text, message);
    EXPECT_EQ(recognizer.sizes, (std::vector<QSize>{QSize(1600, 1092)}));

    // Nothing readable in the document: the whole window is read after it.
    recognizer.sizes.clear();
    recognizer.queued = {{}};
    EXPECT_EQ(askFor(QRectF(100, 74, 800, 546))->text, message);
    EXPECT_EQ(recognizer.sizes, (std::vector<QSize>{QSize(1600, 1092), QSize(1600, 1200)}));
    EXPECT_TRUE(env.logContains(QStringLiteral("OCR: в области документа текста нет — читаю окно целиком")));

    // No region: the whole window at once.
    recognizer.sizes.clear();
    EXPECT_EQ(askFor(std::nullopt)->text, message);
    EXPECT_EQ(recognizer.sizes, (std::vector<QSize>{QSize(1600, 1200)}));
}

}  // namespace

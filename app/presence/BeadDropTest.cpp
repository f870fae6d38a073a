// The bead images come from a child process: what the application makes of the child's
// answers, its death and its silence. The children here are shell stand-ins; the real
// renderer is compared with a render in the test's own process on the test desktop.
#include "presence/BeadDrop.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThreadPool>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

// A renderer child written in sh: every start appends its scales to a file, then the script
// answers. The scales come after the script as $1, $2, ...
class BeadChildStandIn : public ::testing::Test {
protected:
    test::TestEnvironment env;
    QTemporaryDir dir;

    void TearDown() override { BeadDrop::setRendererForTesting(std::nullopt); }

    QString path(const QString& name) const { return dir.filePath(name); }

    void answerWith(const QString& script, double seconds = 10) {
        const QString line = QStringLiteral("echo \"$@\" >> '%1'; %2").arg(path("starts"), script);
        BeadDrop::setRendererForTesting(BeadDrop::Renderer{"/bin/sh", {"-c", line, "bead-stand-in"}, seconds});
    }
    QStringList starts() const {
        QFile file(path("starts"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // The log's bead lines, without their time of day, as one text.
    QStringList beadLines() const {
        QStringList lines;
        for (const QString& line : env.logLines().filter(QStringLiteral("бусина: ")))
            lines << line.section(QLatin1Char(' '), 1);
        return lines;
    }
    static std::string text(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }
    // Pixels a real render could not give: each byte tells its place.
    QByteArray pixels(int px) const {
        QByteArray bytes(qsizetype(px) * px * 4, '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 % 251);
        return bytes;
    }
    QString pixelFile(int px) {
        QFile file(path(QStringLiteral("pixels-%1").arg(px)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pixels(px));
        return file.fileName();
    }
};

// Each answer, asked for twice at scale 2: the image, what the log says (as a render in this
// process would have said it), and whether the second call starts the child again.
TEST_F(BeadChildStandIn, AnswersThatGiveNoImageAreLoggedAsARenderHereWouldBe) {
    struct Case {
        const char* name;
        QString script;
        QStringList lines;  // the log's bead lines after both calls
        int starts;
    };
    const QString noDevice = "бусина: OpenGL недоступен - остаётся рисованная";
    const QString shader = "бусина: шейдер не собрался - 0:3(1): error: syntax";
    const QString cut = "бусина: отрисовка оборвалась (%1), ответов 0 из 1";
    const Case cases[] = {
        // A missing device is remembered: logged once, never asked again.
        {"no device", "printf 'nodevice\\n'", {noDevice}, 1},
        // A shader that does not build is tried again, and logged on each attempt.
        {"shader", "printf 'shader 21\\n0:3(1): error: syntax'", {shader, shader}, 2},
        {"no texture", "printf 'failed\\n'", {}, 2},
        {"killed", "kill -KILL $$", {cut.arg("сигнал 9"), cut.arg("сигнал 9")}, 2},
        {"exit status", "exit 3", {cut.arg("код 3"), cut.arg("код 3")}, 2},
        {"too few pixels", "printf 'image 70\\nabc'", {cut.arg("код 0"), cut.arg("код 0")}, 2},
        {"wrong size", "printf 'image 35\\n'; head -c 4900 /dev/zero", {cut.arg("код 0"), cut.arg("код 0")}, 2},
        {"not ours", "echo hello", {cut.arg("код 0"), cut.arg("код 0")}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("starts"));
        const qsizetype before = beadLines().size();
        answerWith(c.script);
        EXPECT_TRUE(BeadDrop::image(2).isNull());
        EXPECT_TRUE(BeadDrop::image(2).isNull());
        EXPECT_EQ(text(beadLines().mid(before)), text(c.lines));
        EXPECT_EQ(starts().size(), c.starts);
    }
}

TEST_F(BeadChildStandIn, ThePixelsComeBackAsTheImageKeptForThatScale) {
    answerWith(QStringLiteral("printf 'image 70\\n'; cat '%1'").arg(pixelFile(70)));
    const QImage image = BeadDrop::image(2);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(70, 70));
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(35, 35));
    EXPECT_EQ(image.format(), QImage::Format_RGBA8888_Premultiplied);
    QByteArray got;
    for (int y = 0; y < image.height(); ++y) got.append(reinterpret_cast<const char*>(image.constScanLine(y)), 70 * 4);
    EXPECT_TRUE(got == pixels(70)) << "row by row, byte for byte";
    EXPECT_EQ(BeadDrop::image(2).cacheKey(), image.cacheKey());
    EXPECT_EQ(text(starts()), "2") << "the second call renders nothing";
    EXPECT_TRUE(beadLines().isEmpty());
}

// A child that never answers is ended once its time is up; the caller gets no image, and the
// next call asks again.
TEST_F(BeadChildStandIn, AChildThatHangsIsEndedAndGivesNoImage) {
    answerWith(QStringLiteral("echo $$ > '%1'; exec sleep 600").arg(path("pid")), 0.3);
    QElapsedTimer waited;
    waited.start();
    EXPECT_TRUE(BeadDrop::image(1.5).isNull());
    EXPECT_LT(waited.elapsed(), 60000) << "bounded by the child's time, not by the child";
    QFile pidFile(path("pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    ASSERT_GT(pidFile.readAll().trimmed().toLong(), 0);
    EXPECT_TRUE(test::processGone(path("pid"))) << "the child is gone";
    EXPECT_EQ(text(beadLines()), "бусина: отрисовка не закончилась за 0.3 с - остановлена");
    EXPECT_TRUE(BeadDrop::image(1.5).isNull());
    EXPECT_EQ(starts().size(), 2);
}

TEST_F(BeadChildStandIn, AChildThatCannotStartGivesNoImage) {
    BeadDrop::setRendererForTesting(BeadDrop::Renderer{path("no-such-program"), {}, 10});
    EXPECT_TRUE(BeadDrop::image(2).isNull());
    ASSERT_EQ(beadLines().size(), 1);
    EXPECT_TRUE(beadLines()[0].startsWith("бусина: отрисовка не запустилась - ")) << beadLines()[0].toStdString();
}

// The prewarm asks one child for every screen's scale, from the pool; the image is then kept.
TEST_F(BeadChildStandIn, PrewarmAsksOneChildForTheScreensScales) {
    answerWith(QStringLiteral("printf 'image 35\\n'; cat '%1'").arg(pixelFile(35)));
    BeadDrop::prewarm();
    QThreadPool::globalInstance()->waitForDone();
    // The offscreen platform has one screen of scale 1.
    EXPECT_EQ(text(starts()), "1");
    EXPECT_FALSE(BeadDrop::image(1).isNull());
    EXPECT_EQ(starts().size(), 1);
}

}  // namespace

#include "base/Log.h"
#include "base/WriteTrouble.h"

#include "FileSizeLimit.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "platform/Folders.h"
#include "platform/RunningApplication.h"
#include "platform/Service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace murmelo;

namespace {

using test::modeOf;

void writeBytes(const QString& path, qint64 size, char fill = 'x') {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(size, fill));
}

struct FakeApp : RunningApplication {
    std::optional<QString> id;
    QString exe = "/opt/murmelo/bin/murmelo";
    std::optional<QDateTime> mtime;
    CodeSignature sig;
    std::optional<QString> bundleIdentifier() const override { return id; }
    QString bundlePath() const override { return exe; }
    QString executablePath() const override { return exe; }
    std::optional<QDateTime> executableModificationTime() const override { return mtime; }
    CodeSignature codeSignature() const override { return sig; }
};

class LogTest : public ::testing::Test {
protected:
    test::TestEnvironment env;
};

TEST_F(LogTest, TestHostsWriteToTheTemporaryFolderWithTimestampedLines) {
    EXPECT_FALSE(Log::isApp());
    EXPECT_EQ(Log::path(), Folders::join(Folders::temporary(), "murmelo-tests.log"));
    EXPECT_EQ(Log::sidecarPath("corrector.log"), Folders::join(Folders::temporary(), "corrector.log"));
    logLine("привет\nвторая");
    EXPECT_EQ(env.logText(), "10:00:00 привет\nвторая\n");
    EXPECT_EQ(modeOf(Log::path()), 0600u);
}

TEST_F(LogTest, ApplicationLogsIntoItsOwnPrivateFolder) {
    FakeApp app;
    app.id = "com.local.murmelo";
    ScopedService<RunningApplication> appScope(app);
    Log::resetForTesting();
    logLine("старт");
    EXPECT_TRUE(Log::isApp());
    EXPECT_EQ(Log::path(), Folders::join(Folders::join(Folders::userLogs(), "Murmelo"), "murmelo.log"));
    EXPECT_EQ(modeOf(Log::dir()), 0700u);
    EXPECT_EQ(modeOf(Log::path()), 0600u);
}

// Only a folder of ours is narrowed: a regular file standing where the log folder should
// be, or the shared temporary folder a test host logs into, keeps its mode.
TEST_F(LogTest, ModesChangeOnlyOnTheLogFolderWeOwn) {
    ::chmod(QFile::encodeName(Folders::temporary()).constData(), 0755);
    logLine("тест");
    EXPECT_EQ(modeOf(Folders::temporary()), 0755u);

    FakeApp app;
    app.id = "com.local.murmelo";
    ScopedService<RunningApplication> appScope(app);
    Log::resetForTesting();
    const QString standIn = Folders::join(Folders::userLogs(), "Murmelo");
    QDir().mkpath(Folders::userLogs());
    writeBytes(standIn, 3);
    ::chmod(QFile::encodeName(standIn).constData(), 0644);
    logLine("старт");
    EXPECT_EQ(modeOf(standIn), 0644u);
    EXPECT_TRUE(QFileInfo(standIn).isFile());
}

TEST_F(LogTest, RotatesOnlyWhenALineCrossesTheLimit) {
    // "10:00:00 " + message + "\n" lands the file at exactly the limit: it stays.
    const qint64 lineOverhead = 10;
    writeBytes(Log::path(), 100);
    std::string big(size_t(Log::rotateAt - 100 - lineOverhead), 'a');
    logLine(QString::fromStdString(big));
    EXPECT_EQ(QFileInfo(Log::path()).size(), qint64(Log::rotateAt));
    EXPECT_FALSE(QFileInfo::exists(Log::rotatedPath()));

    writeBytes(Log::rotatedPath(), 5, 'o');  // an older rotated file is replaced
    logLine("z");
    EXPECT_EQ(QFileInfo(Log::path()).size(), 0);
    EXPECT_EQ(modeOf(Log::path()), 0600u);
    QFile rotated(Log::rotatedPath());
    ASSERT_TRUE(rotated.open(QIODevice::ReadOnly));
    QByteArray all = rotated.readAll();
    EXPECT_EQ(all.size(), qint64(Log::rotateAt) + 11);
    EXPECT_TRUE(all.endsWith("10:00:00 z\n"));
}

TEST_F(LogTest, RecreatesADeletedLogAndNarrowsWidePermissions) {
    writeBytes(Log::path(), 3);
    ::chmod(QFile::encodeName(Log::path()).constData(), 0644);
    logLine("a");
    EXPECT_EQ(modeOf(Log::path()), 0600u);

    QFile::remove(Log::path());
    env.advance(1);
    logLine("b");
    EXPECT_EQ(env.logText(), "10:00:01 b\n");
    EXPECT_EQ(modeOf(Log::path()), 0600u);
    logLine("c");
    EXPECT_EQ(env.logLines(), (QStringList{"10:00:01 b", "10:00:01 c"}));
}

// A link planted where a log lives is never written through and its target's mode never
// narrowed: at the program log's path and a sidecar's it is set aside (said once, in the log
// made afresh); at the old log's path in the shared temporary folder it is left alone.
TEST_F(LogTest, ALinkAtALogsPathIsNeverWrittenThroughNorFollowed) {
    const QString target = env.root() + "/home/notes.txt";
    test::writeFile(target, "the user's own notes");
    ::chmod(QFile::encodeName(target).constData(), 0644);
    const auto untouched = [&] {
        EXPECT_EQ(test::readFile(target), "the user's own notes");
        EXPECT_EQ(modeOf(target), 0644u);
    };

    QFile::remove(Log::path());
    ASSERT_TRUE(QFile::link(target, Log::path()));
    Log::resetForTesting();
    logLine("первая");
    logLine("вторая");
    untouched();
    EXPECT_FALSE(QFileInfo(Log::path()).isSymLink());
    EXPECT_EQ(modeOf(Log::path()), 0600u);
    const QStringList lines = env.logLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("10:00:00 лог: на месте murmelo-tests.log лежала символическая ссылка — отложил её как "
                                    "murmelo-tests.log.link-"))
        << lines[0].toStdString();
    EXPECT_EQ(lines.mid(1), (QStringList{"10:00:00 первая", "10:00:00 вторая"}));

    const QString sidecar = Log::sidecarPath("corrector.log");
    ASSERT_TRUE(QFile::link(target, sidecar));
    Log::prepareSidecar(sidecar);
    Log::markSidecar(sidecar, "старт");
    untouched();
    EXPECT_FALSE(QFileInfo(sidecar).isSymLink());
    EXPECT_EQ(test::readFile(sidecar), "\n=== 15.01 10:00:00 старт ===\n");
    logLine("после");
    EXPECT_TRUE(env.logContains("на месте corrector.log лежала символическая ссылка"));

    ASSERT_TRUE(QFile::link(target, Log::legacyPath()));
    Log::leaveTrailAtLegacyPath();
    untouched();
    EXPECT_TRUE(QFileInfo(Log::legacyPath()).isSymLink());
}

TEST_F(LogTest, PrivSummarisesUserTextByGraphemesAndWords) {
    struct Case { QString text; QString expected; };
    const Case cases[] = {
        {"", "[0 симв.]"},
        {"слово", "[5 симв.]"},
        {"два слова", "[9 симв., 2 сл.]"},
        {"   ", "[3 симв.]"},
        {"a\r\nb", "[3 симв.]"},  // CR LF is one character; no separator between words
        {"a\r\n\nb", "[4 симв., 2 сл.]"},
        {QString::fromUtf8("👍🏽 ок"), "[4 симв., 2 сл.]"},
        {QString::fromUtf8("a\u00A0b"), "[3 симв.]"},
        {"  a \t b  ", "[9 симв., 2 сл.]"},
    };
    for (const Case& c : cases) EXPECT_EQ(priv(c.text), c.expected) << c.text.toStdString();
    env.defaults().set("logUserText", true);
    EXPECT_EQ(priv("x"), "[x]");
}

TEST_F(LogTest, LogTraceBuildsItsTextOnlyWhenUserTextIsAllowed) {
    int built = 0;
    auto build = [&] { ++built; return QStringLiteral("секрет"); };
    logTrace(build);
    env.defaults().set("logUserText", false);
    logTrace(build);
    env.defaults().set("logUserText", "true");  // only a real Boolean counts
    logTrace(build);
    EXPECT_EQ(built, 0);
    EXPECT_FALSE(env.logContains("секрет"));
    env.defaults().set("logUserText", true);
    logTrace(build);
    EXPECT_EQ(built, 1);
    EXPECT_TRUE(env.logContains("секрет"));
}

TEST_F(LogTest, SidecarsAreDroppedPastTheLimitAndMarkedOnlyWhenPresent) {
    const QString big = Log::sidecarPath("whisper-server.log");
    const QString exact = Log::sidecarPath("corrector.log");
    writeBytes(big, qint64(Log::rotateAt) + 1);
    writeBytes(exact, qint64(Log::rotateAt));
    Log::prepareSidecar(big);
    Log::prepareSidecar(exact);
    EXPECT_EQ(QFileInfo(big).size(), 0);
    EXPECT_EQ(modeOf(big), 0600u);
    EXPECT_EQ(QFileInfo(exact).size(), qint64(Log::rotateAt));

    Log::markSidecar(big, "старт large-v3");
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), "\n=== 15.01 10:00:00 старт large-v3 ===\n");

    const QString missing = Log::sidecarPath("none.log");
    Log::markSidecar(missing, "x");
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(LogTest, LegacyTrailIsWrittenOnceAndNeverCreatesAFile) {
    Log::leaveTrailAtLegacyPath();
    EXPECT_FALSE(QFileInfo::exists(Log::legacyPath()));

    writeBytes(Log::legacyPath(), 10, '.');
    Log::leaveTrailAtLegacyPath();
    Log::leaveTrailAtLegacyPath();
    QFile f(Log::legacyPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_EQ(text.count("лог переехал: " + Log::path()), 1);
}

TEST_F(LogTest, RunningBuildLineDescribesLocationBuildTimeAndSignature) {
    FakeApp app;
    app.mtime = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    app.sig.kind = CodeSignature::Kind::AdHoc;
    ScopedService<RunningApplication> appScope(app);
    EXPECT_EQ(runningBuildLine(),
              "/opt/murmelo/bin/murmelo · собрана 04.03 05:06 · подпись ad-hoc (привязана к этому бинарю)");
    app.mtime.reset();
    app.sig = {CodeSignature::Kind::Certificate, "Dev"};
    EXPECT_EQ(runningBuildLine(), "/opt/murmelo/bin/murmelo · подпись «Dev»");
    app.sig = {CodeSignature::Kind::None, {}};
    EXPECT_EQ(runningBuildLine(), "/opt/murmelo/bin/murmelo · подпись отсутствует");
}

TEST_F(LogTest, TwoProcessesAppendingToOneLogLoseNoLine) {
    constexpr int kLines = 10000;
    logLine("start");
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            for (int i = 0; i < kLines; ++i) logLine(QStringLiteral("p%1 %2").arg(c).arg(i));
            ::_exit(0);
        }
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const QStringList lines = env.logLines();
    ASSERT_EQ(lines.size(), 2 * kLines + 1);
    int seen[2] = {0, 0};
    for (const QString& line : lines.mid(1)) {
        ASSERT_TRUE(line.startsWith("10:00:00 p")) << line.toStdString();
        const QStringList parts = line.mid(10).split(' ');
        const int proc = parts[0].toInt();
        ASSERT_EQ(parts[1].toInt(), seen[proc]) << "lines of one process stay in order";
        ++seen[proc];
    }
    EXPECT_EQ(seen[0], kLines);
    EXPECT_EQ(seen[1], kLines);
}

// Local time is worked out once a second: a change of daylight saving or of zone shows in
// the very next second's lines.
TEST_F(LogTest, StampsFollowDaylightSavingAndZoneChanges) {
    test::ScopedEnv tz{"TZ", QByteArray("Europe/Berlin")};
    env.clock().setNow(QDateTime(QDate(2026, 3, 29), QTime(0, 59, 59), Qt::UTC));
    logLine("зима");
    env.advance(1);  // clocks go forward at 01:00 UTC
    logLine("лето");
    qputenv("TZ", "Asia/Tokyo");
    logLine("та же секунда");
    env.advance(1);
    logLine("Токио");
    EXPECT_EQ(env.logLines(),
              (QStringList{"01:59:59 зима", "03:00:00 лето", "03:00:00 та же секунда", "10:00:01 Токио"}));
}

// Threads share one log: each line whole, each thread's lines in their order, and the
// stamps never go back though the clock moves while they write.
TEST_F(LogTest, LinesOfSeveralThreadsStayWholeInOrderWithRisingStamps) {
    constexpr int kThreads = 4, kLines = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) logLine(QStringLiteral("t%1 %2 ").arg(t).arg(i) + QString(40, QChar(u'ж')));
        });
    threads.emplace_back([this] {
        for (int i = 0; i < 200; ++i) env.clock().advance(1);
    });
    for (std::thread& t : threads) t.join();
    const QStringList lines = env.logLines();
    ASSERT_EQ(lines.size(), kThreads * kLines);
    int seen[kThreads] = {};
    QString lastStamp;
    for (const QString& line : lines) {
        const QStringList parts = line.split(' ');
        ASSERT_EQ(parts.size(), 4) << line.toStdString();
        ASSERT_GE(parts[0], lastStamp);
        lastStamp = parts[0];
        const int t = parts[1].mid(1).toInt();
        ASSERT_EQ(parts[2].toInt(), seen[t]++) << line.toStdString();
        ASSERT_EQ(parts[3], QString(40, QChar(u'ж')));
    }
}

// Two processes carry one log over its limit: it is moved aside once (the older part is
// there, not replaced by a second move), and every line is in one of the two files, once,
// in its process's order.
TEST_F(LogTest, ProcessesRotatingTogetherLoseNoLineAndMoveTheLogOnce) {
    constexpr int kLines = 1000;
    writeBytes(Log::path(), qint64(Log::rotateAt) - 64 * 1024, '.');
    logLine("start");  // the children inherit the open log
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            for (int i = 0; i < kLines; ++i) logLine(QStringLiteral("p%1 %2 ").arg(c).arg(i) + QString(100, 'y'));
            ::_exit(0);
        }
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    QFile rotated(Log::rotatedPath());
    ASSERT_TRUE(rotated.open(QIODevice::ReadOnly));
    const QByteArray older = rotated.readAll();
    ASSERT_TRUE(older.startsWith(QByteArray(qint64(Log::rotateAt) - 64 * 1024, '.') + "10:00:00 start\n"));
    QStringList lines = QString::fromUtf8(older.mid(qint64(Log::rotateAt) - 64 * 1024)).split('\n', Qt::SkipEmptyParts);
    lines += env.logLines();
    ASSERT_EQ(lines.size(), 2 * kLines + 1);
    int seen[2] = {0, 0};
    for (const QString& line : lines.mid(1)) {
        const QStringList parts = line.split(' ');
        ASSERT_EQ(parts.size(), 4) << line.toStdString();
        const int proc = parts[1].mid(1).toInt();
        ASSERT_EQ(parts[2].toInt(), seen[proc]++) << line.toStdString();
    }
}

}  // namespace

namespace {

struct Told : NoticeTeller {
    QStringList said;
    void tell(const QString& title, const QString& body) override { said << title + " | " + body; }
};

// A full log folder: the line that does not fit leaves nothing torn behind, the person is told
// once with the folder, and the log says how many lines it lost as soon as it can write again.
TEST_F(LogTest, AFullDiskTearsNoLineIsToldOnceAndCountedAfterwards) {
    Told told;
    ScopedService<NoticeTeller> tellerScope(told);
    WriteTrouble::resetForTesting();
    logLine("первая строка");
    const qint64 size = QFileInfo(Log::path()).size();
    {
        test::FileSizeLimit full(rlim_t(size + 10));
        logLine("эта строка длиннее оставшегося места");
        logLine("и эта");
        logLine("и эта тоже");
        EXPECT_EQ(QFileInfo(Log::path()).size(), size);  // no head of a line left
    }
    env.runPending();
    ASSERT_EQ(told.said.size(), 1);
    EXPECT_EQ(told.said[0], "Нет места на диске | Не удалось записать в " + QDir::toNativeSeparators(Log::dir()) +
                                ": диск заполнен. Освободите место - то, что уже на диске, цело.");
    logLine("снова пишется");
    EXPECT_EQ(env.logText(), "10:00:00 первая строка\n"
                             "10:00:00 ⚠ лог: 3 строк(и) не записано (File too large) - до этой строки лог неполон\n"
                             "10:00:00 ⚠ запись не удалась (File too large): " + Log::dir() + "\n"
                             "10:00:00 снова пишется\n");
    // Another stretch after the log wrote again is told again.
    {
        test::FileSizeLimit full(rlim_t(QFileInfo(Log::path()).size()));
        logLine("опять не влезло");
    }
    env.runPending();
    EXPECT_EQ(told.said.size(), 2);
}

}  // namespace

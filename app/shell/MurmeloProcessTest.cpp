// The real executable as separate processes: one-shot modes, a second copy, copies started
// at the same moment. Every folder of the copies lives in a temporary directory.
#include "base/DevPaths.h"
#include "dictation/ModelAddress.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kTimeoutMs = 15000;

// Where the orderly quit's last line stands in the log (-1: none). Background work the start-up
// left (word tables still loading on a loaded machine) is waited for a bounded time and then
// left: that quit is as orderly, and says so in a line of its own.
qsizetype orderlyEnd(const QString& text) {
    const qsizetype atExit = text.indexOf("⚰ Murmelo вышел: штатный exit/atexit (не сигнал)");
    return atExit >= 0 ? atExit : text.indexOf("⚰ Murmelo вышел: штатный выход без фоновых задач");
}

class MurmeloProcessTest : public ::testing::Test {
protected:
    MurmeloProcessTest() {
        for (const char* sub : {"home", "state", "data", "cache", "config", "run", "tmp"})
            QDir(dir.path()).mkpath(sub);
        QFile::setPermissions(path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", path("home"));
        environment.insert("XDG_STATE_HOME", path("state"));
        environment.insert("XDG_DATA_HOME", path("data"));
        environment.insert("XDG_CACHE_HOME", path("cache"));
        environment.insert("XDG_CONFIG_HOME", path("config"));
        environment.insert("XDG_RUNTIME_DIR", path("run"));
        environment.insert("TMPDIR", path("tmp"));
        // A first run fetches the first voice model: here from a port nobody serves.
        environment.insert(murmelo::MODEL_MIRROR_ENV, "http://127.0.0.1:1");
        for (const char* key : {"MURMELO_QUICK_ACTIONS_SMOKE", "MURMELO_SCREEN_CONTEXT_PROBE", "DBUS_SESSION_BUS_ADDRESS"})
            environment.remove(key);
    }

    ~MurmeloProcessTest() override {
        for (auto& p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(kTimeoutMs);
            }
        }
    }

    QString path(const char* sub) const { return QDir(dir.path()).filePath(sub); }
    QString logPath() const { return path("state") + "/Murmelo/murmelo.log"; }
    static QString executable() { return QCoreApplication::applicationDirPath() + "/murmelo"; }

    QProcess* start(const QStringList& args = {}) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment);
        p->start(executable(), args);
        EXPECT_TRUE(p->waitForStarted(kTimeoutMs));
        processes.push_back(std::move(p));
        return processes.back().get();
    }

    // Read without waiting and only from a plain file: a test may put a pipe there.
    QString log() const {
        const int fd = ::open(QFile::encodeName(logPath()).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return {};
        struct stat st {};
        QFile f;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return {};
        }
        return QString::fromUtf8(f.readAll());
    }

    // Polls until the condition holds or the time is up.
    static bool eventually(const std::function<bool()>& condition) {
        QDeadlineTimer deadline(kTimeoutMs);
        while (!condition()) {
            if (deadline.hasExpired()) return false;
            // Lets QProcess notice children that ended.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        return true;
    }

    // Waits for the event itself, however loaded the machine: until the condition holds, or
    // false once the process that was to bring it about has ended.
    static bool once(const std::function<bool()>& condition, const QProcess* source) {
        while (!condition()) {
            if (source->state() == QProcess::NotRunning) return condition();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        return true;
    }

    QTemporaryDir dir;
    QProcessEnvironment environment;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(MurmeloProcessTest, OneShotModesPrintAndEndWithoutTheApplication) {
    struct Case {
        QStringList args;
        QString output;
        int status;
    };
    const Case cases[] = {
        {{"--meeting-recover"}, "брошенных записей нет\nрасшифровано: 0\n", 0},
        {{"--meeting-notes-send", "/nonexistent"}, "нет такой папки: /nonexistent\n", 1},
        {{"--meeting-retranscribe", "/nonexistent"}, "нет такой папки: /nonexistent\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess* p = start(c.args);
        ASSERT_TRUE(p->waitForFinished(kTimeoutMs));
        EXPECT_EQ(QString::fromUtf8(p->readAllStandardOutput()), c.output);
        // Nothing of the start's set-up on the terminal.
        EXPECT_EQ(QString::fromUtf8(p->readAllStandardError()), QString());
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), c.status);
    }
    // No start, no tray, no claim of the single copy.
    EXPECT_FALSE(log().contains("=== Murmelo запущен ==="));
    EXPECT_FALSE(QFile::exists(path("run") + "/com.local.murmelo.lock"));
}

// The helpers the running program starts of itself (the bead renderer, the OpenGL probe):
// they answer on their standard output and nothing else of the program runs (no log, no claim
// of the single copy). Without OpenGL, with or without a window system, the renderer's one
// answer is that there is no device, and the probe names no renderer.
TEST_F(MurmeloProcessTest, TheHiddenHelpersAnswerWithoutStartingTheProgram) {
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    struct Helper {
        QStringList arguments;
        QByteArray answer;
    };
    for (const Helper& helper : {Helper{{"--bead-render", "2", "1"}, "nodevice\n"}, Helper{{"--gl-renderer"}, ""}})
        for (const char* platform : {"offscreen", ""}) {
            SCOPED_TRACE(helper.arguments.join(' ').toStdString() + " " + platform);
            if (*platform)
                environment.insert("QT_QPA_PLATFORM", platform);
            else
                environment.remove("QT_QPA_PLATFORM");
            QProcess* p = start(helper.arguments);
            ASSERT_TRUE(p->waitForFinished(kTimeoutMs));
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p->exitCode(), 0);
            EXPECT_EQ(p->readAllStandardOutput(), helper.answer);
        }
    EXPECT_TRUE(log().isEmpty()) << log().toStdString();
    EXPECT_FALSE(QFile::exists(path("run") + "/com.local.murmelo.lock"));
}

// Answered before anything starts, with no display at all.
TEST_F(MurmeloProcessTest, HelpVersionAndARefusedCommandLineNeedNoDisplay) {
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("LANG", "C.UTF-8");
    environment.remove("LANGUAGE");
    environment.remove("LC_ALL");
    QProcess* help = start({"--help"});
    ASSERT_TRUE(help->waitForFinished(kTimeoutMs));
    EXPECT_EQ(help->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(help->exitCode(), 0);
    const QString text = QString::fromUtf8(help->readAllStandardOutput());
    for (const char* mode : {"--meeting-recover", "--stay-awake-status", "--migrate-autostart"})
        EXPECT_TRUE(text.contains(QStringLiteral("\n  ") + mode)) << text.toStdString();

    QProcess* version = start({"--version"});
    ASSERT_TRUE(version->waitForFinished(kTimeoutMs));
    EXPECT_EQ(version->exitCode(), 0);
    const QString versionLine = QString::fromUtf8(version->readAllStandardOutput());
    EXPECT_TRUE(versionLine.startsWith("murmelo ") && versionLine.count('\n') == 1) << versionLine.toStdString();

    // Refused, each with what is wrong on standard error (the usage line after a usage error).
    struct Refused {
        QStringList args;
        QString says;
        bool usageLine;
    };
    const Refused refused[] = {
        {{"--stay-awake-status", "--bogus"}, "--bogus", false},
        {{"foo"}, "murmelo: лишний аргумент «foo»", true},
        {{"--meeting-preflight", "--stay-awake-status"}, "два режима сразу", true},
        {{"--meeting-notes-send", "/m", "minutes"}, "неизвестный вид «minutes»", true},
        {{"--meeting-notes-send"}, "--meeting-notes-send: укажите папку встречи", true},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        QProcess* p = start(r.args);
        ASSERT_TRUE(p->waitForFinished(kTimeoutMs));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 2);
        const QString error = QString::fromUtf8(p->readAllStandardError());
        EXPECT_TRUE(error.contains(r.says)) << error.toStdString();
        EXPECT_EQ(error.contains("\nЗапуск: murmelo [РЕЖИМ [ОПЕРАНДЫ]]"), r.usageLine) << error.toStdString();
        EXPECT_TRUE(p->readAllStandardOutput().isEmpty());
    }

    EXPECT_FALSE(QFile::exists(logPath()));
}

// No display, or one named that does not answer (X11's own platform asked for by name or
// not): one line that says so, naming the display, status 2, and nothing of the program
// starts. Qt itself would abort with its own lines and status 134.
TEST_F(MurmeloProcessTest, AStartWithoutAnAnsweringDisplayIsOneLineAndStatusTwo) {
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("LANG", "C.UTF-8");
    environment.remove("LANGUAGE");
    environment.remove("LC_ALL");
    int unused = 990;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused))) ++unused;
    const QString silent = QStringLiteral(":%1").arg(unused);
    struct Case {
        const char* name;
        QString display;
        QString platform;
        QString says;
    };
    const Case cases[] = {
        {"no DISPLAY", QString(), QString(), "DISPLAY"},
        {"a display nobody serves", silent, QString(), silent},
        {"the same with the X11 platform asked for", silent, "xcb", silent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.display.isEmpty()) environment.remove("DISPLAY");
        else environment.insert("DISPLAY", c.display);
        if (c.platform.isEmpty()) environment.remove("QT_QPA_PLATFORM");
        else environment.insert("QT_QPA_PLATFORM", c.platform);
        QProcess* p = start({});
        ASSERT_TRUE(p->waitForFinished(kTimeoutMs));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 2);
        const QString error = QString::fromUtf8(p->readAllStandardError());
        EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
        EXPECT_TRUE(error.startsWith("murmelo: ")) << error.toStdString();
        EXPECT_TRUE(error.contains(c.says)) << error.toStdString();
        EXPECT_TRUE(p->readAllStandardOutput().isEmpty());
    }
    EXPECT_FALSE(QFile::exists(logPath()));
    EXPECT_FALSE(QFile::exists(path("run") + "/com.local.murmelo.lock"));
}

// Every wait is for its event, not for a time: a loaded machine only makes the test slower.
TEST_F(MurmeloProcessTest, ASecondCopyWakesTheFirstAndQuits) {
    QProcess* first = start();
    // The first copy listens for a second one only late in its start-up: its last step, the
    // model start, finds no model in this fresh home.
    ASSERT_TRUE(once([&] { return log().contains("нет ни одной модели (выбрана "); }, first)) << log().toStdString();

    QProcess* second = start();
    ASSERT_TRUE(second->waitForFinished(-1));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    const QString pid = QString::number(first->processId());
    EXPECT_TRUE(log().contains("⚠ Murmelo уже запущен (pid " + pid + ") — второй экземпляр закрывается"))
        << log().toStdString();
    EXPECT_TRUE(log().contains("выход служебный: второй экземпляр"));
    EXPECT_EQ(log().count("=== Murmelo запущен ==="), 2);
    // The terminal is told, in the interface's language.
    EXPECT_EQ(QString::fromUtf8(second->readAllStandardOutput()),
              "Ondrix уже запущен (pid " + pid + ") — показываю его настройки\n");
    EXPECT_TRUE(once([&] { return log().contains("повторный запуск — показываю настройки живого экземпляра"); }, first))
        << log().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
}

// Two copies with homes of their own (each its own session folder) share one temporary
// folder, as two people share /tmp: the copy that starts later removes nothing of the other's,
// neither the unfinished recording in the other copy's own folder nor one lying in the shared
// temporary folder. (Without a sound server here the recorder primes nothing: the first
// copy's primed file is put where its recorder keeps it.)
TEST_F(MurmeloProcessTest, ACopyStartingBesideAnotherKeepsItsRecordings) {
    QProcess* first = start();
    ASSERT_TRUE(once([&] { return log().contains("нет ни одной модели (выбрана "); }, first)) << log().toStdString();
    const QStringList copies = QDir(path("run") + "/murmelo").entryList({QString("copy-%1-*").arg(first->processId())}, QDir::Dirs);
    ASSERT_EQ(copies.size(), 1);
    const QString primed = path("run") + "/murmelo/" + copies[0] + "/murmelo_rec_1_1.wav";
    const QString shared = path("tmp") + "/murmelo_rec_2_2.wav";
    for (const QString& file : {primed, shared}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(44, '\0'));  // a header that claims no audio yet: unfinished
    }

    const QString other = dir.filePath("other");
    for (const char* sub : {"home", "state", "data", "cache", "config", "run"}) QDir(other).mkpath(sub);
    QFile::setPermissions(other + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QProcessEnvironment firstEnvironment = environment;
    for (const char* key : {"HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"})
        environment.insert(key, other + "/" + QFileInfo(firstEnvironment.value(key)).fileName());
    QProcess* second = start();
    const QString secondLog = other + "/state/Murmelo/murmelo.log";
    auto secondLogText = [&] {
        QFile f(secondLog);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    ASSERT_TRUE(once([&] { return secondLogText().contains("нет ни одной модели (выбрана "); }, second))
        << secondLogText().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(QFile::exists(primed));
    EXPECT_TRUE(QFile::exists(shared));
}

// The start-up tidies the meeting store off the main thread: the old flat files move into a
// folder, the audio of a transcribed meeting past its 30 days goes, the untranscribed ones
// are listed for recovery.
TEST_F(MurmeloProcessTest, TheStartUpTidiesTheMeetingStore) {
    const QString root = path("tmp") + "/murmelo-meetings";
    const QString legacy = path("state") + "/Murmelo/meetings";
    auto put = [](const QString& file, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    for (const char* name : {"meeting-1773469800-mic.wav", "meeting-1773469800-system.wav", "meeting-1773469800.md"})
        put(legacy + "/" + name, QByteArray(1000, 'x'));
    const QByteArray old = QDateTime::currentDateTimeUtc().addDays(-31).toString(Qt::ISODate).toUtf8();
    put(root + "/old/meta.json", "{\"started\":\"" + old + "\"}");
    put(root + "/old/mic.wav", QByteArray(1000, 'm'));
    put(root + "/old/transcript.md", "t");
    put(root + "/fresh/meta.json", "{\"started\":\"" + old + "\"}");
    put(root + "/fresh/mic.wav", QByteArray(1000, 'm'));

    QProcess* app = start();
    ASSERT_TRUE(once([&] { return log().contains("встреча: записей без расшифровки "); }, app)) << log().toStdString();
    EXPECT_TRUE(log().contains("встреча: записей без расшифровки 1 - fresh")) << log().toStdString();
    EXPECT_FALSE(log().contains("заглушка: meetingStoreStartupMaintenance"));
    EXPECT_FALSE(QFile::exists(root + "/old/mic.wav"));
    EXPECT_TRUE(QFile::exists(root + "/fresh/mic.wav"));
    EXPECT_EQ(QDir(legacy).entryList(QDir::Files), QStringList{"ГДЕ-ТЕПЕРЬ-ЗАПИСИ.txt"});
    EXPECT_TRUE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).contains(
        QDateTime::fromSecsSinceEpoch(1773469800).toString("yyyy-MM-dd HH-mm")));
}

// scripts/run-dev puts the applications menu entry in place on the first run (the quit dialog
// sends the user there), and leaves an existing one, the user's edits included, alone.
TEST_F(MurmeloProcessTest, TheRunScriptInstallsTheDesktopEntryOnce) {
    const QString script = murmelo::murmeloSourceRoot() + "/scripts/install-desktop-entry";
    const QString entry = path("data") + "/applications/com.local.murmelo.desktop";
    auto run = [&](const QString& program) {
        QProcess p;
        p.setProcessEnvironment(environment);
        p.start(script, {program});
        EXPECT_TRUE(p.waitForFinished(-1));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    };
    const QString program = path("home") + "/my build/$bin/murmelo";
    run(program);
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    f.close();
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\nType=Application\nName=Ondrix\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nExec=\"" + path("home") + "/my build/\\\\$bin/murmelo\"\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nStartupWMClass=murmelo\n"));

    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Desktop Entry]\nName=Mine\n");
    f.close();
    run("/elsewhere/murmelo");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[Desktop Entry]\nName=Mine\n"));
}

// The session's SIGTERM at log-out, the SIGHUP of a closed terminal and Ctrl+C all take the
// orderly quit, without asking.
TEST_F(MurmeloProcessTest, SigtermAndSighupRunTheOrderlyShutdown) {
    struct Case {
        int signal;
        const char* request;
    } const cases[] = {
        {SIGTERM, "выход: SIGTERM от сеанса — штатный выход, не смерть"},
        {SIGHUP, "выход: SIGHUP: терминал закрыт — штатный выход, не смерть"},
        {SIGINT, "выход: SIGINT: Ctrl+C — штатный выход, не смерть"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        QFile::remove(logPath());
        QProcess* app = start();
        ASSERT_TRUE(eventually([&] { return log().contains("AX trusted: "); })) << log().toStdString();
        ASSERT_EQ(::kill(pid_t(app->processId()), c.signal), 0);
        ASSERT_TRUE(app->waitForFinished(kTimeoutMs));
        EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app->exitCode(), 0);
        const QString text = log();
        const qsizetype request = text.indexOf(QString::fromUtf8(c.request));
        EXPECT_GT(request, 0) << text.toStdString();
        const qsizetype reason =
            text.indexOf("выход: причина от системы (разлогин/перезагрузка/выключение) — не спрашиваю");
        EXPECT_GT(reason, request) << text.toStdString();
        EXPECT_GT(orderlyEnd(text), reason) << text.toStdString();
        EXPECT_FALSE(text.contains("умер: SIG"));
    }
}

// A terminal closed while the start-up is still on its way to the death handlers: the SIGHUP
// right after the start line takes the orderly quit as well. A FIFO put at the old log's path
// in the temporary folder holds nothing up: the trail is left only in a plain file there.
TEST_F(MurmeloProcessTest, ASighupRightAfterTheStartLineRunsTheOrderlyShutdown) {
    const QByteArray legacy = QFile::encodeName(path("tmp") + "/murmelo.log");
    ASSERT_EQ(::mkfifo(legacy.constData(), 0600), 0);
    QProcess* app = start();
    ASSERT_TRUE(once([&] { return log().contains("=== Murmelo запущен ==="); }, app)) << log().toStdString();
    ASSERT_EQ(::kill(pid_t(app->processId()), SIGHUP), 0);

    if (app->state() != QProcess::NotRunning) ASSERT_TRUE(app->waitForFinished(-1));
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0);
    const QString text = log();
    EXPECT_TRUE(text.contains("выход: SIGHUP: терминал закрыт — штатный выход, не смерть")) << text.toStdString();
    EXPECT_GE(orderlyEnd(text), 0) << text.toStdString();
    EXPECT_FALSE(text.contains("умер: SIG"));
}

// Every file a start writes, with someone's link or pipe put at its path first: a link is
// never written through nor its target made, a pipe holds nothing up, and SIGTERM still ends
// the program in order.
// Files and folders of ours, the runtime folder and the children's records among them: a link
// planted there is not followed (nothing of theirs written or made), a pipe not waited on, and
// the quit answers SIGTERM.
TEST_F(MurmeloProcessTest, LinksAndPipesWhereItsFilesLiveAreNeitherFollowedNorWaitedOn) {
    QFile bootFile("/proc/sys/kernel/random/boot_id");
    ASSERT_TRUE(bootFile.open(QIODevice::ReadOnly));
    const QString boot = QString::fromLatin1(bootFile.readAll()).trimmed();
    struct Place {
        QString path;
        bool folder;
    };
    const Place places[] = {
        {"state/Murmelo/murmelo.log", false},
        {"state/Murmelo/health.log", false},
        {"config/Murmelo/defaults.json", false},
        {"data/Murmelo/monthly-stats.json", false},
        {"run/murmelo", true},
        // The single copy's lock: set aside, it still keeps a second copy out.
        {"run/com.local.murmelo.lock", false},
        {"state/murmelo", true},
        {"state/murmelo/children", true},
        {"state/murmelo/children/" + boot, true},
        // The record of a child of a copy that no longer runs (no process has that id).
        {"state/murmelo/children/" + boot + "/copy-4194300-1/4194301-1", false},
    };
    enum class Plant { link, dangling, pipe };
    const QString theirs = path("home") + "/theirs.txt";
    const QString theirFolder = path("home") + "/theirs";
    const QString dangling = path("home") + "/never-made.txt";
    for (const Place& place : places) {
        for (const Plant plant : {Plant::link, Plant::dangling, Plant::pipe}) {
            SCOPED_TRACE(place.path.toStdString() + " " + std::to_string(int(plant)));
            for (const char* sub : {"state", "config", "data", "run"}) {
                QDir(path(sub)).removeRecursively();
                QDir(dir.path()).mkpath(sub);
            }
            QFile::setPermissions(path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile::remove(theirs);
            QDir(theirFolder).removeRecursively();
            QDir().mkpath(theirFolder);
            for (const QString& file : {theirs, theirFolder + "/theirs.txt"}) {
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("theirs\n");
            }
            const QString at = QDir(dir.path()).filePath(place.path);
            QDir().mkpath(QFileInfo(at).absolutePath());
            // The folders on the way are ours, as the program makes them.
            for (QString up = QFileInfo(at).absolutePath(); up.startsWith(path("state") + "/"); up = QFileInfo(up).absolutePath())
                QFile::setPermissions(up, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            if (plant == Plant::pipe) ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0);
            else ASSERT_TRUE(QFile::link(plant == Plant::dangling ? dangling : place.folder ? theirFolder : theirs, at));

            QProcess* app = start();
            ASSERT_TRUE(once([&] { return log().contains("AX trusted: "); }, app)) << log().toStdString();
            if (place.path.endsWith(".lock")) {
                EXPECT_TRUE(log().contains("файлы: на месте замка единственной копии было не наше (ссылка, канал или чужой "
                                           "файл) — отложено как " + at + ".set-aside-1"))
                    << log().toStdString();
                QProcess* second = start();
                ASSERT_TRUE(second->waitForFinished(kTimeoutMs)) << log().toStdString();
                EXPECT_EQ(log().count("выход служебный: второй экземпляр"), 1) << log().toStdString();
            }
            ASSERT_EQ(::kill(pid_t(app->processId()), SIGTERM), 0);
            // Its files open without waiting, so nothing holds the quit: a wait on the pipe would
            // last until killed. How long a loaded machine takes to get there is not measured.
            EXPECT_TRUE(app->waitForFinished(kTimeoutMs));
            EXPECT_EQ(app->exitCode(), 0);
            const QString text = log();
            EXPECT_TRUE(text.contains("выход: SIGTERM от сеанса — штатный выход, не смерть")) << text.toStdString();
            EXPECT_GE(orderlyEnd(text), 0) << text.toStdString();
            QFile back(theirs);
            ASSERT_TRUE(back.open(QIODevice::ReadOnly));
            EXPECT_EQ(back.readAll(), QByteArray("theirs\n"));
            EXPECT_EQ(QDir(theirFolder)
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                          .join(' ')
                          .toStdString(),
                      "theirs.txt");
            EXPECT_FALSE(QFileInfo::exists(dangling));
            const QFileInfo now(at);
            EXPECT_FALSE(now.isSymLink());
        }
    }
}

TEST_F(MurmeloProcessTest, CopiesStartedTogetherLeaveExactlyOne) {
    constexpr int kCopies = 4;
    std::vector<QProcess*> copies;
    for (int i = 0; i < kCopies; ++i) copies.push_back(start());
    auto finished = [&] {
        int n = 0;
        for (QProcess* p : copies) n += p->state() == QProcess::NotRunning;
        return n;
    };
    ASSERT_TRUE(eventually([&] { return finished() == kCopies - 1 && log().contains("AX trusted: "); }))
        << log().toStdString();
    for (QProcess* p : copies) {
        if (p->state() != QProcess::NotRunning) continue;
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }
    EXPECT_EQ(log().count("выход служебный: второй экземпляр"), kCopies - 1);
    EXPECT_EQ(log().count("AX trusted: "), 1);
    EXPECT_EQ(finished(), kCopies - 1);
}

}  // namespace

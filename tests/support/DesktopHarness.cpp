#include "DesktopHarness.h"

#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace murmelo::test {

bool waitUntil(const std::function<bool()>& condition, double seconds) {
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (condition()) return true;
        if (t.elapsed() > seconds * 1000) return condition();
        // Runs events for at most 10 ms: replies and notifications arrive meanwhile.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

LoggedWarnings::LoggedWarnings() {
    {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    previous_ = qInstallMessageHandler(&LoggedWarnings::handler);
}

LoggedWarnings::~LoggedWarnings() { qInstallMessageHandler(previous_); }

QStringList LoggedWarnings::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

void LoggedWarnings::handler(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    std::lock_guard lock(mutex_);
    lines_ << text;
}

bool DesktopTarget::available() {
    return !qEnvironmentVariableIsEmpty("MURMELO_TARGET_STATE") && QGuiApplication::platformName() == QLatin1String("xcb");
}

qint64 DesktopTarget::pid() const { return qEnvironmentVariable("MURMELO_TARGET_PID").toLongLong(); }

QJsonObject DesktopTarget::state() const {
    QFile f(qEnvironmentVariable("MURMELO_TARGET_STATE"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

unsigned long DesktopTarget::windowId() const {
    return state().value(QStringLiteral("winId")).toString().toULong();
}

bool DesktopTarget::command(const QString& cmd) {
    const int before = state().value(QStringLiteral("done")).toInt();
    const int fd = ::open(qEnvironmentVariable("MURMELO_TARGET_IN").toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return false;
    const QByteArray line = cmd.toUtf8() + '\n';
    const bool written = ::write(fd, line.constData(), line.size()) == line.size();
    ::close(fd);
    return written && waitUntil([&] { return state().value(QStringLiteral("done")).toInt() > before; });
}

namespace {
// The program in a test's home is an installation whose user has been through the
// introduction: at a first run its window would stand in the middle of the screen and take
// the keyboard from the target. A test of the first run names the markers itself (false).
// A settings file that is no JSON object is left as the test wrote it.
void markIntroductionDone(const QString& home) {
    const QString path = QDir(home).filePath(QStringLiteral("config/Murmelo/defaults.json"));
    QJsonObject values;
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) return;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        file.close();
        if (!doc.isObject()) return;
        values = doc.object();
    }
    // Written in the file's own manner: typed like the program's ({"bool": true}), or plain
    // like a test's.
    bool typed = true;
    for (auto it = values.begin(); it != values.end(); ++it) typed = typed && it.value().isObject();
    bool added = false;
    for (const char* key : {"onboarding.firstRun.completed.v1", "onboarding.firstRun.shown.v1"}) {
        if (values.contains(QLatin1String(key))) continue;
        values.insert(QLatin1String(key), typed ? QJsonValue(QJsonObject{{QStringLiteral("bool"), true}}) : QJsonValue(true));
        added = true;
    }
    if (!added || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    file.write(QJsonDocument(values).toJson(QJsonDocument::Compact));
}

// Where the programs' sanitizer reports go ("report.PID"), made by the first programEnvironment.
std::atomic<bool> findingsFolderMade{false};
const QString& findingsFolder() {
    static QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("murmelo-findings-XXXXXX")));
    static const QString path = folder.isValid() ? folder.path() : QString();
    findingsFolderMade = true;
    return path;
}
}  // namespace

QMap<QString, QString> programFindings() {
    QMap<QString, QString> out;
    if (!findingsFolderMade) return out;
    const QString& folder = findingsFolder();
    if (folder.isEmpty()) return out;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(f.read(64 * 1024));
        // A report with only a warning of the sanitizer about itself is no finding.
        if (text.contains(QLatin1String("ERROR: ")) || text.contains(QLatin1String("runtime error:"))) out.insert(name, text);
    }
    return out;
}

QProcessEnvironment programEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each sanitizer writes its report there instead of to standard error, which no test reads.
    if (!findingsFolder().isEmpty()) {
        const QString logPath = QStringLiteral("log_path=") + findingsFolder() + QStringLiteral("/report");
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            const QString before = env.value(QLatin1String(name));
            env.insert(QLatin1String(name), before.isEmpty() ? logPath : before + u':' + logPath);
        }
    }
    const QDir root(home);
    for (const char* dir : {"config", "state", "data", "cache", "tmp"}) root.mkpath(QString::fromLatin1(dir));
    root.mkpath(QStringLiteral("config/Murmelo"));
    markIntroductionDone(home);
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", root.filePath("config"));
    env.insert("XDG_STATE_HOME", root.filePath("state"));
    env.insert("XDG_DATA_HOME", root.filePath("data"));
    env.insert("XDG_CACHE_HOME", root.filePath("cache"));
    env.insert("TMPDIR", root.filePath("tmp"));
    env.insert("QT_QPA_PLATFORM", "xcb");
    // A first run fetches the first voice model: here from a port nobody serves.
    env.insert("MURMELO_MODEL_MIRROR", "http://127.0.0.1:1");
    return env;
}

QString recordingsRoot(const QString& home) {
    const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString runtime = !session.isEmpty() && Folders::isPrivateFolder(session)
                                ? session
                                : QDir(home).filePath(QStringLiteral("tmp/murmelo-") + QString::number(::geteuid()));
    return runtime + QStringLiteral("/murmelo");
}

QString meetingsRoot(const QString& home) { return QDir(home).filePath(QStringLiteral("tmp/murmelo-meetings")); }

DesktopProgram::~DesktopProgram() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(20000)) process_.kill();
    }
}

QString DesktopProgram::log() const {
    QFile f(logPath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void putRecognitionModel(const QString& home) {
    QDir(home).mkpath(QStringLiteral(".whisper-models"));
    QFile model(QDir(home).filePath(QStringLiteral(".whisper-models/ggml-large-v3-turbo-q5_0.bin")));
    if (model.open(QIODevice::WriteOnly)) model.write("m");
}

bool DesktopProgram::start(const QByteArray& defaultsJson, Model model, const QStringList& arguments) {
    if (!home_.isValid()) return false;
    if (model == Model::onDisk) putRecognitionModel(home_.path());
    QDir().mkpath(home_.filePath(QStringLiteral("config/Murmelo")));
    QFile defaults(home_.filePath(QStringLiteral("config/Murmelo/defaults.json")));
    if (!defaults.open(QIODevice::WriteOnly)) return false;
    defaults.write(defaultsJson);
    defaults.close();
    return launch(arguments);
}

bool DesktopProgram::startAgain(const QStringList& arguments) {
    if (running()) return false;
    return launch(arguments);
}

bool DesktopProgram::launch(const QStringList& arguments) {
    // The log keeps earlier runs: this one is up once each line has come once more.
    const QStringList awaited{QStringLiteral("event-tap установлен"), QStringLiteral("layout: модели ["),
                              QStringLiteral("layout/spell: рус.язык")};
    QList<int> before;
    for (const QString& line : awaited) before << log().count(line);
    process_.setProcessEnvironment(programEnvironment(home_.path()));
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(program_.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/murmelo") : program_,
                   arguments);
    if (!process_.waitForStarted(30000)) return false;
    return waitUntil([&] {
        const QString l = log();
        for (int i = 0; i < awaited.size(); ++i)
            if (l.count(awaited[i]) <= before[i]) return false;
        return true;
    }, 90);
}

bool DesktopProgram::end() {
    if (!running()) return true;
    process_.terminate();
    if (process_.waitForFinished(20000)) return true;
    process_.kill();
    process_.waitForFinished(5000);
    return false;
}

void speakIntoMicrophone(const std::vector<qint16>& samples) {
    const int fd = ::open(qgetenv("MURMELO_MIC_FIFO").constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    const char* p = reinterpret_cast<const char*>(samples.data());
    size_t left = samples.size() * sizeof(qint16);
    while (left > 0) {
        const ssize_t w = ::write(fd, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        p += w;
        left -= size_t(w);
    }
    ::close(fd);
}

std::vector<qint16> spokenSpeech(const QString& voice, const QString& text) {
    QTemporaryDir dir;
    if (!dir.isValid()) return {};
    const QString wav = dir.filePath(QStringLiteral("speech.wav")), raw = dir.filePath(QStringLiteral("speech.raw"));
    QProcess speak, convert;
    speak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), voice, QStringLiteral("-w"), wav, text});
    if (!speak.waitForFinished(30000) || speak.exitStatus() != QProcess::NormalExit || speak.exitCode() != 0) return {};
    convert.start(QStringLiteral("sox"), {wav, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                          QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                                          QStringLiteral("signed-integer"), QStringLiteral("-t"), QStringLiteral("raw"), raw});
    if (!convert.waitForFinished(30000) || convert.exitStatus() != QProcess::NormalExit || convert.exitCode() != 0) return {};
    QFile f(raw);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    std::vector<qint16> out(size_t(bytes.size()) / sizeof(qint16));
    std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(qint16));
    return out;
}

LiveMicrophone::LiveMicrophone(std::vector<qint16> speech, Buffer buffer) {
    thread_ = std::thread([this, buffer, speech = std::move(speech)] {
        const bool overruns = buffer == Buffer::overruns;
        const QByteArray fifo = qgetenv("MURMELO_MIC_FIFO");
        // The device starts afresh: what an earlier speaker left in the pipe, with no stream to
        // read it, is no sound of this one.
        if (const int stale = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); stale >= 0) {
            char sink[4096];
            while (::read(stale, sink, sizeof sink) > 0) {
            }
            ::close(stale);
        }
        const int fd = ::open(fifo.constData(), O_WRONLY | O_CLOEXEC | (overruns ? O_NONBLOCK : 0));
        if (fd < 0) return;
        const int pipeSize = ::fcntl(fd, F_GETPIPE_SZ);
        if (overruns) ::fcntl(fd, F_SETPIPE_SZ, 4096);
        constexpr size_t BLOCK = 320;  // 20 ms
        const std::vector<qint16> quiet(BLOCK, 0);
        size_t at = 0;
        auto due = std::chrono::steady_clock::now();
        while (on_) {
            const qint16* block = quiet.data();
            size_t count = BLOCK;
            if (at < speech.size()) {
                block = speech.data() + at;
                count = std::min(BLOCK, speech.size() - at);
                at += count;
            }
            const char* p = reinterpret_cast<const char*>(block);
            size_t left = count * sizeof(qint16);
            // A block is less than PIPE_BUF: a full pipe that does not wait takes none of it.
            while (left > 0) {
                const ssize_t w = ::write(fd, p, left);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) break;
                p += w;
                left -= size_t(w);
            }
            due += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(due);
        }
        if (overruns && pipeSize > 0) ::fcntl(fd, F_SETPIPE_SZ, pipeSize);
        ::close(fd);
    });
}

LiveMicrophone::~LiveMicrophone() {
    on_ = false;
    thread_.join();
}

qint64 soundServerPid() {
    const QByteArray path = qgetenv("XDG_RUNTIME_DIR") + "/pulse/native";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
    ucred cred{};
    socklen_t len = sizeof cred;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                    ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0;
    ::close(fd);
    return ok ? cred.pid : 0;
}

bool restartSoundServer() {
    const qint64 pid = soundServerPid();
    if (pid <= 0) return false;
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly)) return false;
    QList<QByteArray> parts = cmdline.readAll().split('\0');
    while (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();
    if (parts.isEmpty()) return false;
    ::kill(pid_t(pid), SIGTERM);
    // Gone once its socket no longer answers as it (a zombie still answers kill).
    if (!waitUntil([&] { return soundServerPid() != pid; }, 20)) return false;
    // Kept for the life of the test program and ended with it.
    static std::vector<std::unique_ptr<QProcess>> servers;
    auto server = std::make_unique<QProcess>();
    server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QStringList args;
    for (qsizetype i = 1; i < parts.size(); ++i) args << QString::fromLocal8Bit(parts[i]);
    server->start(QString::fromLocal8Bit(parts[0]), args);
    if (!server->waitForStarted(10000)) return false;
    servers.push_back(std::move(server));
    const QString fifo = qEnvironmentVariable("MURMELO_MIC_FIFO");
    const auto ready = [&] {
        QProcess info;
        info.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        return info.waitForFinished(5000) && info.exitCode() == 0 && (fifo.isEmpty() || QFileInfo(fifo).exists());
    };
    if (!waitUntil(ready, 20)) return false;
    QProcess source;
    source.start(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("mic")});
    return source.waitForFinished(5000) && source.exitCode() == 0;
}

}  // namespace murmelo::test

#pragma once
#include <QJsonObject>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace murmelo::test {

// Spins the Qt event loop until the condition holds or the time runs out; true when it
// held. The one way the real-desktop tests wait.
bool waitUntil(const std::function<bool()>& condition, double seconds = 5.0);

// Collects the Qt warnings logged, from any thread, while it lives (the backends report
// failures of the desktop's servers that way).
class LoggedWarnings {
public:
    LoggedWarnings();
    ~LoggedWarnings();
    LoggedWarnings(const LoggedWarnings&) = delete;
    LoggedWarnings& operator=(const LoggedWarnings&) = delete;
    QStringList lines() const;
    bool contains(const QString& part) const { return !lines().filter(part).isEmpty(); }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);
    static inline std::mutex mutex_;
    static inline QStringList lines_;
    QtMessageHandler previous_ = nullptr;
};

// The environment for the real program started in a home of its own: every XDG folder and
// the temporary folder inside that home (made here), on the test desktop's X server. The
// home's settings mark the introduction as done unless they name its markers. In a sanitizer
// build the program (and what it starts) writes its findings into a folder of this test
// process instead of to standard error, which no test reads.
QProcessEnvironment programEnvironment(const QString& home);
// The sanitizer findings that programs started with programEnvironment reported so far, by
// report file, with their text (the tests' main fails the test during which one appeared).
QMap<QString, QString> programFindings();
// Where that program keeps its recordings: below the user's transient folder (in the test
// desktop's runtime folder, else the private folder of the home's temporary folder), in the
// folder of the copy that made them.
QString recordingsRoot(const QString& home);
// Where that program, run from the build tree, keeps its meetings: "murmelo-meetings" in the
// home's temporary folder.
QString meetingsRoot(const QString& home);

// Puts the default recognition model's file (a stand-in: recognition goes to a stand-in
// server) into the home. Without a model the program opens its settings for a download at
// start-up, and that window takes the keyboard focus from the target.
void putRecognitionModel(const QString& home);

// The real program, started as the user starts it, in a home of its own (programEnvironment)
// with the user settings given; ended when this goes away.
class DesktopProgram {
public:
    DesktopProgram() = default;
    ~DesktopProgram();
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    // Stores the settings, starts the program and waits until its event tap is up and the
    // layout switcher's word tables and spell checkers are loaded; false on time-out. The
    // home holds a recognition model unless told otherwise.
    enum class Model { onDisk, none };
    bool start(const QByteArray& defaultsJson = "{}", Model model = Model::onDisk, const QStringList& arguments = {});
    // Starts it once more in the same home, with these arguments, once the last run ended.
    bool startAgain(const QStringList& arguments = {});
    // Ends it as the session does (SIGTERM) and waits; false when it had to be killed.
    bool end();
    QString home() const { return home_.path(); }
    QString logPath() const { return home_.filePath(QStringLiteral("state/Murmelo/murmelo.log")); }
    QString log() const;
    bool running() const { return process_.state() != QProcess::NotRunning; }
    qint64 pid() const { return process_.processId(); }
    // Asks the program to end as the session does at log-out (SIGTERM).
    void terminate() { process_.terminate(); }
    // Another build of the program to start (a bench's "before"); the default is the one
    // beside the test.
    void setProgram(const QString& path) { program_ = path; }
    // Keeps the home (its log among it) after the test, for a look at a failure.
    void keepHome() { home_.setAutoRemove(false); }

private:
    bool launch(const QStringList& arguments);

    QTemporaryDir home_;
    QProcess process_;
    QString program_;
};

// The target window that scripts/desktop-session started for the real-desktop tests.
class DesktopTarget {
public:
    // True inside the test desktop (the target is running and Qt talks to its X server).
    static bool available();

    qint64 pid() const;
    // The target's own account of itself: line, text, focus, active, done, winId.
    QJsonObject state() const;
    QString line() const { return state().value(QStringLiteral("line")).toString(); }
    QString text() const { return state().value(QStringLiteral("text")).toString(); }
    unsigned long windowId() const;
    // Sends one command ("focus line", "focus text", "clear", "copy TEXT") and waits until
    // the target has carried it out; false on time-out.
    bool command(const QString& cmd);
};

// Writes the samples (16-bit mono) into the test desktop's FIFO microphone, as a speaker
// would talk; returns once all are written or the microphone is gone.
void speakIntoMicrophone(const std::vector<qint16>& samples);

// Speech from espeak-ng in the given voice at the dictation format (16 kHz mono, through
// sox); empty when either is missing.
std::vector<qint16> spokenSpeech(const QString& voice, const QString& text);

// The FIFO microphone fed as a device delivers while this lives: in real time, 20 ms on the
// clock each, the speech first and silence after it. What a stalled server does not read
// waits in the pipe (64 KiB, two seconds), as in a device's buffer, and comes after; a device
// that overruns keeps only a page of it (0.13 s) and drops the rest, as most do.
class LiveMicrophone {
public:
    enum class Buffer { holds, overruns };
    explicit LiveMicrophone(std::vector<qint16> speech, Buffer buffer = Buffer::holds);
    ~LiveMicrophone();
    LiveMicrophone(const LiveMicrophone&) = delete;
    LiveMicrophone& operator=(const LiveMicrophone&) = delete;

private:
    std::atomic<bool> on_{true};
    std::thread thread_;
};

// The test desktop's sound server process, as its socket's peer tells it; 0 when none answers.
qint64 soundServerPid();
// Ends the test desktop's sound server and starts it again as it was started (its modules,
// the FIFO microphone, the default source); the new one ends with the test program. False
// when it did not come back.
bool restartSoundServer();

}  // namespace murmelo::test

#pragma once
#include "dictation/ModelCatalog.h"
#include "dictation/WhisperRequest.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QProcess;

namespace murmelo {

// Where the recognition server program is: MURMELO_WHISPER_SERVER when set, else (only for a
// copy running from its build) the developer tree's release/whisper-server when it is
// executable, else "whisper-server" in the install's private folder (lib/murmelo), else beside
// this program (the build tree, an older install), else on PATH. When none exists, the path beside this program (so
// that the log names where it was expected).
QString whisperServerBinaryPath();
inline constexpr const char* VAD_MODEL_FILE = "ggml-silero-v6.2.0.bin";
std::optional<QString> whisperVADModelPath();
// The user setting "silenceGateVAD"; anything but a stored Boolean means on.
bool vadGateEnabled();
const QStringList& VAD_ARGS();
QString SERVER_LOG();
// The voice-activity part of the server's command line; logs when the gate is off or its
// model is missing. tag starts those lines.
QStringList vadServerArguments(const QString& tag, const std::optional<QString>& vadModel = whisperVADModelPath());
QString deathHint(int code);
// Asks GET / on the port until any HTTP answer comes (true) or the time is up (false);
// each probe waits at most 2.5 s, with 0.3 s between probes. Blocks; never on the main thread.
// stillWanted, when given, ends the wait early (false) once it turns false.
bool waitServerReady(quint16 port, double timeout, const std::function<bool()>& stillWanted = {});

// Owns the local recognition server: finds the program and the models, starts it with its
// output in a sidecar log, warms it up, restarts it when it dies (at most five deaths a
// minute), starts it on demand, answers whether recognition is ready, and stops it. For the
// transducer model it stops the server and hands the model folder to the in-process engine.
// Everything but waitReady runs on the main thread.
class ServerManager : public QObject {
public:
    struct Config {
        QString binary = whisperServerBinaryPath();
        QString modelsDir;  // empty: ~/.whisper-models
        // The port asked for; when another's program holds it, the server starts on a free one.
        quint16 port = SERVER_PORT;
        // Runs a bounded job off the main thread (empty: the global thread pool).
        std::function<void(std::function<void()>)> background;
        // Finds the voice-activity model (empty: whisperVADModelPath).
        std::function<std::optional<QString>()> vadModel;
    };

    // The installed manager (tests), else the process's own.
    static ServerManager& shared();
    explicit ServerManager(Config config);
    ServerManager() : ServerManager(Config{}) {}
    ~ServerManager() override;

    void start(const ModelChoice& model);
    void stop();
    void reviveIfNeeded();
    // Blocks until the server answers the readiness probe or the time is up. Never on the
    // main thread.
    bool waitReady(double timeout) const;
    // Answers on the main thread.
    void recognitionReady(std::function<void(bool)> callback);
    // Whether recognitionReady's answer now stands until a state observer is told of a change:
    // no server of ours runs for a Whisper model, so the answer is no and nothing else makes it yes.
    bool readinessStands() const;
    // Called on the main thread, a turn of the queue later, after a server of ours starts, stops
    // or dies and after every start (another model, the other engine).
    int addStateObserver(std::function<void()> observer);
    void removeStateObserver(int id);

    bool isDownloaded(const ModelChoice& model) const;
    bool isUsable(const ModelChoice& model) const;
    QString modelURL(const ModelChoice& model) const;
    std::optional<QString> sherpaModelDir(const ModelChoice& model) const;

    const QString& binary() const { return config_.binary; }
    const QString& modelsDir() const { return config_.modelsDir; }
    // The running server's process id, or -1.
    qint32 pid() const;
    bool isRunning() const;
    // The port the server was started on (the one asked for until a server starts). Any thread.
    quint16 port() const { return live_->port.load(); }
    // Where speech may go to this manager's server: its address once the socket listening on
    // its port is proven to be held by the server this manager started and nothing else.
    // None, with the reason, while there is no such server or anyone else listens there.
    // Any thread; reads /proc.
    std::optional<QUrl> trustedEndpoint(QString* why = nullptr) const;
    const std::optional<ModelChoice>& lastModel() const { return lastModel_; }
    // The server died more often than it is restarted and is not running: only a dictation's
    // start on demand brings it back.
    bool gaveUp() const;
    // Deaths counted in the last minute.
    int recentDeaths() const { return int(deaths_.size()); }
    // The command line; port: where it is to listen (none: the port asked for).
    QStringList arguments(const ModelChoice& model, std::optional<quint16> port = std::nullopt);

private:
    // The running server as threads off the main one see it.
    struct Live {
        std::atomic<qint32> pid{-1};
        std::atomic<quint16> port{0};
    };

    static std::optional<QUrl> trusted(const Live& live, QString* why = nullptr);
    void launch(const ModelChoice& model, quint16 port);
    void onDeath(quint64 launch, int code);
    void warmUpAfterStart(qint32 pid);
    void runInBackground(std::function<void()> job) const;
    void tellStateChanged();

    Config config_;
    QProcess* proc_ = nullptr;
    quint64 launch_ = 0;  // which start proc_ came from; a death of an older one is ignored
    // The launch whose server runs (0: none), read by warm-ups off the main thread.
    std::shared_ptr<std::atomic<quint64>> current_ = std::make_shared<std::atomic<quint64>>(0);
    std::optional<ModelChoice> lastModel_;
    QList<double> deaths_;
    std::shared_ptr<Live> live_ = std::make_shared<Live>();
    std::vector<std::pair<int, std::function<void()>>> stateObservers_;
    int nextStateObserver_ = 0;
};

// The recognition server the user named (MURMELO_SERVER); none when unset.
std::optional<QUrl> namedRecognitionServer();
// Whether speech may be sent to url: the server the user named, or the local server that
// ServerManager::shared() started, proven by its socket; the reason when not. Any thread.
bool mayReceiveSpeech(const QUrl& url, QString* why = nullptr);
// Logs the refusal and gives what a refused exchange reads as to its caller: no answer, as
// from a server that is not there, so that the caller's revival of the local server and its
// one retry follow.
HttpResult refusedExchange(const QString& why);

}  // namespace murmelo

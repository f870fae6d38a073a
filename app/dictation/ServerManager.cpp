#include "dictation/ServerManager.h"

#include "base/Bundle.h"
#include "base/Defaults.h"
#include "base/DevPaths.h"
#include "base/Log.h"
#include "base/TransientFiles.h"
#include "diagnostics/Death.h"
#include "diagnostics/Orphans.h"
#include "dictation/SherpaEngine.h"
#include "dictation/Wav.h"
#include "platform/MainQueue.h"
#include "platform/Processes.h"
#include "platform/Service.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>
#include <atomic>
#include <future>
#include <vector>

namespace murmelo {

QString whisperServerBinaryPath() {
    const QByteArray fromEnv = qgetenv("MURMELO_WHISPER_SERVER");
    if (!fromEnv.isEmpty()) return QString::fromLocal8Bit(fromEnv);
    const auto dev = murmeloDevPath(QStringLiteral("release/whisper-server"));
    if (dev && QFileInfo(*dev).isExecutable()) return *dev;
    // An install keeps it in its private folder; the build tree and older installs beside the
    // program.
    const QString own = Bundle::privateLibraryPath(QStringLiteral("whisper-server"));
    if (QFileInfo(own).isFile() && QFileInfo(own).isExecutable()) return own;
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/whisper-server");
    if (QFileInfo(beside).isExecutable()) return beside;
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("whisper-server"));
    return onPath.isEmpty() ? beside : onPath;
}

std::optional<QString> whisperVADModelPath() {
    const QString file = QString::fromLatin1(VAD_MODEL_FILE);
    const auto dev = murmeloDevPath(QStringLiteral("release/") + file);
    if (dev && QFileInfo::exists(*dev)) return *dev;
    const QString bundled = Bundle::resourcePath(file);
    if (!bundled.isEmpty() && QFileInfo::exists(bundled)) return bundled;
    return std::nullopt;
}

bool vadGateEnabled() { return Defaults::shared().realBool(QStringLiteral("silenceGateVAD")).value_or(true); }

const QStringList& VAD_ARGS() {
    static const QStringList args{QStringLiteral("--vad-threshold"),
                                  QStringLiteral("0.15"),
                                  QStringLiteral("--vad-speech-pad-ms"),
                                  QStringLiteral("1000"),
                                  QStringLiteral("--vad-min-speech-duration-ms"),
                                  QStringLiteral("250"),
                                  QStringLiteral("--vad-min-silence-duration-ms"),
                                  QStringLiteral("400")};
    return args;
}

QString SERVER_LOG() { return Log::sidecarPath(QStringLiteral("whisper-server.log")); }

QStringList vadServerArguments(const QString& tag, const std::optional<QString>& vadModel) {
    if (!vadGateEnabled()) {
        logLine(tag + QStringLiteral(": гейт тишины ВЫКЛ (ключ silenceGateVAD) — на записи без речи ") +
                QStringLiteral("возможны выдуманные фразы, разбор в WORK.md"));
        return {};
    }
    const auto& model = vadModel;
    if (!model) {
        logLine(tag + QStringLiteral(": НЕТ VAD-модели ") + QString::fromLatin1(VAD_MODEL_FILE) +
                QStringLiteral(" — поднимаю без гейта тишины, ") +
                QStringLiteral("на записи без речи возможны выдуманные фразы"));
        return {};
    }
    return QStringList{QStringLiteral("--vad"), QStringLiteral("--vad-model"), *model} + VAD_ARGS();
}

QString deathHint(int code) {
    if (code == 9)
        return QStringLiteral(", SIGKILL — сервер убили извне (обычно второй экземпляр приложения или чужой стенд "
                              "освобождал порт 8910)");
    if (code == 11)
        return QStringLiteral(", SIGSEGV — почти наверняка запрос без речи к непрогретому серверу; ") +
               QStringLiteral("кто прислал, видно в ") + SERVER_LOG() +
               QStringLiteral(" по имени файла в строке processing");
    return QString();
}

namespace {

constexpr double DEATH_WINDOW = 60.0;
constexpr int RESTARTS_PER_WINDOW = 5;

// Servers told to end and not yet reaped. One stopped as the program quits may outlive it:
// its process object stays known here (a list never destroyed) rather than lost when the
// program ends first.
std::vector<QProcess*>& ending() {
    static auto* const processes = new std::vector<QProcess*>;
    return *processes;
}

// Half a second of near-silence from a fixed generator: the same bytes every start.
QByteArray warmupAudio() {
    QByteArray samples(16000, Qt::Uninitialized);
    quint32 state = 20260819u;
    for (int i = 0; i < 8000; ++i) {
        state = state * 1664525u + 1013904223u;
        const qint16 sample = qint16(int((state >> 16) % 101) - 50);
        qToLittleEndian<qint16>(sample, samples.data() + 2 * i);
    }
    return wavHeader(16000, 16000, 1, 16) + samples;
}

QUrl probeURL(quint16 port) { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)); }

}  // namespace

ServerManager& ServerManager::shared() {
    // A test's manager, when one is installed.
    if (ServerManager* installed = installedService<ServerManager>()) return *installed;
    // Kept for the life of the process, as the server it owns may be.
    static ServerManager* manager = new ServerManager();
    return *manager;
}

ServerManager::ServerManager(Config config) : config_(std::move(config)) {
    if (config_.modelsDir.isEmpty()) config_.modelsDir = QDir::homePath() + QStringLiteral("/.whisper-models");
    live_->port = config_.port;
    // The orphan sweep and the port freeing recognise the server by its program.
    Orphans::setRecognitionPrograms({config_.binary});
}

ServerManager::~ServerManager() { stop(); }

qint32 ServerManager::pid() const {
    // The id recorded at launch: a process that has just ended reports 0, which must never
    // pass for a process id.
    const int pid = proc_ ? proc_->property("murmeloPid").toInt() : 0;
    return pid > 0 ? qint32(pid) : -1;
}

bool ServerManager::isRunning() const { return proc_ && proc_->state() == QProcess::Running; }

void ServerManager::runInBackground(std::function<void()> job) const {
    if (config_.background) {
        config_.background(std::move(job));
        return;
    }
    QThreadPool::globalInstance()->start(std::move(job));
}

QString ServerManager::modelURL(const ModelChoice& model) const {
    return QDir(config_.modelsDir).filePath(model.filename);
}

std::optional<QString> ServerManager::sherpaModelDir(const ModelChoice& model) const {
    const auto dev = murmeloDevPath(QStringLiteral("release/sherpa/") + model.filename);
    if (dev && SherpaEngine::modelComplete(*dev)) return *dev;
    const QString own = QDir(config_.modelsDir).filePath(model.filename);
    if (SherpaEngine::modelComplete(own)) return own;
    return std::nullopt;
}

bool ServerManager::isDownloaded(const ModelChoice& model) const {
    if (model.engine == ASREngine::sherpa) return sherpaModelDir(model).has_value();
    return QFileInfo::exists(modelURL(model));
}

bool ServerManager::isUsable(const ModelChoice& model) const {
    if (!isDownloaded(model)) return false;
    return model.engine == ASREngine::whisper || SherpaEngine::shared().isAvailable();
}

QStringList ServerManager::arguments(const ModelChoice& model, std::optional<quint16> port) {
    return QStringList{QStringLiteral("-m"), modelURL(model), QStringLiteral("-l"), QStringLiteral("auto"),
                       QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                       QString::number(port.value_or(config_.port)), QStringLiteral("-t"), QStringLiteral("4")} +
           vadServerArguments(QStringLiteral("whisper-server"),
                              config_.vadModel ? config_.vadModel() : whisperVADModelPath());
}

void ServerManager::start(const ModelChoice& model) {
    tellStateChanged();
    if (model.engine == ASREngine::sherpa) {
        stop();
        Orphans::freePort(config_.port);
        lastModel_.reset();
        const auto dir = sherpaModelDir(model);
        if (!dir) {
            logLine(QStringLiteral("Parakeet model is not installed"));
            return;
        }
        logLine(QStringLiteral("Parakeet selected; Whisper sidecar is not started for dictation"));
        SherpaEngine::shared().warmUp(*dir);
        return;
    }
    SherpaEngine::shared().unload();
    stop();
    // A port another's program holds is left to it: the server starts on a free one, and
    // speech follows it there, never to whoever listens on the port asked for.
    quint16 port = config_.port;
    if (!Orphans::freePort(port)) {
        port = Orphans::unusedPort();
        logLine(QStringLiteral("whisper-server: порт ") + QString::number(config_.port) +
                QStringLiteral(" держит не наш процесс — свой сервер поднимаю на порту ") + QString::number(port));
    }
    QDir().mkpath(config_.modelsDir);
    if (!QFileInfo::exists(config_.binary)) {
        logLine(QStringLiteral("нет бинаря whisper-server: ") + config_.binary);
        return;
    }
    if (!isDownloaded(model)) {
        logLine(QStringLiteral("модель не загружена: ") + model.filename);
        return;
    }
    launch(model, port);
}

void ServerManager::launch(const ModelChoice& model, quint16 port) {
    auto* process = new QProcess;
    process->setProgram(config_.binary);
    const QStringList args = arguments(model, port);
    process->setArguments(args);
    // ggml also loads its computing code from the working folder: the server's own folder is
    // the one place it may come from.
    process->setWorkingDirectory(QFileInfo(QFileInfo(config_.binary).canonicalFilePath()).absolutePath());

    const QString log = SERVER_LOG();
    Log::prepareSidecar(log);
    // What the server is started with decides the gate: the setting asks for it, and only a
    // voice-activity model makes it.
    const bool gated = args.contains(QStringLiteral("--vad"));
    const QString gate = gated             ? QStringLiteral(" гейт тишины ВКЛ")
                         : vadGateEnabled() ? QStringLiteral(" гейт тишины ВЫКЛ (нет VAD-модели)")
                                            : QStringLiteral(" гейт тишины ВЫКЛ");
    Log::markSidecar(log, QStringLiteral("whisper-server старт ") + model.filename + QStringLiteral(" порт ") +
                              QString::number(port) + gate);
    // A log that cannot be opened leaves the output where it was rather than failing the start.
    if (!Log::sendOutputToSidecar(*process, log)) process->setProcessChannelMode(QProcess::ForwardedChannels);

    const quint64 launch = ++launch_;
    QPointer<ServerManager> self(this);
    QObject::connect(process, &QProcess::finished, this, [self, process, launch](int code, QProcess::ExitStatus) {
        const qint32 pid = process->property("murmeloPid").toInt();
        forgetChildForDeath(DeathChild::whisperServer, pid);
        TransientFiles::forgetChild(pid);
        MainQueue::shared().post([self, launch, code] {
            if (self) self->onDeath(launch, code);
        });
    });
    proc_ = process;
    lastModel_ = model;
    current_->store(launch);
    live_->pid = -1;
    live_->port = port;

    process->start();
    if (!process->waitForStarted(10000)) {
        const QString error = process->errorString();
        proc_ = nullptr;
        current_->store(0);
        process->disconnect(this);
        process->deleteLater();
        logLine(QStringLiteral("ошибка запуска whisper-server: ") + error);
        return;
    }
    const qint32 pid = qint32(process->processId());
    process->setProperty("murmeloPid", pid);
    rememberChildForDeath(DeathChild::whisperServer, pid);
    TransientFiles::recordChild(pid, config_.binary, port);
    live_->pid = pid;
    logLine(QStringLiteral("whisper-server старт: ") + model.filename + QStringLiteral(" (pid ") + QString::number(pid) +
            QStringLiteral(")"));
    if (const auto named = namedRecognitionServer())
        logLine(QStringLiteral("сервер распознавания: речь идёт серверу, названному в MURMELO_SERVER: ") + named->toString());
    else
        logLine(QStringLiteral("сервер распознавания: речь идёт только своему whisper-server (pid ") + QString::number(pid) +
                QStringLiteral(", 127.0.0.1:") + QString::number(port) + QStringLiteral(")"));
    warmUpAfterStart(pid);
}

void ServerManager::stop() {
    if (!proc_) return;
    tellStateChanged();
    QProcess* process = proc_;
    proc_ = nullptr;
    current_->store(0);
    live_->pid = -1;
    // Taken off the death handling first, so that a stop is never counted as a death.
    process->disconnect(this);
    // The slot is cleared now rather than when the process is reaped, so that the death
    // handlers never signal a server this manager has let go of.
    forgetChildForDeath(DeathChild::whisperServer, process->property("murmeloPid").toInt());
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Freed once reaped; the stop does not wait for the end.
    ending().push_back(process);
    QObject::connect(process, &QProcess::finished, process, [process] {
        std::erase(ending(), process);
        process->deleteLater();
    });
    process->terminate();
}

bool ServerManager::gaveUp() const { return !isRunning() && deaths_.size() > RESTARTS_PER_WINDOW; }

void ServerManager::onDeath(quint64 launch, int code) {
    if (!proc_ || launch != launch_) return;
    tellStateChanged();
    proc_->deleteLater();
    proc_ = nullptr;
    current_->store(0);
    live_->pid = -1;
    const double now = Clock::shared().uptime();
    QList<double> kept;
    for (double t : deaths_)
        if (now - t < DEATH_WINDOW) kept << t;
    kept << now;
    deaths_ = kept;
    const QString head = QStringLiteral("⚰ whisper-server умер (код ") + QString::number(code) + QStringLiteral(")") +
                         deathHint(code);
    if (deaths_.size() <= RESTARTS_PER_WINDOW) {
        if (!lastModel_) return;
        logLine(head + QStringLiteral(" — поднимаю заново ") + QStringLiteral("(") + QString::number(deaths_.size()) +
                QStringLiteral("-я смерть за минуту)"));
        start(*lastModel_);
        return;
    }
    logLine(head + QStringLiteral(" — шестая смерть за минуту, ФОНОВЫЙ ") +
            QStringLiteral("перезапуск остановлен: сервер не держится, причина — в ") + SERVER_LOG() +
            QStringLiteral(". ") + QStringLiteral("Следующая надиктовка поднимет его по требованию"));
}

void ServerManager::warmUpAfterStart(qint32 pid) {
    QPointer<ServerManager> self(this);
    const quint16 port = live_->port;
    const QUrl endpoint(QStringLiteral("http://127.0.0.1:%1/inference").arg(port));
    // Off the main thread; the manager is looked at only through a hop to the main thread.
    const std::shared_ptr<std::atomic<quint64>> current = current_;
    const quint64 launch = launch_;
    runInBackground([self, pid, port, endpoint, current, launch] {
        // A server replaced or stopped meanwhile is not this warm-up's to warm: it ends
        // without a word, also while still waiting for the port.
        const auto wanted = [current, launch] { return current->load() == launch; };
        if (!waitServerReady(port, 30, wanted)) {
            if (wanted()) logLine(QStringLiteral("whisper-server: прогрев отменён — сервер не открыл порт"));
            return;
        }
        auto answer = std::make_shared<std::promise<qint32>>();
        std::future<qint32> running = answer->get_future();
        MainQueue::shared().post([self, answer] { answer->set_value(self ? self->pid() : -1); });
        if (running.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return;
        qint32 runningPid = -1;
        try {
            runningPid = running.get();
        } catch (const std::future_error&) {
            return;  // the main queue went away unanswered
        }
        if (runningPid != pid) return;
        // Whatever answered must be the server started here, and it alone on the port.
        if (!Processes::shared().listensAlone(pid, port)) {
            logLine(QStringLiteral("⚠ whisper-server: на порту ") + QString::number(port) +
                    QStringLiteral(" слушает не только свой сервер (pid ") + QString::number(pid) +
                    QStringLiteral(") — прогрев не шлю, речь туда не пойдёт"));
            return;
        }

        const QString b = WhisperRequest::boundary(QStringLiteral("Boundary-warmup-"));
        const QByteArray body = WhisperRequest::multipartBody(b, QStringLiteral("warmup.wav"), warmupAudio(),
                                                              WhisperRequest::warmupFields());
        QElapsedTimer elapsed;
        elapsed.start();
        const HttpResult reply = loopbackHttp("POST", endpoint, WhisperRequest::contentType(b), body,
                                              WhisperRequest::WARMUP_TIMEOUT, WhisperRequest::WARMUP_TIMEOUT);
        const QString ms = QString::number(elapsed.elapsed());
        if (!reply.responded) {
            logLine(QStringLiteral("whisper-server: прогрев не прошёл за ") + ms + QStringLiteral(" мс — ") + reply.error +
                    QStringLiteral(". ") + QStringLiteral("Первая запись без речи может уронить сайдкар (он поднимется сам)"));
            return;
        }
        logLine(QStringLiteral("whisper-server: прогрет за ") + ms +
                QStringLiteral(" мс — запись без речи больше не валит сайдкар"));
    });
}

bool waitServerReady(quint16 port, double timeout, const std::function<bool()>& stillWanted) {
    QDeadlineTimer deadline(qint64(timeout * 1000));
    while (!deadline.hasExpired() && timeout > 0 && (!stillWanted || stillWanted())) {
        if (loopbackHttp("GET", probeURL(port), {}, {}, 2.0, 2.5).responded) return true;
        if (deadline.remainingTime() <= 300) return false;
        QThread::msleep(300);
    }
    return false;
}

bool ServerManager::waitReady(double timeout) const {
    return waitServerReady(live_->port, timeout) && trustedEndpoint().has_value();
}

std::optional<QUrl> ServerManager::trustedEndpoint(QString* why) const { return trusted(*live_, why); }

std::optional<QUrl> ServerManager::trusted(const Live& live, QString* why) {
    const qint32 pid = live.pid;
    const quint16 port = live.port;
    if (pid <= 0) {
        if (why) *why = QStringLiteral("свой whisper-server не запущен");
        return std::nullopt;
    }
    if (!Processes::shared().listensAlone(pid, port)) {
        if (why)
            *why = QStringLiteral("порт ") + QString::number(port) + QStringLiteral(" слушает не свой whisper-server (pid ") +
                   QString::number(pid) + QStringLiteral(") или никто");
        return std::nullopt;
    }
    return QUrl(QStringLiteral("http://127.0.0.1:%1/inference").arg(port));
}

std::optional<QUrl> namedRecognitionServer() {
    const QByteArray fromEnv = qgetenv("MURMELO_SERVER");
    if (fromEnv.isEmpty()) return std::nullopt;
    return QUrl(QString::fromUtf8(fromEnv));
}

bool mayReceiveSpeech(const QUrl& url, QString* why) {
    QString reason;
    if (const auto named = namedRecognitionServer()) {
        if (url == *named) return true;
        reason = QStringLiteral("адрес ") + url.toString() + QStringLiteral(" — не сервер из MURMELO_SERVER");
    } else if (const auto own = ServerManager::shared().trustedEndpoint(&reason)) {
        if (url == *own) return true;
        reason = QStringLiteral("адрес ") + url.toString() + QStringLiteral(" — не свой whisper-server (он на ") +
                 own->toString() + QStringLiteral(")");
    }
    if (why) *why = reason;
    return false;
}

HttpResult refusedExchange(const QString& why) {
    logLine(QStringLiteral("⚠ речь не отправлена: ") + why);
    HttpResult r;
    r.error = why;
    r.networkError = QNetworkReply::ConnectionRefusedError;
    return r;
}

void ServerManager::recognitionReady(std::function<void(bool)> callback) {
    const auto model = currentModel();
    if (model && model->engine == ASREngine::sherpa) {
        const bool loaded = SherpaEngine::shared().isLoaded();
        MainQueue::shared().post([callback = std::move(callback), loaded] { callback(loaded); });
        return;
    }
    // No server of ours runs: nothing of ours can answer, and the open quick panel asks every
    // few seconds, each time a connection made and refused on another thread.
    if (live_->pid <= 0) {
        MainQueue::shared().post([callback = std::move(callback)] { callback(false); });
        return;
    }
    const quint16 port = live_->port;
    runInBackground([live = live_, callback = std::move(callback), port] {
        const bool ready = loopbackHttp("GET", probeURL(port), {}, {}, 2.0, 2.5).responded && trusted(*live).has_value();
        MainQueue::shared().post([callback, ready] { callback(ready); });
    });
}

bool ServerManager::readinessStands() const {
    const auto model = currentModel();
    return !(model && model->engine == ASREngine::sherpa) && live_->pid <= 0;
}

int ServerManager::addStateObserver(std::function<void()> observer) {
    stateObservers_.emplace_back(++nextStateObserver_, std::move(observer));
    return nextStateObserver_;
}

void ServerManager::removeStateObserver(int id) {
    std::erase_if(stateObservers_, [id](const auto& entry) { return entry.first == id; });
}

void ServerManager::tellStateChanged() {
    if (stateObservers_.empty()) return;
    // After the change is whole (a death's restart included), never from inside it.
    QPointer<ServerManager> self(this);
    MainQueue::shared().post([self] {
        if (!self) return;
        const auto observers = self->stateObservers_;
        for (const auto& [id, observer] : observers) observer();
    });
}

void ServerManager::reviveIfNeeded() {
    if (isRunning()) return;
    std::optional<ModelChoice> model = lastModel_;
    if (!model)
        for (const ModelChoice& m : WHISPER_MODELS())
            if (isDownloaded(m)) {
                model = m;
                break;
            }
    if (!model) {
        logLine(QStringLiteral("whisper-server поднять нечем: ни одной загруженной модели"));
        return;
    }
    logLine(QStringLiteral("whisper-server не запущен — поднимаю по требованию"));
    start(*model);
}

}  // namespace murmelo

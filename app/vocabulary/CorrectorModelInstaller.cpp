#include "vocabulary/CorrectorModelInstaller.h"

#include "base/ChildProcess.h"
#include "base/Localization.h"
#include "base/Log.h"
#include "dictation/Downloader.h"
#include "dictation/ModelCatalog.h"
#include "platform/MainQueue.h"
#include "vocabulary/CorrectorManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QThreadPool>
#include <QUrl>
#include <filesystem>
#include <sys/wait.h>

#ifndef MURMELO_CORRECTOR_MODEL_HOST
#define MURMELO_CORRECTOR_MODEL_HOST ""
#endif

namespace murmelo {

namespace {

namespace fs = std::filesystem;

fs::path pathOf(const QString& p) { return fs::path(QFile::encodeName(p).constData()); }
QString describe(const std::error_code& ec) { return QString::fromLocal8Bit(ec.message().c_str()); }

void removeAll(const QString& p) {
    std::error_code ignored;
    fs::remove_all(pathOf(p), ignored);
}

}  // namespace

const CorrectorModelArtifact& CORRECTOR_MODEL() {
    static const CorrectorModelArtifact artifact = [] {
        CorrectorModelArtifact a;
        a.filename = QStringLiteral("vudi_ct2_int8.tar.gz");
        a.dirname = QStringLiteral("vudi_ct2_int8");
        const QString host = QString::fromLatin1(MURMELO_CORRECTOR_MODEL_HOST);
        if (!host.isEmpty()) a.url = QStringLiteral("https://") + host + QStringLiteral("/load/") + a.filename;
        a.sha256 = QStringLiteral("572140532e099d0e8c9f308aa277c4680907297f4f9c8f27bb7c54b7effc129c");
        a.bytes = 89702449;
        return a;
    }();
    return artifact;
}

std::optional<QString> unpackCorrectorModel(const QString& archive, const QString& modelsDir,
                                            const CorrectorModelArtifact& artifact, const QString& archiveTool,
                                            std::optional<double> unpackSeconds) {
    const QDir models(modelsDir);
    const QString scratch = models.filePath(QStringLiteral(".") + artifact.dirname + QStringLiteral(".unpack"));
    const QString target = models.filePath(artifact.dirname);
    const QString previous = models.filePath(QStringLiteral(".") + artifact.dirname + QStringLiteral(".old"));

    // A run interrupted between moving the old model away and putting the new one in place
    // left the only copy under the previous name: it goes back before anything is deleted.
    std::error_code ignored;
    if (!fs::exists(pathOf(target), ignored) && fs::is_directory(pathOf(previous), ignored))
        fs::rename(pathOf(previous), pathOf(target), ignored);
    removeAll(scratch);
    if (fs::exists(pathOf(target), ignored)) removeAll(previous);

    std::error_code ec;
    fs::create_directories(pathOf(scratch), ec);
    if (ec)
        return L(QStringLiteral("corrector.install.scratch"), QStringLiteral("не удалось создать каталог для распаковки: %1$@"),
                 {describe(ec)});
    struct ScratchGuard {
        QString path;
        ~ScratchGuard() { removeAll(path); }
    } guard{scratch};

    ChildProcess::Options options;
    options.program = archiveTool;
    options.arguments = {QStringLiteral("-xzf"), archive, QStringLiteral("-C"), scratch};
    options.withInput = true;
    options.errorLimit = 64 * 1024;
    QString why;
    const std::unique_ptr<ChildProcess> tar = ChildProcess::start(options, &why);
    if (!tar) return L(QStringLiteral("corrector.install.noTool"), QStringLiteral("не удалось запустить распаковку: %1$@"), {why});
    tar->closeInput();
    // The pool thread that runs this is waited for at quit: the tool gets a bound.
    const double bound = unpackSeconds.value_or(modelUnpackBound(QFileInfo(archive).size()));
    if (!tar->runToExit(bound))
        return L(QStringLiteral("corrector.install.timeout"), QStringLiteral("распаковка не закончилась за %1$@ с — остановлена"),
                 {QString::number(bound, 'f', bound < 10 ? 1 : 0)});
    QString errors;
    {
        QStringDecoder decoder(QStringDecoder::Utf8);
        errors = decoder.decode(tar->errors());
        if (decoder.hasError()) errors.clear();
    }
    const int raw = tar->exitStatus().value_or(-1);
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (status != 0)
        return L(QStringLiteral("corrector.install.tarFailed"), QStringLiteral("архив не распаковался (tar %1$@): %2$@"),
                 {QString::number(status), errors.trimmed()});

    const QString unpacked = QDir(scratch).filePath(artifact.dirname);
    for (const QString& file : {QStringLiteral("model.bin"), QStringLiteral("tokenizer.json")})
        if (!QFileInfo::exists(QDir(unpacked).filePath(file)))
            return L(QStringLiteral("corrector.install.notWeights"), QStringLiteral("в архиве нет %1$@ — это не веса корректора"),
                     {file});

    if (fs::exists(pathOf(target), ignored)) {
        fs::rename(pathOf(target), pathOf(previous), ec);
        if (ec)
            return L(QStringLiteral("corrector.install.moveOld"), QStringLiteral("не удалось убрать прежнюю модель: %1$@"),
                     {describe(ec)});
    }
    fs::rename(pathOf(unpacked), pathOf(target), ec);
    if (ec) {
        fs::rename(pathOf(previous), pathOf(target), ignored);
        return L(QStringLiteral("corrector.install.putNew"), QStringLiteral("не удалось поставить новую модель: %1$@"),
                 {describe(ec)});
    }
    removeAll(previous);
    return std::nullopt;
}

CorrectorModelInstaller& CorrectorModelInstaller::shared() {
    static CorrectorModelInstaller* installer = new CorrectorModelInstaller();
    return *installer;
}

CorrectorModelInstaller::CorrectorModelInstaller(Config config) : config_(std::move(config)) {}

CorrectorModelInstaller::~CorrectorModelInstaller() {
    if (downloader_) delete downloader_.data();
}

void CorrectorModelInstaller::install(Progress progress, Done done) {
    if (isRunning_) {
        logLine(QStringLiteral("corrector: загрузка весов уже идёт — второй раз не начинаю"));
        return;
    }
    const CorrectorModelArtifact artifact = config_.artifact.value_or(CORRECTOR_MODEL());
    const QUrl url(artifact.url);
    if (artifact.url.isEmpty() || !url.isValid()) {
        const QString reason = L(QStringLiteral("corrector.install.noAddress"),
                                 QStringLiteral("веса корректора негде взять: адрес артефакта не задан в сборке"));
        logLine(QStringLiteral("corrector: ") + reason);
        // Unlike the recognition models, this one has no public home to fall back on.
        logLine(QStringLiteral("corrector: у модели корректора нет общедоступного адреса — его задают при сборке "
                               "(MURMELO_CORRECTOR_MODEL_HOST)"));
        if (done) done(reason);
        return;
    }
    const QString modelsDir = config_.modelsDir.isEmpty() ? defaultCorrectorModelsDir() : config_.modelsDir;
    QDir().mkpath(modelsDir);
    const QString destination = QDir(modelsDir).filePath(artifact.filename);
    isRunning_ = true;
    logLine(QStringLiteral("corrector: качаю веса (") + humanBytes(artifact.bytes) + QStringLiteral(") в ") + modelsDir);

    auto* downloader = new Downloader(config_.minimumBytes.value_or(MIN_MODEL_BYTES), this);
    downloader_ = downloader;
    if (progress) downloader->onProgress = progress;
    QPointer<CorrectorModelInstaller> self(this);
    downloader->onDone = [self, downloader, destination, modelsDir, artifact, done](bool ok, std::optional<QString> message) {
        if (!self) return;
        self->downloader_.clear();
        downloader->deleteLater();
        if (!ok) {
            logLine(QStringLiteral("corrector: веса не скачались — ") + message.value_or(QStringLiteral("причина неизвестна")));
            self->finished(done, message ? *message
                                         : L(QStringLiteral("corrector.install.failed"), QStringLiteral("загрузка не удалась")));
            return;
        }
        // The archive tool and the folder moves take seconds: off the main thread.
        const QString tool = self->config_.archiveTool;
        auto job = [self, destination, modelsDir, artifact, tool, done] {
            const std::optional<QString> error = unpackCorrectorModel(destination, modelsDir, artifact, tool);
            MainQueue::shared().post([self, destination, modelsDir, error, done] {
                if (!self) return;
                if (error) {
                    logLine(QStringLiteral("corrector: веса скачались, но не распаковались — ") + *error);
                    self->finished(done, error);
                    return;
                }
                QFile::remove(destination);
                logLine(QStringLiteral("corrector: веса на месте (") + correctorModelDir(modelsDir) +
                        QStringLiteral(") — поднимаю сайдкар"));
                if (self->config_.startServer) self->config_.startServer();
                else CorrectorManager::shared().start();
                self->finished(done, std::nullopt);
            });
        };
        if (self->config_.background) self->config_.background(std::move(job));
        else QThreadPool::globalInstance()->start(std::move(job));
    };
    downloader->start(url, destination, artifact.sha256);
}

void CorrectorModelInstaller::finished(const Done& done, std::optional<QString> error) {
    // Cleared before the callback, so that a new installation may start from it.
    isRunning_ = false;
    if (done) done(std::move(error));
}

}  // namespace murmelo

#include "meetings/DiarizeModelsDownload.h"

#include "base/Log.h"
#include "dictation/ModelAddress.h"
#include "meetings/DiarizeModels.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>


namespace murmelo {

const QList<DiarizeModelFile>& DIARIZE_MODEL_FILES() {
    // pyannote segmentation 3.0 as converted for sherpa-onnx by its maintainer, and WeSpeaker's
    // CAM++ speaker embedding trained on VoxCeleb (speakers of many languages, Russian and
    // English among them; 192 values per voice, light enough for a meeting on one core).
    static const QList<DiarizeModelFile> files{
        {QString::fromLatin1(DiarizeModels::SEGMENTATION_FILE),
         whisperHostAddress(QStringLiteral("/csukuangfj/sherpa-onnx-pyannote-segmentation-3-0/resolve/main/model.onnx")),
         QStringLiteral("220ad67ca923bef2fa91f2390c786097bf305bceb5e261d4af67b38e938e1079"), 5992913},
        {QString::fromLatin1(DiarizeModels::EMBEDDING_FILE),
         releaseHostAddress(QStringLiteral("/k2-fsa/sherpa-onnx/releases/download/speaker-recongition-models/"
                                     "wespeaker_en_voxceleb_CAM++.onnx")),
         QStringLiteral("c46fad10b5f81e1aa4a60c162714208577093655076c5450f8c469e522ec54ef"), 29292684},
    };
    return files;
}

bool diarizeModelsPresent() {
    for (const DiarizeModelFile& f : DIARIZE_MODEL_FILES())
        if (!QFileInfo(QDir(DiarizeModels::folder()).filePath(f.name)).isFile()) return false;
    return true;
}

DiarizeModelsDownload::DiarizeModelsDownload(QObject* parent) : QObject(parent) {}

void DiarizeModelsDownload::start() {
    QDir().mkpath(DiarizeModels::folder());
    for (const DiarizeModelFile& f : DIARIZE_MODEL_FILES()) {
        if (QFileInfo(QDir(DiarizeModels::folder()).filePath(f.name)).isFile()) continue;
        pending_ << f;
        totalBytes_ += f.bytes;
    }
    next();
}

void DiarizeModelsDownload::next() {
    if (pending_.isEmpty()) {
        if (onProgress) onProgress(1.0);
        if (onDone) onDone(true, std::nullopt);
        return;
    }
    const DiarizeModelFile file = pending_.takeFirst();
    auto* download = new Downloader(MIN_BYTES, this);
    current_ = download;
    download->onProgress = [this, file](double, qint64 written, qint64 expected) {
        const qint64 size = expected > 0 ? expected : file.bytes;
        const double part = totalBytes_ > 0 ? double(doneBytes_ + std::min(written, size)) / double(totalBytes_) : 0;
        if (onProgress) onProgress(std::clamp(part, 0.0, 1.0));
    };
    download->onDone = [this, download, file](bool ok, std::optional<QString> error) {
        download->deleteLater();
        current_ = nullptr;
        if (!ok) {
            logLine(QStringLiteral("встреча/голоса: модель ") + file.name + QStringLiteral(" не скачалась - ") +
                    error.value_or(QString()).replace(QLatin1Char('\n'), QLatin1Char(' ')));
            if (onDone) onDone(false, error);
            return;
        }
        logLine(QStringLiteral("встреча/голоса: модель ") + file.name + QStringLiteral(" скачана и проверена"));
        doneBytes_ += file.bytes;
        next();
    };
    download->start(QUrl(file.url), QDir(DiarizeModels::folder()).filePath(file.name), file.sha256);
}

}  // namespace murmelo

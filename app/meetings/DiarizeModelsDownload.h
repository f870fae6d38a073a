#pragma once
#include "dictation/Downloader.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace murmelo {

// One file of the voice models, fetched from its public home like the recognition models: the
// digest is checked before the file replaces the one in place, redirects and the model mirror
// (MURMELO_MODEL_MIRROR) apply.
struct DiarizeModelFile {
    QString name;     // the file in DiarizeModels::folder()
    QString url;      // the published address; a build may name another host
    QString sha256;   // lower-case hex
    qint64 bytes = 0; // its published size, for the progress of the whole set
};
const QList<DiarizeModelFile>& DIARIZE_MODEL_FILES();

// Both files are in place.
bool diarizeModelsPresent();

// Fetches the files that are missing, one after another. Progress covers the whole set; onDone
// is called once, on the main queue. Start it on the main thread.
class DiarizeModelsDownload : public QObject {
public:
    // Anything smaller than this is an error page, not a model.
    static constexpr qint64 MIN_BYTES = 1000000;

    explicit DiarizeModelsDownload(QObject* parent = nullptr);

    std::function<void(double fraction)> onProgress;
    // message: none on success, else what to show the user.
    std::function<void(bool ok, std::optional<QString> message)> onDone;
    void start();

private:
    void next();

    QList<DiarizeModelFile> pending_;
    qint64 totalBytes_ = 0;
    qint64 doneBytes_ = 0;
    Downloader* current_ = nullptr;
};

}  // namespace murmelo

#include "layout/LayoutModelFiles.h"

#include "platform/PlainFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace murmelo {
namespace {

// A threshold file is one small object; more than this is no threshold file.
constexpr qint64 THRESHOLD_FILE_BYTES = 4096;

// The "threshold" number of the folder's threshold file: a share, so between 0 and 1. Read
// where it points but never from a pipe, and within its bound.
double readModelThreshold(const QString& dir) {
    QFile f;
    if (!PlainFile::openForReading(f, dir + QStringLiteral("/threshold.json"), true))
        return LayoutModelFiles::DEFAULT_CALIBRATION;
    const QJsonDocument doc = QJsonDocument::fromJson(f.read(THRESHOLD_FILE_BYTES + 1));
    if (!doc.isObject()) return LayoutModelFiles::DEFAULT_CALIBRATION;
    const QJsonValue v = doc.object().value(QStringLiteral("threshold"));
    const double threshold = v.isDouble() ? v.toDouble() : -1;
    return std::isfinite(threshold) && threshold >= 0 && threshold <= 1 ? threshold : LayoutModelFiles::DEFAULT_CALIBRATION;
}

}  // namespace

LayoutModelFiles LayoutModelFiles::read(const QString& dir, const QStringList& codes) {
    LayoutModelFiles files;
    files.calibration = readModelThreshold(dir);
    for (const QString& code : codes) {
        const QString file = dir + QLatin1Char('/') + code + QStringLiteral(".json");
        QString why;
        if (auto m = NgramModel::load(file, &why)) {
            files.models.insert_or_assign(code, std::move(*m));
        } else if (QFileInfo::exists(file)) {
            // A language without a file has no model by design; a file that is there and
            // does not load is a fault worth naming.
            files.faults << QStringLiteral("layout: модель ") + QFileInfo(file).fileName() +
                                QStringLiteral(" не прочитана — ") + why;
        }
    }
    return files;
}

}  // namespace murmelo

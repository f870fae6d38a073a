#pragma once
#include "meetings/MeetingStore.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace murmelo {

// Recognising named far-side voices across meetings: one file of voice embeddings by name
// beside the meeting folders, cosine similarity against it, and the conversion of the old
// free-text names of the far side into per-voice names. Nothing is kept in memory; every
// call reads the file afresh on the caller's thread.
namespace MeetingVoiceID {

inline constexpr double THRESHOLD = 0.7;
inline constexpr double LEAD = 0.1;
inline const QString FILE = QStringLiteral("voiceprints.json");
inline constexpr const char* FOLDER_ENVIRONMENT_KEY = "MURMELO_VOICEPRINTS";

struct Print {
    QString name;
    std::vector<double> embedding;
    QDateTime added;
    QString meeting;
    bool operator==(const Print&) const = default;
};

struct Voice {
    QString id;
    std::vector<double> embedding;
};

// "meetingVoiceID": off unless stored as true.
bool isEnabled();
QString storeURL();
std::vector<Print> load();
// Writes the whole file; false (with the reason logged where it is an error) when it could
// not. A file that exists but cannot be read is kept as a dated ".bad" copy first, and is
// not replaced while that copy cannot be made.
bool save(const std::vector<Print>& prints);
double similarity(const std::vector<double>& a, const std::vector<double>& b);
std::optional<std::pair<QString, double>> match(const std::vector<double>& embedding, const std::vector<Print>& prints,
                                                double threshold);
QMap<QString, std::pair<QString, double>> assign(const std::vector<Voice>& voices, const std::vector<Print>& prints,
                                                 double threshold);
void remember(const QString& name, const std::vector<double>& embedding, const QString& meeting);
void forget(const QString& name);
QMap<QString, QString> parseLegacyNames(const QString& text, const QString& base);
QMap<QString, QString> migrateLegacyNames(const MeetingStore::Folder& folder, const QString& base);

}  // namespace MeetingVoiceID
}  // namespace murmelo

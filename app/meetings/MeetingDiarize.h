#pragma once
#include "meetings/MeetingWindow.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace murmelo {

// Telling the far side's voices apart after a meeting: an external tool splits the
// system-audio channel into speaker segments; the rest are pure functions that drop the
// speakers who barely spoke, join a speaker's neighbouring segments and label the far-side
// words. Whenever fewer than two voices survive, the far side keeps one label.
namespace MeetingDiarize {

inline constexpr double MIN_SPEAKER_SECONDS = 30.0;
inline constexpr double JOIN_GAP = 5.0;
inline constexpr double EDGE_TOLERANCE = 3.0;
inline constexpr const char* THRESHOLD = "0.8";
// The tool is given at least this long, or the audio's length when that is longer.
inline constexpr double MIN_TOOL_WAIT = 120.0;
// The environment variable that names the tool in place of the installed one (tests, demos).
inline constexpr const char* TOOL_ENVIRONMENT_KEY = "MURMELO_DIARIZER";
// The tool's output file is read up to this size: hours of segments with their voice prints
// fit many times over.
inline constexpr qint64 MAX_OUTPUT_BYTES = 64 * 1024 * 1024;

struct Segment {
    double start = 0;
    double end = 0;
    QString speaker;
    std::vector<double> embedding;
    bool operator==(const Segment&) const = default;
};

// "meetingDiarize": a stored Boolean, else on.
bool isEnabled();
// MURMELO_DIARIZER when it names an executable, else our tool (murmelo-diarize) in the
// install's private folder (lib/murmelo), else beside the program, else fluidaudiocli beside
// it, else the developer tree's build of that.
std::optional<QString> binaryPath();
// How long the tool may take over a file of that many seconds of audio.
double toolWait(double audioSeconds);
// Runs the tool over the WAV and blocks until it exits, or until wait seconds (none: by the
// audio's length) have passed, when it is killed. All parsed segments by start, or none.
std::optional<std::vector<Segment>> run(const QString& wav, std::optional<double> wait = std::nullopt);
std::optional<std::vector<Segment>> parse(const QString& path);
std::optional<std::vector<Segment>> parseBytes(const QByteArray& json);
std::vector<Segment> clean(const std::vector<Segment>& segments, double minSeconds);
QMap<QString, QString> names(const std::vector<Segment>& segments, const QString& base);
QMap<QString, std::vector<double>> prints(const std::vector<Segment>& segments, const QString& base);
QMap<QString, double> speakingSeconds(const std::vector<Segment>& segments, const QString& base);
// One label per word (in time order), or none when no split survives the clean-up.
std::optional<QStringList> labels(const std::vector<MeetingWord>& words, const std::vector<Segment>& segments,
                                  const QString& base);

}  // namespace MeetingDiarize
}  // namespace murmelo

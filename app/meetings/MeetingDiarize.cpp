#include "meetings/MeetingDiarize.h"

#include "base/ChildProcess.h"
#include "base/Defaults.h"
#include "base/DevPaths.h"
#include "base/Format.h"
#include "base/Log.h"
#include "base/TransientFiles.h"
#include "meetings/DiarizeModels.h"
#include "meetings/MeetingChannelTranscription.h"
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>
#include <algorithm>
#include <sys/wait.h>

namespace murmelo::MeetingDiarize {
namespace {

const QString kOneLabel = QStringLiteral("дальняя сторона одной меткой");

double length(const Segment& s) { return std::max(s.end - s.start, 0.0); }

void sortByStart(std::vector<Segment>& segments) {
    std::stable_sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) { return a.start < b.start; });
}

int distinctSpeakers(const std::vector<Segment>& segments) {
    QSet<QString> ids;
    for (const Segment& s : segments) ids.insert(s.speaker);
    return int(ids.size());
}

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Removes the output file whatever way run() returns; a file never written is no matter.
struct RemoveOnExit {
    QString path;
    ~RemoveOnExit() { QFile::remove(path); }
};

}  // namespace

bool isEnabled() { return Defaults::shared().realBool(QStringLiteral("meetingDiarize")).value_or(true); }

std::optional<QString> binaryPath() {
    const QString named = qEnvironmentVariable(TOOL_ENVIRONMENT_KEY);
    if (!named.isEmpty() && isExecutableFile(named)) return named;
    const QString ours = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(DiarizeModels::TOOL_NAME);
    if (isExecutableFile(ours)) return ours;
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/fluidaudiocli");
    if (isExecutableFile(beside)) return beside;
    const QString dev = murmeloDevPath(QStringLiteral("release/fluidaudio/.build/release/fluidaudiocli"));
    if (isExecutableFile(dev)) return dev;
    return std::nullopt;
}

double toolWait(double audioSeconds) { return std::max(MIN_TOOL_WAIT, audioSeconds); }

std::optional<std::vector<Segment>> run(const QString& wav, std::optional<double> wait) {
    if (!isEnabled()) return std::nullopt;
    const std::optional<QString> tool = binaryPath();
    if (!tool) {
        logLine(QStringLiteral("встреча/голоса: ") + QLatin1String(DiarizeModels::TOOL_NAME) + QStringLiteral(" не найден - ") +
                kOneLabel);
        return std::nullopt;
    }
    // In this copy's own transient folder: a later start sweeps what a crash left there.
    QString folder = TransientFiles::ownFolder(QStringLiteral("diarize"));
    if (folder.isEmpty()) folder = TransientFiles::own();
    const RemoveOnExit output{Folders::join(folder, QStringLiteral("murmelo-diar-") +
                                                                      QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                                                                      QStringLiteral(".json"))};
    ChildProcess::Options options;
    options.program = *tool;
    options.arguments = {QStringLiteral("process"), wav,        QStringLiteral("--mode"),   QStringLiteral("offline"),
                         QStringLiteral("--threshold"), QString::fromLatin1(THRESHOLD), QStringLiteral("--output"), output.path};
    // Its talk is read and dropped: only the exit status and the output file count.
    options.errorLimit = 0;
    // Real time: the tool works in it, whatever clock the rest of the program is given.
    QElapsedTimer started;
    started.start();
    QString error;
    const std::unique_ptr<ChildProcess> child = ChildProcess::start(options, &error);
    if (!child) {
        logLine(QStringLiteral("встреча/голоса: не запустился - ") + error);
        return std::nullopt;
    }
    // A tool that hangs must not hold the meeting's transcript back for ever.
    const double bound = wait.value_or(toolWait(MeetingTranscriber::duration(wav)));
    if (!child->runToExit(std::max(bound - double(started.elapsed()) / 1000.0, 0.0))) {
        logLine(formatSpec(QStringLiteral("встреча/голоса: не закончил за %.1f с, остановлен - "), {bound}) + kOneLabel);
        return std::nullopt;
    }
    const int status = child->exitStatus().value_or(-1);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? WTERMSIG(status) : status;
    // Our tool says so when the voice models have not been downloaded.
    if (WIFEXITED(status) && code == DiarizeModels::EXIT_NO_MODELS &&
        QFileInfo(*tool).fileName() == QLatin1String(DiarizeModels::TOOL_NAME)) {
        logLine(QStringLiteral("встреча/голоса: модели разделения голосов не скачаны (") + DiarizeModels::folder() +
                QStringLiteral(") - ") + kOneLabel);
        return std::nullopt;
    }
    if (code != 0) {
        logLine(QStringLiteral("встреча/голоса: код возврата ") + QString::number(code) + QStringLiteral(" - ") + kOneLabel);
        return std::nullopt;
    }
    std::optional<std::vector<Segment>> segments = parse(output.path);
    if (!segments) {
        logLine(QStringLiteral("встреча/голоса: ответ не разобрался"));
        return std::nullopt;
    }
    const int before = distinctSpeakers(*segments);
    const int after = distinctSpeakers(clean(*segments, MIN_SPEAKER_SECONDS));
    logLine(formatSpec(QStringLiteral("встреча/голоса: %d сегментов за %.1f с, голосов %d (из %d до чистки осколков)"),
                       {qint64(segments->size()), double(started.elapsed()) / 1000.0, after, before}));
    return segments;
}

std::optional<std::vector<Segment>> parse(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return parseBytes(file.readAll());
}

std::optional<std::vector<Segment>> parseBytes(const QByteArray& json) {
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) return std::nullopt;
    const QJsonValue list = document.object().value(QStringLiteral("segments"));
    if (!list.isArray()) return std::nullopt;
    std::vector<Segment> segments;
    for (const QJsonValue& item : list.toArray()) {
        if (!item.isObject()) return std::nullopt;
        const QJsonObject o = item.toObject();
        const QJsonValue start = o.value(QStringLiteral("startTimeSeconds"));
        const QJsonValue end = o.value(QStringLiteral("endTimeSeconds"));
        const QJsonValue speaker = o.value(QStringLiteral("speakerId"));
        if (!start.isDouble() || !end.isDouble() || !speaker.isString()) continue;
        Segment s{start.toDouble(), end.toDouble(), speaker.toString(), {}};
        const QJsonValue embedding = o.value(QStringLiteral("embedding"));
        if (embedding.isArray()) {
            const QJsonArray values = embedding.toArray();
            const bool allNumbers =
                std::all_of(values.begin(), values.end(), [](const QJsonValue& v) { return v.isDouble(); });
            if (allNumbers)
                for (const QJsonValue& v : values) s.embedding.push_back(v.toDouble());
        }
        segments.push_back(std::move(s));
    }
    if (segments.empty()) return std::nullopt;
    sortByStart(segments);
    return segments;
}

std::vector<Segment> clean(const std::vector<Segment>& segments, double minSeconds) {
    QMap<QString, double> totals;
    for (const Segment& s : segments) totals[s.speaker] += length(s);
    QSet<QString> kept;
    for (auto it = totals.cbegin(); it != totals.cend(); ++it)
        if (it.value() >= minSeconds) kept.insert(it.key());
    if (kept.size() < 2) return {};
    std::vector<Segment> ordered;
    for (const Segment& s : segments)
        if (kept.contains(s.speaker)) ordered.push_back(s);
    sortByStart(ordered);
    std::vector<Segment> joined;
    for (const Segment& s : ordered) {
        if (!joined.empty() && joined.back().speaker == s.speaker && s.start - joined.back().end <= JOIN_GAP) {
            Segment& last = joined.back();
            last.end = std::max(last.end, s.end);
            if (last.embedding.empty()) last.embedding = s.embedding;
            continue;
        }
        joined.push_back(s);
    }
    return joined;
}

QMap<QString, QString> names(const std::vector<Segment>& segments, const QString& base) {
    struct Speaker {
        QString id;
        double total = 0;
        double first = 0;
    };
    QMap<QString, Speaker> byId;
    for (const Segment& s : segments) {
        auto it = byId.find(s.speaker);
        if (it == byId.end()) it = byId.insert(s.speaker, Speaker{s.speaker, 0, s.start});
        it->total += length(s);
        it->first = std::min(it->first, s.start);
    }
    std::vector<Speaker> order(byId.cbegin(), byId.cend());
    std::sort(order.begin(), order.end(), [](const Speaker& a, const Speaker& b) {
        if (a.total != b.total) return a.total > b.total;
        if (a.first != b.first) return a.first < b.first;
        return a.id < b.id;
    });
    QMap<QString, QString> labels;
    for (size_t i = 0; i < order.size(); ++i) labels.insert(order[i].id, base + QLatin1Char(' ') + QString::number(i + 1));
    return labels;
}

QMap<QString, std::vector<double>> prints(const std::vector<Segment>& segments, const QString& base) {
    const std::vector<Segment> cleaned = clean(segments, MIN_SPEAKER_SECONDS);
    const QMap<QString, QString> label = names(cleaned, base);
    QMap<QString, std::vector<double>> out;
    for (const Segment& s : cleaned)
        if (!s.embedding.empty() && !out.contains(label.value(s.speaker))) out.insert(label.value(s.speaker), s.embedding);
    return out;
}

QMap<QString, double> speakingSeconds(const std::vector<Segment>& segments, const QString& base) {
    const std::vector<Segment> cleaned = clean(segments, MIN_SPEAKER_SECONDS);
    const QMap<QString, QString> label = names(cleaned, base);
    QMap<QString, double> out;
    for (const Segment& s : cleaned) out[label.value(s.speaker)] += length(s);
    return out;
}

std::optional<QStringList> labels(const std::vector<MeetingWord>& words, const std::vector<Segment>& segments,
                                  const QString& base) {
    const std::vector<Segment> cleaned = clean(segments, MIN_SPEAKER_SECONDS);
    if (cleaned.empty()) return std::nullopt;
    const QMap<QString, QString> label = names(cleaned, base);
    QStringList out;
    size_t j = 0;
    for (const MeetingWord& word : words) {
        const double mid = (word.start + word.end) * 0.5;
        while (j < cleaned.size() && cleaned[j].end + EDGE_TOLERANCE < mid) ++j;
        const bool inside = j < cleaned.size() && cleaned[j].start - EDGE_TOLERANCE <= mid &&
                            mid <= cleaned[j].end + EDGE_TOLERANCE && label.contains(cleaned[j].speaker);
        out << (inside ? label.value(cleaned[j].speaker) : base);
    }
    return out;
}

}  // namespace murmelo::MeetingDiarize

// What the speaker attribution makes of the tool's output: the reader of its file and the
// pure steps after it (the tool's run is MeetingDiarizeTool.cpp).
#include "meetings/MeetingDiarize.h"

#include "base/Log.h"
#include "base/StoredFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>

namespace murmelo::MeetingDiarize {
namespace {

double length(const Segment& s) { return std::max(s.end - s.start, 0.0); }

void sortByStart(std::vector<Segment>& segments) {
    std::stable_sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) { return a.start < b.start; });
}

}  // namespace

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

std::optional<std::vector<Segment>> parse(const QString& path) {
    // Read in place and within a bound: whatever the tool left there is never followed,
    // waited on or taken in whole.
    const StoredFile::Contents output = StoredFile::readInPlace(path, MAX_OUTPUT_BYTES);
    if (!output.ok()) {
        if (output.status != StoredFile::Contents::Status::Absent)
            logLine(QStringLiteral("встреча/голоса: вывод не прочитан — ") + output.error);
        return std::nullopt;
    }
    return parseBytes(output.bytes);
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

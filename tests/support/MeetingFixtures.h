#pragma once
// Meeting audio and recognition replies for tests: WAV channels loud where people speak, and
// the recognition stand-in answering window after window from a script.
#include "StandIns.h"
#include "TestFiles.h"
#include "dictation/Wav.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <utility>
#include <vector>

namespace murmelo::test {

// A meeting WAV whose samples are loud (speech) in the given seconds and silent elsewhere.
inline QByteArray meetingChannel(double seconds, const std::vector<std::pair<double, double>>& loud) {
    const qint64 n = qint64(seconds * 16000);
    QByteArray samples(int(n * 2), '\0');
    for (qint64 i = 0; i < n; ++i) {
        const double t = double(i) / 16000;
        bool on = false;
        for (const auto& [a, b] : loud) on = on || (t >= a && t < b);
        const qint16 v = on ? qint16((i * 37) % 6000 - 3000) : 0;
        qToLittleEndian<qint16>(v, samples.data() + 2 * i);
    }
    return wavHeader(samples.size()) + samples;
}

// A verbose-JSON reply: each run of words from its window-local start, a word every 0.5 s.
inline QByteArray recognitionReply(const std::vector<std::pair<QString, double>>& runs) {
    QJsonArray segments;
    for (auto [text, from] : runs) {
        QJsonArray words;
        for (const QString& w : text.split(' ')) {
            words.append(QJsonObject{{"word", " " + w}, {"start", from}, {"end", from + 0.4}, {"probability", 0.8}});
            from += 0.5;
        }
        segments.append(QJsonObject{{"words", words}});
    }
    return QJsonDocument(QJsonObject{{"language", "ru"}, {"segments", segments}}).toJson(QJsonDocument::Compact);
}

// The recognition stand-in, answering the replies in order, one per request; on a port of its
// own choosing when `port` is 0, set to the port it got (see startListening).
inline StandIn startRecognition(const QString& folder, quint16& port, const QList<QByteArray>& replies,
                                const QStringList& extra = {}) {
    static int started = 0;
    const QString model = folder + "/model.bin";
    const QString sequence = folder + QString("/sequence-%1.jsonl").arg(++started);
    writeFile(model, "m");
    writeFile(sequence, replies.isEmpty() ? QByteArray() : [&] {
        QByteArray all;
        for (const QByteArray& r : replies) all += r + '\n';
        return all;
    }());
    return startListening(QStringList{toolPath("murmelo-whisper-stand-in"), "-m", model, "--sequence", sequence} + extra,
                          port);
}

}  // namespace murmelo::test

// The meeting's raw WAV files read back: the capture writes 16 kHz mono 16-bit PCM behind the
// canonical 44-byte header, whose sizes may still be those of a recording that never reached its
// stop, so the file's own size is what counts.
#include "meetings/MeetingChannelTranscription.h"

#include "dictation/Wav.h"
#include "platform/PlainFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace murmelo::MeetingTranscriber {
namespace {

constexpr qint64 BYTES_PER_SECOND = 32000;

// Whole samples of so many seconds, never past the file's end: a time given from outside (a
// window's bounds, a fuzzed value) is no size to read.
qint64 evenBytes(double seconds, qint64 most) {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    const double bytes = seconds * double(BYTES_PER_SECOND);
    return (bytes >= double(most) ? most : qint64(bytes)) & ~qint64(1);
}

}  // namespace

double duration(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() || info.size() < 45) return 0;
    return double(info.size() - 44) / double(BYTES_PER_SECOND);
}

std::vector<float> samples(const QString& path) {
    QFile f;
    if (!PlainFile::openForReading(f, path)) return {};
    const QByteArray d = f.readAll();
    std::vector<float> out;
    if (d.size() <= 44) return out;
    out.reserve(size_t((d.size() - 44) / 2));
    for (qsizetype at = 44; at + 1 < d.size(); at += 2)
        out.push_back(float(qFromLittleEndian<qint16>(d.constData() + at)) / 32768.0f);
    return out;
}

std::optional<QByteArray> slice(const QString& path, double from, double to) {
    if (!std::isfinite(from) || !std::isfinite(to)) return std::nullopt;
    QFile f;
    if (!PlainFile::openForReading(f, path)) return std::nullopt;
    const qint64 audio = std::max<qint64>(0, f.size() - 44);
    const qint64 startByte = evenBytes(from, audio);
    const qint64 length = evenBytes(to - std::max(0.0, from), audio - startByte);
    if (length < 1 || !f.seek(44 + startByte)) return std::nullopt;
    const QByteArray data = f.read(length);
    if (data.isEmpty()) return std::nullopt;
    return wavHeader(data.size()) + data;
}

}  // namespace murmelo::MeetingTranscriber

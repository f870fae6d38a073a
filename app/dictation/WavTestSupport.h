#pragma once
// WAV files byte by byte, for the readers' tests: chunks with any claimed size, the RIFF
// wrapper and 16-bit samples.
#include <QByteArray>
#include <QtEndian>
#include <initializer_list>

namespace murmelo::test {

inline QByteArray le16(quint16 v) {
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
inline QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
// A chunk claiming its own size unless told otherwise, padded to an even length.
inline QByteArray chunk(const QByteArray& id, const QByteArray& body, qint64 claimed = -1) {
    QByteArray c = id + le32(quint32(claimed >= 0 ? claimed : body.size())) + body;
    if (body.size() % 2) c += '\0';
    return c;
}
inline QByteArray riff(const QByteArray& chunks) { return "RIFF" + le32(quint32(chunks.size() + 4)) + "WAVE" + chunks; }
inline QByteArray samples(std::initializer_list<qint16> values) {
    QByteArray b;
    for (qint16 v : values) b += le16(quint16(v));
    return b;
}

}  // namespace murmelo::test

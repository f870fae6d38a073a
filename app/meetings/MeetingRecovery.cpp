#include "meetings/MeetingRecovery.h"

#include "base/Log.h"
#include "base/SerialQueue.h"
#include "platform/MainQueue.h"

#include "platform/PlainFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace murmelo::MeetingRecovery {

QList<MeetingStore::Folder> pending() {
    QList<MeetingStore::Folder> out;
    for (const MeetingStore::Folder& folder : MeetingStore::orphans(MeetingStore::root()))
        if (!MeetingStore::isRecording(folder) && (MeetingTranscriber::duration(folder.mic()) > MIN_AUDIO_SECONDS ||
            MeetingTranscriber::duration(folder.system()) > MIN_AUDIO_SECONDS))
            out << folder;
    return out;
}

MeetingCapture::Session session(const MeetingStore::Folder& folder) {
    const std::optional<MeetingStore::Meta> meta = MeetingStore::read(folder);
    MeetingCapture::Session s;
    s.started = meta ? meta->started : Clock::shared().now();
    s.micURL = folder.mic();
    if (QFileInfo::exists(folder.system())) s.systemURL = folder.system();
    // A recording that never reached its stop says 0 s: its audio knows the real length.
    s.seconds = meta && meta->seconds > 0 ? meta->seconds : MeetingTranscriber::duration(folder.mic());
    s.micPeak = 0;
    s.systemPeak = 0;
    return s;
}

int run(double limit, const MeetingTranscriber::Services& services) {
    const auto recording = [&] { return services.isRecording ? services.isRecording() : MeetingCapture::shared().isRecording(); };
    if (recording()) return 0;
    const QList<MeetingStore::Folder> folders = pending();
    if (folders.isEmpty()) return 0;
    QStringList skipped;
    int recovered = 0;
    for (const MeetingStore::Folder& folder : folders) {
        const std::optional<MeetingStore::Meta> meta = MeetingStore::read(folder);
        const double length = meta ? meta->seconds : MeetingTranscriber::duration(folder.mic());
        if (limit > 0 && length > limit) {
            skipped << folder.name() + QStringLiteral(" (") + QString::number(qint64(length / 60)) + QStringLiteral(" мин)");
            continue;
        }
        if (recording()) break;
        logLine(QStringLiteral("встреча/подбор: расшифровываю брошенную запись «") + folder.name() + QStringLiteral("», ") +
                QString::number(qint64(length)) + QStringLiteral(" с"));
        if (MeetingTranscriber::runAndSave(session(folder), services)) ++recovered;
    }
    if (!skipped.isEmpty())
        logLine(QStringLiteral("встреча/подбор: длинные записи оставлены на явную команду (--meeting-recover): ") +
                skipped.join(QStringLiteral(", ")));
    if (recovered > 0) logLine(QStringLiteral("встреча/подбор: восстановлено расшифровок ") + QString::number(recovered));
    return recovered;
}

void runLater(double limit, std::function<void(int)> done) {
    MeetingTranscriber::worker().async([limit, done = std::move(done)] { done(run(limit)); });
}

namespace {

// What the capture writes: 16 kHz mono 16-bit PCM behind the canonical header, whose sizes may
// still be those of a recording that never reached its stop. Anything else sent to the
// recognition server comes back as words that were never said.
bool holdsRecording(const QString& path) {
    QFile f;
    if (!PlainFile::openForReading(f, path)) return false;
    const QByteArray h = f.read(44);
    if (h.size() < 44) return false;
    const auto u16 = [&h](int at) { return qFromLittleEndian<quint16>(h.constData() + at); };
    return h.startsWith("RIFF") && h.mid(8, 8) == "WAVEfmt " && u16(20) == 1 && u16(22) == 1 &&
           qFromLittleEndian<quint32>(h.constData() + 24) == 16000 && u16(34) == 16 && h.mid(36, 4) == "data";
}

}  // namespace

std::optional<QString> refusal(const MeetingStore::Folder& folder) {
    if (!QFileInfo(folder.url).isDir()) return QStringLiteral("нет такой папки: ") + folder.url;
    if (MeetingTranscriber::duration(folder.mic()) <= 0 && MeetingTranscriber::duration(folder.system()) <= 0)
        return QStringLiteral("в папке нет записи встречи (") + MeetingStore::MIC + QStringLiteral(", ") + MeetingStore::SYSTEM +
               QStringLiteral(")");
    for (const QString& file : {folder.mic(), folder.system()})
        if (MeetingTranscriber::duration(file) > 0 && !holdsRecording(file))
            return QStringLiteral("файл ") + QFileInfo(file).fileName() +
                   QStringLiteral(" - не запись встречи (нужен WAV: 16 кГц, моно, 16 бит)");
    if (MeetingStore::isRecording(folder))
        return QStringLiteral("эту встречу сейчас записывают - расшифровать можно после остановки");
    return std::nullopt;
}

void retranscribeLater(const QString& folder, std::function<void(const MeetingTranscriber::Saved&)> done) {
    MeetingTranscriber::worker().async([folder, done = std::move(done)] {
        const MeetingStore::Folder f(folder);
        if (const auto refused = refusal(f)) {
            logLine(QStringLiteral("⚠ встреча: расшифровка отклонена - ") + *refused);
            MeetingTranscriber::Saved saved;
            saved.failure = *refused;
            done(saved);
            return;
        }
        done(MeetingTranscriber::runAndSave(session(f)));
    });
}

}  // namespace murmelo::MeetingRecovery

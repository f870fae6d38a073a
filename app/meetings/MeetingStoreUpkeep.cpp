// Retention of meeting audio, the move out of the older flat layout, and the start-up run.
#include "meetings/MeetingStore.h"

#include "base/Defaults.h"
#include "base/Format.h"
#include "base/Localization.h"
#include "base/Log.h"
#include "meetings/MeetingTranscriber.h"
#include "meetings/MeetingsSeam.h"
#include "platform/Folders.h"
#include "platform/MainQueue.h"
#include "ui/AlertPresenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTimeZone>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murmelo::MeetingStore {
namespace {

std::mutex g_recordingMutex;
std::optional<QString> g_recording;
// Held in the folder while it is recorded, so that a second process (a one-shot mode, a
// second window) leaves it alone; the kernel's process table tells a crashed holder.
std::unique_ptr<QLockFile> g_recordingLock;

// A folder that a migration began: holds the stamp of its group until the record is written,
// so that a retry finishes the same folder instead of starting a second one.
const QString kMigrationMark = QStringLiteral(".migration");

// The length of a meeting WAV file: 16-bit mono at 16 kHz after a 44-byte header.
double wavSeconds(const QString& path) {
    QFileInfo info(path);
    if (!info.exists() || info.size() < 45) return 0;
    return double(info.size() - 44) / 32000.0;
}

// The header of one of our WAV files (16-bit PCM, the 44-byte form) made to claim what the
// file holds; false when it is not such a file or cannot be written.
bool repairHeader(const QString& path) {
    // Only a plain file of the folder itself: never a link's target, never a pipe.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    QFile f;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !f.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    const QByteArray head = f.read(44);
    if (head.size() < 44 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE" || head.mid(36, 4) != "data") return false;
    const qint64 data = (f.size() - 44) & ~qint64(1);
    const auto le32 = [](qint64 v) {
        QByteArray out(4, '\0');
        qToLittleEndian<quint32>(quint32(std::min<qint64>(v, 0xFFFFFFFFLL)), out.data());
        return out;
    };
    const QByteArray riff = le32(data + 36), size = le32(data);
    if (head.mid(4, 4) == riff && head.mid(40, 4) == size) return true;
    return f.seek(4) && f.write(riff) == 4 && f.seek(40) && f.write(size) == 4 && f.flush();
}

}  // namespace

QList<Folder> repairInterrupted(const QString& rootPath) {
    QList<Folder> out;
    for (const Folder& folder : orphans(rootPath)) {
        if (isRecording(folder)) continue;
        const std::optional<Meta> meta = read(folder);
        // Only the stop writes the length: 0 s with audio is a recording that never reached it.
        if (!meta || meta->seconds > 0) continue;
        for (const QString& wav : {folder.mic(), folder.system()})
            if (wavSeconds(wav) > 0 && !repairHeader(wav))
                logLine(QStringLiteral("⚠ встреча/подбор: заголовок ") + QFileInfo(wav).fileName() + QStringLiteral(" «") +
                        folder.name() + QStringLiteral("» не исправить"));
        const double seconds = std::max(wavSeconds(folder.mic()), wavSeconds(folder.system()));
        if (seconds <= 0) continue;
        update(folder, [&](Meta& m) { m.seconds = seconds; });
        logLine(formatSpec(QStringLiteral("встреча/подбор: прерванная запись «%@» восстановлена - %.0f с"), {folder.name(), seconds}));
        out << folder;
    }
    return out;
}

void noticeInterrupted(const QList<Folder>& folders) {
    if (folders.isEmpty()) return;
    QStringList lines;
    for (const Folder& f : folders) {
        const std::optional<Meta> meta = read(f);
        const QString length = meta ? MeetingTranscriber::durationText(meta->seconds) : QString();
        lines << (f.hasTranscript()
                      ? L(QStringLiteral("meeting.interrupted.transcribed"), QStringLiteral("«%1$@», %2$@ - расшифрована"), {f.name(), length})
                      : L(QStringLiteral("meeting.interrupted.waiting"),
                          QStringLiteral("«%1$@», %2$@ - ждёт расшифровки (окно встреч, «Расшифровка»)"), {f.name(), length}));
    }
    AlertModel alert;
    alert.style = AlertModel::Style::informational;
    alert.title = L(QStringLiteral("meeting.interrupted.title"), QStringLiteral("Прерванная запись встречи сохранена"));
    alert.informative = lines.join(QLatin1Char('\n'));
    alert.buttons = {L(QStringLiteral("common.ok"), QStringLiteral("Понятно"))};
    AlertPresenter::shared().run(alert);
}

int audioDays() {
    const auto value = Defaults::shared().object(QStringLiteral("meetingAudioDays"));
    if (!value) return 30;
    switch (value->typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const qint64 n = value->toLongLong();
        return n < INT_MIN ? INT_MIN : n > INT_MAX ? INT_MAX : int(n);
    }
    case QMetaType::Double: {
        const double d = value->toDouble();
        if (d == double(qint64(d)) && d >= INT_MIN && d <= INT_MAX) return int(d);
        return 30;
    }
    default:
        return 30;
    }
}

bool shouldDropAudio(bool hasTranscript, double ageDays, int keepDays) {
    return hasTranscript && keepDays >= 0 && ageDays >= keepDays;
}

void setRecordingFolder(std::optional<QString> path) {
    std::lock_guard lock(g_recordingMutex);
    g_recordingLock.reset();
    if (path) {
        g_recordingLock = std::make_unique<QLockFile>(Folder(*path).file(RECORDING_LOCK));
        g_recordingLock->setStaleLockTime(0);
        if (!g_recordingLock->tryLock(0))
            logLine(QStringLiteral("⚠ встреча: замок записи не взят (") + QString::number(int(g_recordingLock->error())) +
                    QStringLiteral(") - другой процесс его не увидит"));
    }
    g_recording = std::move(path);
}

bool isRecording(const Folder& folder) {
    {
        std::lock_guard lock(g_recordingMutex);
        if (g_recording && QFileInfo(*g_recording).absoluteFilePath() == QFileInfo(folder.url).absoluteFilePath()) return true;
    }
    const QString path = folder.file(RECORDING_LOCK);
    if (!QFileInfo::exists(path)) return false;
    // Another process's recording holds it; one that died left it stale, and the probe takes
    // it over and lets it go.
    QLockFile probe(path);
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}

qint64 sweep(const QString& in, const QDateTime& now, std::optional<int> keepDays) {
    const int period = keepDays ? *keepDays : audioDays();
    qint64 freed = 0;
    for (const Folder& folder : all(in)) {
        if (!folder.hasAudio()) continue;
        // The recorder is still writing these files.
        if (isRecording(folder)) continue;
        QDateTime start = now;
        if (const auto meta = read(folder)) {
            // A partial transcript: its audio is what a later run needs to fill the gaps.
            if (meta->failedWindows > 0) continue;
            start = meta->started;
        } else if (const QDateTime born = QFileInfo(folder.url).birthTime(); born.isValid()) {
            start = born;
        }
        const double ageDays = double(start.msecsTo(now)) / 1000.0 / 86400.0;
        if (!shouldDropAudio(folder.hasTranscript(), ageDays, period)) continue;
        const qint64 bytes = folder.audioBytes();
        QFile::remove(folder.mic());
        QFile::remove(folder.system());
        if (auto meta = read(folder)) {
            meta->audioRemoved = true;
            write(*meta, folder);
        }
        freed += bytes;
        logLine(formatSpec(QStringLiteral("встреча/уборка: аудио «%@» удалено по сроку (%.0f дней, освободилось %.1f МБ)"),
                           {folder.name(), ageDays, double(bytes) / 1048576.0}));
    }
    return freed;
}

QMap<qint64, QMap<QString, QString>> legacyGroups(const QStringList& names) {
    static const std::pair<QString, QString> suffixes[] = {
        {QStringLiteral("-mic.wav"), MIC},
        {QStringLiteral("-system.wav"), SYSTEM},
        {QStringLiteral(".md"), TRANSCRIPT},
    };
    QMap<qint64, QMap<QString, QString>> groups;
    for (const QString& name : names) {
        if (!name.startsWith(QStringLiteral("meeting-"))) continue;
        const QString rest = name.mid(8);
        for (const auto& [suffix, target] : suffixes) {
            if (!rest.endsWith(suffix)) continue;
            const QString stampText = rest.chopped(suffix.size());
            bool ok = false;
            const qint64 stamp = stampText.toLongLong(&ok, 10);
            if (!stampText.isEmpty() && ok) groups[stamp][target] = name;
            break;
        }
    }
    return groups;
}

void leavePointer(const QString& legacy, const QString& to) {
    const QString text = QStringLiteral("Записи встреч переехали 09.08.2026:\n") + to + QStringLiteral("\n\n") +
                         QStringLiteral("Причина: Logs - каталог расходных файлов, его чистят и ротируют, ") +
                         QStringLiteral("а записи разговоров это данные.\n");
    QString error;
    if (!writePrivateFile(Folders::join(legacy, POINTER_FILE), text.toUtf8(), &error))
        logLine(QStringLiteral("⚠ встреча/переезд: указатель на новое место не записан — ") + error);
}

int migrate(const QString& from, const QString& to) {
    const QStringList names = QDir(from).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    if (names.isEmpty()) return 0;
    const auto groups = legacyGroups(names);
    if (groups.isEmpty()) return 0;
    Folders::makePrivateFolder(to);
    int moved = 0;
    for (auto group = groups.begin(); group != groups.end(); ++group) {
        const QDateTime date = QDateTime::fromSecsSinceEpoch(group.key(), QTimeZone::utc());
        const QString stamp = QString::number(group.key());
        const QString base = stampText(date);
        // A folder an earlier attempt left half filled is finished, not doubled.
        QString name;
        for (const Folder& earlier : all(to)) {
            const QString n = earlier.name();
            if ((n == base || n.startsWith(base + QStringLiteral(" ("))) &&
                readText(earlier.file(kMigrationMark)) == stamp) {
                name = n;
                break;
            }
        }
        if (name.isEmpty()) {
            name = unique(base, [&](const QString& n) { return QFileInfo::exists(Folders::join(to, n)); });
            const QString path = Folders::join(to, name);
            if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0) continue;
            if (!writePrivateFile(Folders::join(path, kMigrationMark), stamp.toUtf8())) continue;
        }
        const Folder folder(Folders::join(to, name));
        bool complete = true;
        for (auto file = group->begin(); file != group->end(); ++file) {
            QFile legacyFile(Folders::join(from, file.value()));
            if (!legacyFile.rename(folder.file(file.key()))) {
                logLine(QStringLiteral("⚠ встреча/переезд: ") + file.value() + QStringLiteral(" не перенёсся - ") +
                        legacyFile.errorString());
                complete = false;
            }
        }
        if (!complete) continue;
        Meta meta(date, std::nullopt);
        meta.seconds = wavSeconds(folder.mic());
        // Read from the folder: a retried group holds only what the first attempt left behind.
        meta.transcribed = folder.hasTranscript();
        meta.micOnly = !QFileInfo::exists(folder.system());
        write(meta, folder);
        QFile::remove(folder.file(kMigrationMark));
        ++moved;
    }
    if (moved > 0) {
        logLine(QStringLiteral("встреча/переезд: перенесено записей ") + QString::number(moved) +
                QStringLiteral(", новое место ") + to);
        leavePointer(from, to);
    }
    return moved;
}

void maintain(const QString& rootPath, const QString& legacyPath) {
    Folders::makePrivateFolder(rootPath);
    migrate(legacyPath, rootPath);
    sweep(rootPath, Clock::shared().now());
    const QList<Folder> interrupted = repairInterrupted(rootPath);
    const QList<Folder> pending = orphans(rootPath);
    if (pending.isEmpty()) return;
    QStringList names;
    for (const Folder& f : pending) names << f.name();
    logLine(QStringLiteral("встреча: записей без расшифровки ") + QString::number(pending.size()) + QStringLiteral(" - ") +
            names.join(QStringLiteral(", ")));
    // The recovery transcribes for minutes on the transcription worker, once the launch is over.
    // The user hears of an interrupted recording once, after the recovery had its go at it:
    // the repaired length keeps it from being found interrupted again.
    MainQueue::shared().post([run = MeetingsSeam::shared().meetingRecoveryRun, interrupted] {
        MainQueue::shared().after(RECOVERY_DELAY_SECONDS, [run, interrupted] {
            run(RECOVERY_AUTO_LIMIT, [interrupted](int) {
                MainQueue::shared().post([interrupted] { noticeInterrupted(interrupted); });
            });
        });
    });
}

void startupMaintenance() {
    if (!Log::isApp()) return;
    // Where the recordings go differs between an installed copy and a developer build.
    logLine(QStringLiteral("встреча: хранилище ") + root());
    maintain(root(), legacyRoot());
}

}  // namespace murmelo::MeetingStore

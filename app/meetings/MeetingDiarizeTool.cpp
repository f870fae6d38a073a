// The external tool that tells the far side's voices apart: found, run over the audio with a
// deadline, and its output file read back within a bound.
#include "meetings/MeetingDiarize.h"

#include "base/Bundle.h"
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
#include <QSet>
#include <QUuid>
#include <sys/wait.h>

namespace murmelo::MeetingDiarize {
namespace {

const QString kOneLabel = QStringLiteral("дальняя сторона одной меткой");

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
    // An install keeps our tool in its private folder; the build tree and older installs
    // beside the program.
    const QString own = Bundle::privateLibraryPath(QLatin1String(DiarizeModels::TOOL_NAME));
    if (isExecutableFile(own)) return own;
    const QString ours = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(DiarizeModels::TOOL_NAME);
    if (isExecutableFile(ours)) return ours;
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/fluidaudiocli");
    if (isExecutableFile(beside)) return beside;
    const auto dev = murmeloDevPath(QStringLiteral("release/fluidaudio/.build/release/fluidaudiocli"));
    if (dev && isExecutableFile(*dev)) return *dev;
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

}  // namespace murmelo::MeetingDiarize

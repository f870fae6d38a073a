#include "shell/OneShotModes.h"
#include "shell/CommandLineOptions.h"
#include "base/Graphemes.h"

#include "shell/AppQuit.h"
#include "base/Autostart.h"
#include "base/BuildStamp.h"
#include "base/Defaults.h"
#include "base/Format.h"
#include "base/Localization.h"
#include "ai/AiSeam.h"
#include "keepawake/KeepAwakeSeam.h"
#include "meetings/MeetingsSeam.h"
#include "reply/ReplySeam.h"
#include "reply/ScreenContextProbe.h"
#include "platform/MainQueue.h"
#include "platform/PlainFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QStringDecoder>
#include <cstdio>
#include <memory>
#include <mutex>

namespace murmelo::OneShotModes {
namespace {

// A failed mode exits with this status, so that scripts can tell failure from success.
constexpr int kFailed = 1;
// A mode whose end comes later, from its own completion.
constexpr int kPending = -1;

std::mutex g_outputMutex;
Output g_output;

void print(const QString& line) {
    std::lock_guard lock(g_outputMutex);
    if (g_output) {
        g_output(line);
        return;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

bool has(const QStringList& arguments, const QString& flag) { return arguments.contains(flag); }

// The operands of a flag: the arguments after its first occurrence.
QStringList operands(const QStringList& arguments, const QString& flag) {
    const qsizetype at = arguments.indexOf(flag);
    return at < 0 ? QStringList() : arguments.mid(at + 1);
}

QString folderOf(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

// A meeting folder named on the command line that is no folder is said so, in so many words,
// before anything reads it.
bool meetingFolderExists(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir()) return true;
    print(info.exists() ? L(QStringLiteral("cli.notAFolder"), QStringLiteral("не папка: %1$@"), {path})
                        : L(QStringLiteral("cli.noSuchFolder"), QStringLiteral("нет такой папки: %1$@"), {path}));
    return false;
}

QString readUtf8(const QString& path) {
    QFile file;
    if (!PlainFile::openForReading(file, path)) return {};
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(file.readAll());
    return decoder.hasError() ? QString() : text;
}

double secondsSince(double start) { return Clock::shared().uptime() - start; }

int callWindowNames() {
    const std::optional<qint64> pid = MeetingsSeam::shared().meetingCallAppPID();
    if (!pid) {
        print(QStringLiteral("никто не играет звук - звонилку не опознать"));
        return 0;
    }
    QString name = MeetingsSeam::shared().localizedApplicationName(*pid);
    if (name.isEmpty()) name = QStringLiteral("?");
    print(QStringLiteral("окно: ") + name + QStringLiteral(" [pid ") + QString::number(*pid) + QStringLiteral("]"));

    // The completion may come on another thread while this one waits, or later than the
    // wait; what it shares lives as long as the last of them.
    struct Wait {
        QSemaphore done;
        std::atomic<bool> failed{false};
    };
    auto wait = std::make_shared<Wait>();
    ReplySeam::shared().windowOCRRecognizeText(
        *pid, MeetingsSeam::shared().meetingCallWindowTitles(),
        [wait, candidatesOf = MeetingsSeam::shared().meetingParticipantCandidates](std::optional<QString> text, QString error) {
            if (!text) {
                print(QStringLiteral("снимок не вышел: ") + error);
                wait->failed = true;
            } else {
                QStringList lines = text->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                print(QStringLiteral("--- распознанный текст ---"));
                print(lines.mid(0, 40).join(QLatin1Char('\n')));
                print(QStringLiteral("--- имена-кандидаты ---"));
                const QStringList names = candidatesOf(*text);
                print(names.isEmpty() ? QStringLiteral("не нашлось") : names.join(QStringLiteral(" | ")));
            }
            wait->done.release();
        });
    if (!wait->done.tryAcquire(1, int(callWindowWaitSeconds * 1000))) {
        print(QStringLiteral("снимок не вышел: нет ответа за 20 с"));
        return kFailed;
    }
    return wait->failed ? kFailed : 0;
}

int sendMeetingNotes(const QStringList& arguments) {
    const QStringList ops = operands(arguments, QString::fromLatin1(meetingNotesSendArgument));
    if (ops.isEmpty()) {
        print(QStringLiteral("укажите папку встречи"));
        return kFailed;
    }
    if (ops.size() > 1 && !isNotesKind(ops[1])) {
        print(L(QStringLiteral("cli.unknownKind"), QStringLiteral("%1$@: неизвестный вид «%2$@» — notes или summary"),
                {QString::fromLatin1(meetingNotesSendArgument), ops[1]}));
        return kFailed;
    }
    if (!meetingFolderExists(ops[0])) return kFailed;
    const QString folder = folderOf(ops[0]);
    const QString kind = ops.value(1, QStringLiteral("notes"));
    QString error;
    const auto draft = MeetingsSeam::shared().meetingNotesDraft(folder, kind, &error);
    if (!draft) {
        print(QStringLiteral("не вышло: ") + error);
        return kFailed;
    }
    // The key store answers this thread later than the worker that sends: a key not read yet
    // here is no missing key (a missing one fails the send, which says so).
    print(QStringLiteral("отправляю ") + QString::number(draft->characters) + QStringLiteral(" симв., модель ") +
          MeetingsSeam::shared().meetingNotesModel() + QStringLiteral(", ") +
          (AiSeam::shared().aiProviderIsReady() ? QStringLiteral("ключ есть") : QStringLiteral("ключ прочитаю при отправке")));
    const double start = Clock::shared().uptime();
    // The request runs on a worker; the mode ends from its completion, on the main queue.
    MeetingsSeam::shared().meetingNotesSend(folder, kind, [start](std::optional<QString> written, QString error) {
        MainQueue::shared().post([start, written, error] {
            const QString flag = QString::fromLatin1(meetingNotesSendArgument);
            if (!written) {
                print(QStringLiteral("не вышло: ") + error);
                AppQuit::terminateSilently(flag, kFailed);
                return;
            }
            const QString text = readUtf8(*written);
            print(formatSpec(QStringLiteral("готово за %.0f с, %d симв.\n"), {secondsSince(start), graphemeCount(text)}));
            print(text);
            AppQuit::terminateSilently(flag);
        });
    });
    return kPending;
}

int retranscribeMeeting(const QStringList& arguments) {
    const QStringList ops = operands(arguments, QStringLiteral("--meeting-retranscribe"));
    if (ops.isEmpty()) {
        print(QStringLiteral("укажите папку встречи"));
        return kFailed;
    }
    if (!meetingFolderExists(ops[0])) return kFailed;
    const double start = Clock::shared().uptime();
    // A transcription borrows the corrector and revives the recognition server through the
    // main thread: it runs on the transcription worker, and the mode ends from its completion.
    MeetingsSeam::shared().meetingRetranscribe(folderOf(ops[0]), [start](std::optional<QString> transcript, QString error) {
        MainQueue::shared().post([start, transcript, error] {
            const QString flag = QStringLiteral("--meeting-retranscribe");
            if (!transcript) {
                print(QStringLiteral("не вышло: ") + (error.isEmpty() ? QStringLiteral("расшифровка не сохранена") : error));
                AppQuit::terminateSilently(flag, kFailed);
                return;
            }
            print(formatSpec(QStringLiteral("готово за %.0f с"), {secondsSince(start)}));
            AppQuit::terminateSilently(flag);
        });
    });
    return kPending;
}

// Writes the cloud-notes permission in the settings' own form: the one way to allow it that
// the blocked notice names.
int meetingNotesCloud(const QStringList& arguments) {
    const QStringList ops = operands(arguments, QStringLiteral("--meeting-notes-cloud"));
    const QString value = ops.value(0);
    if (value != QLatin1String("on") && value != QLatin1String("off")) {
        print(QStringLiteral("укажите on или off"));
        return kFailed;
    }
    const bool allowed = value == QLatin1String("on");
    Defaults::shared().set(QStringLiteral("meetingNotesCloud"), allowed);
    print(allowed ? QStringLiteral("заметки облачной моделью разрешены: перед каждой встречей программа спросит")
                  : QStringLiteral("заметки облачной моделью выключены - наружу ничего не уйдёт"));
    return 0;
}

int recoverMeetings() {
    const QStringList pending = MeetingsSeam::shared().meetingRecoveryPending();
    print(pending.isEmpty() ? QStringLiteral("брошенных записей нет")
                            : QStringLiteral("брошенных записей: ") + QString::number(pending.size()));
    for (const QString& name : pending) print(QStringLiteral("  ") + name);
    MeetingsSeam::shared().meetingRecoveryRun(0, [expected = pending.size()](int done) {
        MainQueue::shared().post([expected, done] {
            print(QStringLiteral("расшифровано: ") + QString::number(done));
            AppQuit::terminateSilently(QStringLiteral("--meeting-recover"), done < expected ? kFailed : 0);
        });
    });
    return kPending;
}

int uninstallStayAwake() {
    if (!KeepAwakeSeam::shared().isInstalled()) {
        print(QStringLiteral("сторож не установлен - снимать нечего"));
        return 0;
    }
    // The removal finishes later; the process ends from its completion, on the main queue.
    KeepAwakeSeam::shared().uninstall([](std::optional<QString> error) {
        MainQueue::shared().post([error] {
            if (error) {
                print(QStringLiteral("не удалось снять: ") + *error);
                AppQuit::terminateSilently(QStringLiteral("--stay-awake-uninstall"), kFailed);
                return;
            }
            print(KeepAwakeSeam::shared().report());
            AppQuit::terminateSilently(QStringLiteral("--stay-awake-uninstall"));
        });
    });
    return kPending;
}

int migrateAutostart() {
    const Autostart::CommandResult result = Autostart::runMigrateAutostart();
    QString text = result.output;
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    if (!text.isEmpty()) print(text);
    return result.exitStatus;
}

struct Mode {
    QString reason;
    std::function<bool()> matches;
    std::function<int()> run;
};

}  // namespace

int screenContextProbeLevel(const QProcessEnvironment& environment) {
    return ScreenContextProbe::level(environment);
}

bool run(const QStringList& arguments, const QProcessEnvironment& environment) {
    const QString notesFlag = QString::fromLatin1(meetingNotesSendArgument);
    auto flag = [&arguments](const char* f) { return [&arguments, f] { return has(arguments, QString::fromLatin1(f)); }; };
    const std::vector<Mode> modes = {
        {QStringLiteral("--screen-context-probe"),
         [&] { return screenContextProbeLevel(environment) >= 1; },
         [&] {
             ReplySeam::shared().screenContextProbeRun();
             return 0;
         }},
        {QStringLiteral("--meeting-preflight"), flag("--meeting-preflight"),
         [&] {
             bool fatal = false;
             print(MeetingsSeam::shared().meetingPreflightReport(&fatal));
             return fatal ? kFailed : 0;
         }},
        {QStringLiteral("--meeting-names"), flag("--meeting-names"), [] { return callWindowNames(); }},
        {notesFlag, [&] { return has(arguments, notesFlag); }, [&] { return sendMeetingNotes(arguments); }},
        {QStringLiteral("--meeting-retranscribe"), flag("--meeting-retranscribe"),
         [&] { return retranscribeMeeting(arguments); }},
        {QStringLiteral("--meeting-recover"), flag("--meeting-recover"), [] { return recoverMeetings(); }},
        {QStringLiteral("--meeting-notes-cloud"), flag("--meeting-notes-cloud"), [&] { return meetingNotesCloud(arguments); }},
        {QStringLiteral("--stay-awake-status"), flag("--stay-awake-status"),
         [&] {
             print(KeepAwakeSeam::shared().report());
             return 0;
         }},
        {QStringLiteral("--stay-awake-uninstall"), flag("--stay-awake-uninstall"), [] { return uninstallStayAwake(); }},
        {QStringLiteral("--migrate-autostart"), flag("--migrate-autostart"),
         [] { return migrateAutostart(); }},
    };
    for (const Mode& mode : modes) {
        if (!mode.matches()) continue;
        const int status = mode.run();
        if (status != kPending) AppQuit::terminateSilently(mode.reason, status);
        return true;
    }
    return false;
}

bool willRun(const QStringList& arguments, const QProcessEnvironment& environment) {
    if (screenContextProbeLevel(environment) >= 1) return true;
    for (const KnownOption& o : knownOptions())
        if (o.mode && has(arguments, QString::fromLatin1(o.flag))) return true;
    return false;
}

QString helpText() {
    QStringList lines;
    lines << L(QStringLiteral("cli.help.usage"),
               QStringLiteral("Запуск: murmelo [РЕЖИМ]. Без режима работает значок в трее; режим выполняется и "
                              "программа выходит."));
    lines << QString() << L(QStringLiteral("cli.help.modes"), QStringLiteral("Режимы и параметры:"));
    auto line = [&lines](const QString& flag, const QString& text) {
        lines << QStringLiteral("  ") + flag.leftJustified(31) + QLatin1Char(' ') + text;
    };
    for (const KnownOption& o : knownOptions())
        line(QString::fromLatin1(o.flag), L(QString::fromLatin1(o.key), QString::fromUtf8(o.text)));
    line(QString::fromLatin1(screenContextProbeEnvironmentKey) + QStringLiteral("=1"),
         L(QStringLiteral("cli.help.screenContextProbe"),
           QStringLiteral("(переменная окружения) проба контекста экрана")));
    line(QStringLiteral("--version"), L(QStringLiteral("cli.help.version"), QStringLiteral("версия программы")));
    line(QStringLiteral("--help, -h"), L(QStringLiteral("cli.help.help"), QStringLiteral("этот список")));
    return lines.join(QLatin1Char('\n'));
}

QString versionText() {
    const std::optional<QString> version = BuildStamp::packageVersion();
    return QStringLiteral("murmelo ") +
           (version ? *version : L(QStringLiteral("cli.versionUnknown"), QStringLiteral("(сборка без штампа)")));
}

QString usageErrorText(const QString& problem) {
    return QStringLiteral("murmelo: ") + problem + QLatin1Char('\n') +
           L(QStringLiteral("cli.usageLine"),
             QStringLiteral("Запуск: murmelo [РЕЖИМ [ОПЕРАНДЫ]]; без режима работает значок в трее (список: murmelo --help)"));
}

QString unknownOptionText(const QString& option) {
    return L(QStringLiteral("cli.unknownOption"), QStringLiteral("murmelo: неизвестный параметр %1$@ (список: murmelo --help)"),
             {option});
}

void setOutput(Output output) {
    std::lock_guard lock(g_outputMutex);
    g_output = std::move(output);
}

}  // namespace murmelo::OneShotModes

#include "base/Localization.h"
#include "diagnostics/Death.h"
#include "diagnostics/MainStallWatch.h"
#include "shell/AppDelegate.h"
#include "shell/OneShotModes.h"
#include "shell/StatusMenuSections.h"
#include "base/Log.h"
#include "shell/SubsystemLinks.h"
#include "layout/LayoutLexicons.h"
#include "linux/DisplayClaim.h"
#include "linux/LinuxPlatform.h"
#include "linux/MainLoopWaits.h"
#include "linux/ResidentPages.h"
#include "linux/TrayHost.h"
#include "linux/UserKeys.h"
#include "presence/BeadDrop.h"
#include "presence/DropDrawing.h"
#include "presence/PresenceSeam.h"
#include "ui/AppState.h"
#include "ui/FocusRing.h"
#include "platform/MainQueue.h"
#include "platform/QtMainQueue.h"
#include "platform/Service.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QThreadPool>
#include <QTranslator>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// A copy that leaves the display to another account's copy ends with a status of its own.
constexpr int DISPLAY_SERVED_BY_OTHER_STATUS = 3;

QString megabytes(int64_t kilobytes) { return QString::number(double(kilobytes) / 1024.0, 'f', 1); }

// Qt aborts with a long message when it has no display; say it in one line instead.
bool hasDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return murmelo::linuxdesktop::platformHasDisplay(QByteArray(platform));
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

// A display named but not answering (the X server gone, a stale DISPLAY): the same, naming it.
// Only Qt's X11 platform connects to it, asked for alone or reached down a list ("wayland;xcb"
// without a compositor); another platform is Qt's to judge.
bool displayNamedButSilent() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && !murmelo::linuxdesktop::platformIsX11(QByteArray(platform))) return false;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    return !murmelo::linuxdesktop::displayAnswers(QByteArray(display));
}

// One line on standard error for a start without a display, status 2.
int sayNoDisplay(const QString& text) {
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    return 2;
}

// Another account's copy serves this display: one line on standard error and in the log.
int sayDisplayServedByOther(const murmelo::linuxdesktop::DisplayHolder& holder) {
    const QString unknown = QStringLiteral("?");
    const QString text = murmelo::L(QStringLiteral("cli.displayServedByOtherAccount"),
                                    QStringLiteral("murmelo: дисплей %1 уже обслуживает копия другой учётной записи "
                                                   "(uid %2, pid %3) — эта копия не читает клавиш и буфера обмена "
                                                   "и закрывается"))
                             .arg(QString::fromLocal8Bit(std::getenv("DISPLAY")),
                                  holder.uid >= 0 ? QString::number(holder.uid) : unknown,
                                  holder.pid > 0 ? QString::number(holder.pid) : unknown);
    murmelo::logLine(text);
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    return DISPLAY_SERVED_BY_OTHER_STATUS;
}

// The help, the version and a command line refused are answered before anything starts,
// display or not.
std::optional<int> answerCommandLine(int& argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const auto answer = murmelo::OneShotModes::checkCommandLine(arguments);
    if (!answer) return std::nullopt;
    // Only locates the interface texts; needs no display.
    QCoreApplication core(argc, argv);
    using Kind = murmelo::OneShotModes::CommandLineAnswer::Kind;
    const bool answered = answer->kind == Kind::help || answer->kind == Kind::version;
    const QString text = answer->kind == Kind::help          ? murmelo::OneShotModes::helpText()
                         : answer->kind == Kind::version     ? murmelo::OneShotModes::versionText()
                         : answer->kind == Kind::usageError  ? murmelo::OneShotModes::usageErrorText(answer->option)
                                                             : murmelo::OneShotModes::unknownOptionText(answer->option);
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), answered ? stdout : stderr);
    return answered ? 0 : murmelo::OneShotModes::unknownOptionStatus;
}

}  // namespace

int main(int argc, char** argv) {
    // The bead images' renderer, started by the running program itself: nothing else of it.
    if (argc > 1 && std::strcmp(argv[1], murmelo::BeadDrop::RENDER_ARGUMENT) == 0)
        return murmelo::BeadDrop::renderMain(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], murmelo::DropDrawing::PROBE_ARGUMENT) == 0)
        return murmelo::DropDrawing::probeMain(argc, argv);
    if (const auto status = answerCommandLine(argc, argv)) return *status;
    if (!hasDisplay()) {
        QCoreApplication core(argc, argv);  // locates the interface texts
        return sayNoDisplay(murmelo::L(QStringLiteral("cli.noDisplay"),
                                       QStringLiteral("murmelo: нет X11-дисплея (DISPLAY не задан) — запустите на рабочем "
                                                      "столе X11")));
    }
    if (displayNamedButSilent()) {
        QCoreApplication core(argc, argv);
        return sayNoDisplay(murmelo::L(QStringLiteral("cli.displayNotAnswering"),
                                       QStringLiteral("murmelo: X11-дисплей %1 не отвечает — запустите на рабочем "
                                                      "столе X11"))
                                .arg(QString::fromLocal8Bit(std::getenv("DISPLAY"))));
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("murmelo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ondrix"));
    QApplication::setDesktopFileName(QStringLiteral("murmelo"));
    // A tray application: no main window, and closing a panel never ends the process.
    QApplication::setQuitOnLastWindowClosed(false);
    // The control with the keyboard focus is ringed in every window of ours.
    murmelo::FocusRing focusRing;

    murmelo::QtMainQueue queue;
    // Uninstalled before the queue dies: a thread still running at exit then finds no queue
    // rather than a destroyed one (the orderly quit has stopped the stall watch's pings).
    murmelo::ScopedService<murmelo::MainQueue> installedQueue(queue);
    // The stall watch's pings rest while the main loop sleeps, and start again as it wakes.
    if (!murmelo::linuxdesktop::watchMainLoopWaits(&murmelo::MainStallWatch::mainWaits,
                                                   &murmelo::MainStallWatch::mainWoke))
        QTimer::singleShot(0, [] {
            murmelo::logLine(QStringLiteral("сторож застоя: ожидания главного цикла не видны (цикл Qt не на GLib) — "
                                            "пинги идут и в покое"));
        });
    // The desktop backends need the application object and its event loop. The spelling
    // sets travel with the layout models.
    // A one-shot mode reads no keys: nothing of the key path is set up for it, but for the
    // screen-context probe, which reads the desktop as the running program does.
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const bool oneShot = murmelo::OneShotModes::willRun(QCoreApplication::arguments().mid(1), environment);
    const bool keyPath = !oneShot || murmelo::OneShotModes::screenContextProbeLevel(environment) >= 1;
    // Before anything reads a key, the clipboard or opens a window: a display another account's
    // copy serves is left to it.
    if (!oneShot) {
        murmelo::linuxdesktop::installRunningApplication(QStringLiteral("com.local.murmelo"));
        if (const auto holder = murmelo::linuxdesktop::claimDisplay()) return sayDisplayServedByOther(*holder);
    }
    murmelo::linuxdesktop::installLinuxPlatform(QStringLiteral("com.local.murmelo"),
                                                {murmelo::LayoutLexicons::defaultModelsDir()}, keyPath);
    // Qt's own dialogs (files, colours) in the interface's language, from Debian's Qt texts.
    QTranslator qtTexts;
    const QString interfaceLanguage = murmelo::Localization::language();
    if (interfaceLanguage != QLatin1String("en")) {
        if (qtTexts.load(QStringLiteral("qtbase_") + interfaceLanguage, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QApplication::installTranslator(&qtTexts);
        else
            QTimer::singleShot(0, [interfaceLanguage] {
                murmelo::logLine(QStringLiteral("тексты Qt для «") + interfaceLanguage +
                                 QStringLiteral("» не найдены — диалоги Qt будут по-английски (пакет qt6-translations-l10n)"));
            });
    }

    // Every subsystem's lines of the status menu, in place before the start-up builds it;
    // they live as long as the event loop.
    murmelo::StatusMenuSections sections;
    // The real drop and ladder, before the state hub is first made.
    murmelo::installPresence();
    // Stock GNOME has no tray: the status item is then invisible, which the log says once.
    murmelo::AppState::shared().trayHostAvailable = [] {
        return murmelo::linuxdesktop::trayHostAvailable([](const QString& line) { murmelo::logLine(line); });
    };
    murmelo::linkSubsystems();
    murmelo::AppDelegate delegate;
    QTimer::singleShot(0, &delegate, &murmelo::AppDelegate::applicationDidFinishLaunching);
    murmelo::linuxdesktop::endAtOnceWhenDisplayLost(&murmelo::dieOfLostDisplay);
    murmelo::setDeathCleanup(&murmelo::linuxdesktop::giveKeyCodesBackAtDeath);
    // After the start-up's first lines: who switches the layouts for the switcher.
    QTimer::singleShot(0, &delegate, [] {
        const QString owner = murmelo::linuxdesktop::layoutSwitchOwner();
        if (!owner.isEmpty()) murmelo::logLine(QStringLiteral("раскладки: переключаю через ") + owner);
    });
    // Starting runs code and reads tables (the loader's relocations, every subsystem's set-up)
    // that running seldom needs again, and a closed window leaves its drawing code: resident
    // until given back.
    murmelo::linuxdesktop::IdlePagesRelease idlePages(
        murmelo::linuxdesktop::releaseIdlePages,
        [](const QString& why, const murmelo::linuxdesktop::ReleasedPages& released) {
            murmelo::logLine(QStringLiteral("память: ") + why + QStringLiteral(" отдано ") +
                             megabytes(released.codeKilobytes) + QStringLiteral(" МБ кода и таблиц (") +
                             QString::number(released.objects) + QStringLiteral(" файлов) и ") +
                             megabytes(released.heapKilobytes) + QStringLiteral(" МБ свободной кучи, в памяти ") +
                             megabytes(murmelo::linuxdesktop::residentKilobytes()) + QStringLiteral(" МБ, за ") +
                             QString::number(double(released.tookMicroseconds) / 1000.0, 'f', 1) +
                             QStringLiteral(" мс"));
        },
        [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); },
        [] { return murmelo::linuxdesktop::UserKeys::shared().latest(); });
    idlePages.start();
    // A dictation's code, the sound server's client and the drop's drawing wait for the next one.
    murmelo::AppState::shared().drop().rested = [&idlePages] {
        idlePages.afterUse(QStringLiteral("когда капля улеглась"));
    };
    // 0 after a normal quit; a one-shot mode that failed ends with its own status. The queue
    // is still installed while background work is given its last seconds: what that work
    // posts now is dropped, never run on a thread of its own.
    return murmelo::awaitBackgroundWorkAtExit(app.exec(), murmelo::EXIT_BACKGROUND_WAIT);
}

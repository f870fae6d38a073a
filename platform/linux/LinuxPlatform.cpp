#include "linux/LinuxPlatform.h"

#include "../src/ProcessRunningApplication.h"
#include "linux/AtspiAccessibility.h"
#include "linux/LinuxPermissions.h"
#include "linux/HunspellSpellChecker.h"
#include "linux/LinuxInstanceRegistry.h"
#include "linux/LinuxPower.h"
#include "linux/LocalSocketNotificationCenter.h"
#include "linux/LogindSessionEnd.h"
#include "linux/PortalColorScheme.h"
#include "linux/PromptWakeups.h"
#include "linux/PulseSoundPlayer.h"
#include "linux/PulseAudioInput.h"
#include "linux/QtPasteboard.h"
#include "linux/SecretKeyStore.h"
#include "linux/X11ModifierFlags.h"
#include "linux/X11Workspace.h"
#include "linux/QtScreens.h"
#include "linux/XcbHoverZones.h"
#include "linux/X11WindowInput.h"
#include "linux/QtWindowCapture.h"
#include "linux/TesseractRecognizer.h"
#include "linux/XiEventTap.h"
#include "linux/XTestKeyPoster.h"
#include "linux/XkbInputSources.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <X11/Xlib.h>
#include <glib.h>
#include <xcb/xcb.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <utility>

namespace murmelo::linuxdesktop {

bool displayAnswers(const QByteArray& display, double seconds) {
    // Xlib waits without end for a server that accepts the connection and never answers (a
    // stopped X server, a dead ssh tunnel): the connection is tried on a thread of its own,
    // left behind when the time is up; it ends its connection itself if the answer comes late.
    struct Probe {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        bool answered = false;
    };
    auto probe = std::make_shared<Probe>();
    try {
        std::thread([probe, display] {
            Display* connection = XOpenDisplay(display.isEmpty() ? nullptr : display.constData());
            if (connection) XCloseDisplay(connection);
            std::lock_guard lock(probe->mutex);
            probe->done = true;
            probe->answered = connection != nullptr;
            probe->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    std::unique_lock lock(probe->mutex);
    probe->ended.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return probe->done; });
    return probe->answered;
}

namespace {
// The platform of the list that Qt will take: the first whose display is there; nothing when none.
std::optional<QByteArray> platformTaken(const QByteArray& platforms) {
    const auto set = [](const char* name) { return !qgetenv(name).isEmpty(); };
    for (const QByteArray& entry : platforms.split(';')) {
        const QByteArray name = entry.split(':').value(0).trimmed();
        if (name == "xcb") {
            if (set("DISPLAY")) return name;
        } else if (name.startsWith("wayland")) {
            // The compositor's socket, as the client library finds it.
            QByteArray socket = qgetenv("WAYLAND_DISPLAY");
            if (socket.isEmpty()) socket = "wayland-0";
            if (!socket.startsWith('/')) {
                const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
                if (runtime.isEmpty()) continue;
                socket = runtime + '/' + socket;
            }
            struct stat st {};
            if (::stat(socket.constData(), &st) == 0 && S_ISSOCK(st.st_mode)) return name;
        } else if (!name.isEmpty()) {
            return name;  // offscreen, minimal, vnc...: Qt's to judge
        }
    }
    return std::nullopt;
}
}  // namespace

bool platformHasDisplay(const QByteArray& platforms) { return platformTaken(platforms).has_value(); }

bool platformIsX11(const QByteArray& platforms) { return platformTaken(platforms) == QByteArray("xcb"); }

bool onX11Display() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::platformName() == QLatin1String("xcb");
}

namespace {
QString& chosenLayoutOwner() {
    static QString name;
    return name;
}
}  // namespace

QString layoutSwitchOwner() { return chosenLayoutOwner(); }

namespace {
void (*g_onDisplayLost)() = nullptr;
xcb_connection_t* g_qtConnection = nullptr;
XTestKeyPoster* g_keyPoster = nullptr;

// The key codes the poster mapped live in the server, not in us: when only the application's
// connection broke (the server still runs), they are given back on the poster's own. Once:
// the poster's connection failing meanwhile comes back here through Xlib's fatal route.
// The main loop and the key stream's reader can both meet the broken connection at once: one
// of them gives the keys back, the other goes on to the end.
void giveKeysBackOnLoss() {
    static std::atomic<bool> tried{false};
    if (tried.exchange(true) || !g_keyPoster || !g_keyPoster->connectionIntact()) return;
    g_keyPoster->releaseTwins();
}

[[noreturn]] void endOfLostDisplay() {
    giveKeysBackOnLoss();
    g_onDisplayLost();
    std::_Exit(1);
}

// Xlib's fatal-error route, for Qt's display and ours alike (the handler is process-wide).
int onXlibIOError(Display*) { endOfLostDisplay(); }

// Qt's event loop ends with exit(1) when its connection broke, without asking Xlib. Registered
// once start-up has run, so it runs before the destructors of what start-up built.
void onExitAfterDisplayLost() {
    if (g_qtConnection && xcb_connection_has_error(g_qtConnection)) endOfLostDisplay();
}

// Qt's connection broken is seen in the main loop before Qt's own handling of it, which calls
// exit(): what must be written is then written with every object still whole. Inside exit()
// the statics made after start-up are already destroyed; finishing a meeting there met
// destroyed objects and could hang until the lost display's bound ended the process.
bool qtConnectionBroken() { return g_qtConnection && xcb_connection_has_error(g_qtConnection); }

gboolean lossPrepare(GSource*, gint* timeout) {
    *timeout = -1;
    return qtConnectionBroken();
}

gboolean lossCheck(GSource*) { return qtConnectionBroken(); }

gboolean lossDispatch(GSource*, GSourceFunc, gpointer) {
    endOfLostDisplay();
}

GSourceFuncs g_lossFuncs = {lossPrepare, lossCheck, lossDispatch, nullptr, nullptr, nullptr};

// The source above can miss it: the connection may break while Qt's own source is being
// dispatched. Qt then warns that its connection broke and calls exit() right after, on the
// main thread; the warning is printed as always and the end taken here instead.
QtMessageHandler g_previousMessages = nullptr;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_previousMessages) g_previousMessages(type, context, text);
    else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    auto* app = QCoreApplication::instance();
    if (type == QtWarningMsg && app && QThread::currentThread() == app->thread() && qtConnectionBroken())
        endOfLostDisplay();
}

// Ahead of Qt's sources: a ready source of a higher priority keeps the lower ones from being
// dispatched in the same round. Only where Qt's main loop is GLib's.
void watchForBrokenConnection() {
    auto* dispatcher = QAbstractEventDispatcher::instance(qGuiApp->thread());
    if (!dispatcher || !dispatcher->inherits("QEventDispatcherGlib")) return;
    GSource* source = g_source_new(&g_lossFuncs, sizeof(GSource));
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}
}  // namespace

void giveKeyCodesBackAtDeath() { XTestKeyPoster::releaseTwinsAtDeath(); }

void endAtOnceWhenDisplayLost(void (*onLost)()) {
    if (!onLost || g_onDisplayLost || !onX11Display()) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return;
    g_onDisplayLost = onLost;
    g_qtConnection = x11->connection();
    // When the event loop ends the connection is still open: a broken one ends the process
    // here, before any destructor; an intact one is closed with the application object, and
    // the exit handler must not read it afterwards (freed, it would read as broken, and every
    // quit and one-shot mode would end with status 1).
    QObject::connect(qGuiApp, &QCoreApplication::aboutToQuit, [] {
        if (g_qtConnection && xcb_connection_has_error(g_qtConnection)) endOfLostDisplay();
        g_qtConnection = nullptr;
    });
    // An application object ended without its loop's end leaves nothing to read either.
    QObject::connect(qGuiApp, &QObject::destroyed, [] { g_qtConnection = nullptr; });
    // Replaces the handler Qt set when it opened its display.
    XSetIOErrorHandler(onXlibIOError);
    watchForBrokenConnection();
    g_previousMessages = qInstallMessageHandler(onQtMessage);
    // Once now, for a display lost during start-up, and once after it, to run before the
    // destructors of what start-up built; the first to run ends the process.
    std::atexit(onExitAfterDisplayLost);
    QTimer::singleShot(0, qGuiApp, [] { std::atexit(onExitAfterDisplayLost); });
}

namespace {

// What reading and answering keys takes: the layouts and who switches them, synthetic keys, the
// key stream and the modifier state.
void installKeyPath(X11Workspace* workspace, QtPasteboard* pasteboard) {
    auto* sources = new XkbInputSources;
    if (sources->isConnected()) {
        const LayoutOwner owner = chooseLayoutOwner(sessionProbe());
        chosenLayoutOwner() = layoutOwnerName(owner);
        qInfo("input sources: layouts are switched through %s", qPrintable(layoutOwnerName(owner)));
        sources->setLayoutSwitch(makeLayoutSwitch(owner));
        InputSources::install(sources);
    }
    auto* poster = new XTestKeyPoster;
    if (workspace->isConnected()) poster->setFrontApplicationIds([workspace] { return workspace->frontApplicationIds(); });
    if (poster->isConnected()) {
        KeyEventPoster::install(poster);
        // Kept for the life of the process (services may post until its end), but the key
        // codes it mapped are the server's: every quit gives them back (SIGTERM, SIGINT and
        // SIGHUP take the quit too), and a lost display on the poster's own connection.
        g_keyPoster = poster;
        QObject::connect(qGuiApp, &QCoreApplication::aboutToQuit, poster, [poster] {
            if (poster->connectionIntact()) poster->releaseTwins();
        });
    }
    poster->setPrimaryMirror([pasteboard] { return pasteboard->mirrorToPrimary(); });
    auto* tap = new XiEventTap;
    if (poster->isConnected()) {
        tap->setOrderedPoster(poster);
        poster->setKeyStream(tap);
    }
    EventTap::install(tap);
    auto* modifiers = new X11ModifierFlags;
    if (modifiers->isConnected()) ModifierFlags::install(modifiers);
}

}  // namespace

void installRunningApplication(const QString& appId) {
    static ProcessRunningApplication app(appId);
    RunningApplication::install(&app);
}

void installLinuxPlatform(const QString& appId, const QStringList& spellSetFolders, bool keyPath) {
    installRunningApplication(appId);
    static LinuxPower power;
    Power::install(&power);
    static LinuxInstanceRegistry instances;
    InstanceRegistry::install(&instances);
    static LocalSocketNotificationCenter notifications;
    DistributedNotificationCenter::install(&notifications);
    static LogindSessionEnd sessionEnd;
    SessionEnd::install(&sessionEnd);
    static PortalColorScheme colorScheme;
    ColorScheme::install(&colorScheme);
    // The microphone needs no display. Kept for the life of the process: its PulseAudio
    // thread may still be delivering while statics are destroyed.
    AudioInput::install(new PulseAudioInput);
    // Kept for the life of the process: the cue queue may still be playing at exit.
    SoundPlayer::install(new PulseSoundPlayer);
    // Kept for the life of the process: a lexicon load may still be asking it on its thread.
    SpellChecker::install(new HunspellSpellChecker({QStringLiteral("/usr/share/hunspell")}, spellSetFolders));
    // The key store needs the session bus, not a display.
    static SecretKeyStore keys;
    KeyStore::install(&keys);
    // Recognition needs no display; the engine loads on first use.
    TextRecognizer::install(new TesseractRecognizer);
    if (!onX11Display()) return;
    // Every key is read and answered on this thread: under load each of its wake-ups would
    // otherwise wait behind the busy programs, and a correction takes several.
    if (keyPath) {
        const PromptWakeups prompt = askForPromptWakeups();
        if (prompt.granted)
            qInfo("scheduler: the key path wakes promptly (a %ld µs slice)", prompt.sliceMicroseconds);
        else
            qInfo("scheduler: no short slice for the key path (%s); under load corrections wait for busy programs",
                  prompt.ownPolicy ? "the program runs under a policy of its own"
                  : prompt.error  ? std::strerror(prompt.error)
                                  : "the kernel has no custom slices");
    }

    // Kept for the life of the process; the X connections close with it.
    Screens::install(new QtScreens);
    auto* zones = new XcbHoverZones;
    if (zones->connected()) HoverZones::install(zones);
    auto* workspace = new X11Workspace;
    if (workspace->isConnected()) Workspace::install(workspace);
    WindowCapture::install(new QtWindowCapture);
    WindowInput::install(new X11WindowInput);
    auto* pasteboard = new QtPasteboard;
    Pasteboard::install(pasteboard);
    if (keyPath) installKeyPath(workspace, pasteboard);
    auto* ax = new AtspiAccessibility;
    if (ax->isConnected()) Accessibility::install(ax);
    Permissions::install(new LinuxPermissions([ax] { return ax->isProcessTrusted(); }));
}

}  // namespace murmelo::linuxdesktop

#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace murmelo::linuxdesktop {

// Installs the real Linux backends of every platform interface for the running
// application, which identifies itself with appId. Call once, on the main thread, after the
// QApplication exists: the X11 backends (front application, input sources, ...) are
// installed only when Qt runs on an X11 display; elsewhere the interfaces keep their
// inert defaults. The spell checker answers from the word sets in spellSetFolders
// ("<language>.spell") where they exist. A one-shot run of the program (keyPath false) reads no
// keys: the key path (layouts and who switches them, synthetic keys, the key stream, modifiers,
// its scheduling) is not set up, asks nothing of the session bus and says nothing on the terminal.
void installLinuxPlatform(const QString& appId, const QStringList& spellSetFolders = {}, bool keyPath = true);
// Only the running application's identity (installLinuxPlatform installs it too): what the log
// needs to find the program's own log before anything else is set up.
void installRunningApplication(const QString& appId);

// Who switches the keyboard layouts, as installLinuxPlatform chose it ("XKB", "GNOME Shell",
// ...); empty when no input sources were installed.
QString layoutSwitchOwner();

// Whether the X server named by display (empty: DISPLAY) accepts a connection and answers
// within the given seconds. Asked before Qt starts, which aborts the process when it cannot
// connect and waits for ever on a server that never answers.
inline constexpr double DISPLAY_ANSWER_SECONDS = 4.0;
bool displayAnswers(const QByteArray& display = {}, double seconds = DISPLAY_ANSWER_SECONDS);

// Whether one of Qt's platforms named in platforms (QT_QPA_PLATFORM: "xcb", "wayland;xcb",
// "offscreen", ...) has its display: xcb a DISPLAY, wayland a compositor's socket. Other
// platforms are Qt's to judge.
bool platformHasDisplay(const QByteArray& platforms);
// Whether Qt will take X11 of those platforms: xcb is the first whose display is there ("xcb",
// "wayland;xcb" without a compositor's socket).
bool platformIsX11(const QByteArray& platforms);

// Whether Qt runs on an X11 display (the xcb platform).
bool onX11Display();

// When the X server goes away, Xlib and Qt end the process with exit() from whichever thread
// noticed first, and the static destructors then run under threads still drawing and
// reading X: the program dies of SIGSEGV instead of ending. This routes both ways out to
// onLost, which must end the process at once (it never returns); Qt's broken connection is
// caught in the main loop before Qt's exit(), where every object is still whole. Call on the main thread after
// installLinuxPlatform and after queueing the start-up: Xlib's route is taken at once, Qt's once
// the queued start-up has run. Nothing happens off an X11 display.
void endAtOnceWhenDisplayLost(void (*onLost)());

// For a death handler (async-signal-safe: one write): unmaps the key codes the key poster
// keeps mapped, on a connection of its own that nothing else writes on. Nothing once they
// were given back, or when none are mapped.
void giveKeyCodesBackAtDeath();

}  // namespace murmelo::linuxdesktop

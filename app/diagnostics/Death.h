#pragma once
#include <QString>
#include <optional>

namespace murmelo {

// The children whose process ids the death handlers kill: the two servers and the agent program
// of a screen reply. The raw value is the slot.
enum class DeathChild : int { whisperServer = 0, corrector = 1, codexAgent = 2 };
inline constexpr int DEATH_CHILD_COUNT = 3;
std::optional<DeathChild> deathChildFromRaw(int raw);

// Sends SIGTERM (the session ending) and SIGHUP (the terminal closed; left alone when it is
// ignored, as under nohup) to the orderly quit on the main thread; a second one while that
// runs is a death like any other. Needs the application object; calling it again is harmless.
void installQuitSignals();

// Installs the handlers for fatal signals, normal exit and uncaught exceptions, and the quit
// signals' when they are not in place yet. Once, at start-up, after the log path is known.
void installDeathLogging();

// The display went away: finishes what the orderly quit would write (a meeting being recorded)
// on the main thread, kills the children, removes the primed recording, writes the line and
// ends the process at once, without the exit handlers and destructors that would run under
// threads still using the lost connection. Any thread; never returns: another thread hands
// the work to the main thread and waits for it, up to LOST_DISPLAY_MAIN_WAIT seconds.
[[noreturn]] void dieOfLostDisplay();
inline constexpr double LOST_DISPLAY_MAIN_WAIT = 10.0;

// After the event loop of an orderly quit: gives work still running on the global thread
// pool up to `seconds` and answers the status once it is done. Such work can deliver nothing
// any more, yet the application object would wait for it without a bound as it goes; past
// the bound the children go and the primed recording is removed as at any exit, the log says
// so, and the process ends at once with the status. Main thread.
int awaitBackgroundWorkAtExit(int status, double seconds);
inline constexpr double EXIT_BACKGROUND_WAIT = 3.0;

// What else a dying process undoes in the world outside it (the key codes the key poster
// mapped): async-signal-safe, run by the death handlers with the children's end. Main thread,
// once at start-up.
void setDeathCleanup(void (*cleanup)());

// The recording file prepared for the next dictation, deleted at death. Paths of 1024
// UTF-8 bytes or more are not remembered (and forget an earlier one).
void rememberPrimedForDeath(const QString& path);
void forgetPrimedForDeath();
std::optional<QString> primedPathForDeath();

// The registry of the children. Any thread; lock-free, readable from a signal handler.
// A registered child is signalled through a process descriptor taken when it is
// remembered, so a process id reused after the server ended is never killed.
void rememberChildForDeath(DeathChild child, qint32 pid);
void forgetChildForDeath(DeathChild child, qint32 ifPid);
qint32 childPidForDeath(DeathChild child);

}  // namespace murmelo

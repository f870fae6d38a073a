#pragma once
#include "platform/Processes.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace murmelo {

// Other programs that watch or grab the keyboard and edit the same keystrokes as the
// switcher: layout switchers and key remappers. Found by process name in the process table,
// reported in the log when the set changes and kept as a warning line in the status menu.
// Main thread only.
namespace InputRivals {

struct Known {
    QString process;  // the executable's name as the process table shows it
    QString name;     // what the user reads
    // Remaps the input devices themselves: run as a system service (by root, outside any
    // login session) it edits the keys of every session.
    bool device = false;
};
// Our list of Linux layout switchers and key remappers.
const QList<Known>& known();

// A rival is seldom started or ended while the session runs: the table's walk (some thousands
// of system calls on a busy desktop) is not worth more than one every few minutes.
inline constexpr double checkInterval = 300.0;

// The display name of a process, when it is a known rival.
std::optional<QString> rivalName(const ProcessRow& row);
// The rivals of the table, our own process excluded: those in this session (the same
// display, or where the display cannot be read the same login session; a device remapper
// running as a system service counts for every session), sorted distinct names; and those
// of other sessions, each named with its display ("дисплей :1", "другой сеанс" when unknown).
struct Scan {
    QStringList here;
    QStringList elsewhere;
};
Scan scan(const Processes& processes);
// The rivals in this session.
QStringList running(const Processes& processes);
// Those of the process table, then the programs that hold a chord of ours (OwnedChords).
QStringList running();
// Logs and refreshes the menu line when the set changed, or always when forced.
void report(bool force = false);
// report(), with the process table read through the runner start() was given (any thread)
// and the finding told on the main thread; with none, at once. Asked while a check is under
// way, that check's finding serves.
void check(bool force = false);
// The forced first check, then one every checkInterval for the life of the process, each
// through background; with none they run whole on the main thread.
void start(std::function<void(std::function<void()>)> background = {});
// The warning for the last reported set; none while it is empty.
std::optional<QString> menuLine();
// Sets the status menu's rival line to menuLine(), hidden when there is none.
void refreshRivalItem();
const QStringList& lastReported();
void resetForTesting();

}  // namespace InputRivals
}  // namespace murmelo

#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace murmelo::linuxdesktop {

// Which spare key codes a running program has given symbols (the key poster's twins), kept on
// the X root window so that a copy that died without unmapping them (killed, crashed) leaves
// them to the next start to take back. One line per poster: the host, the process id and its
// start time (a later process with the same id is another owner), a serial for posters of one
// process, then "keycode:keysym" for each key code and the first symbol it was given.
namespace KeyTwinRecord {

inline constexpr const char* PROPERTY = "_MURMELO_KEY_TWINS";

struct Owner {
    QString host;
    qint64 pid = 0;
    quint64 started = 0;  // the process's start time, in clock ticks after boot
    int serial = 0;
    bool operator==(const Owner&) const = default;
};

struct Entry {
    Owner owner;
    std::vector<std::pair<int, unsigned long>> codes;  // key code, the first symbol it was given
    bool operator==(const Entry&) const = default;
};

// The property's text, one entry per line; malformed lines are skipped.
std::vector<Entry> parse(const QString& text);
QString format(const std::vector<Entry>& entries);

// This process as an owner: the host name, the id and its start time from /proc.
Owner self(int serial);
// The start time of a running process, 0 when there is none (or /proc cannot tell).
quint64 processStart(qint64 pid);

// The entries whose owners are gone: on this host, with no process of that id and start
// time. Owners on other hosts cannot be asked and are left alone. `started` answers a
// process id's start time (0: no such process).
std::vector<Entry> deadOwners(const std::vector<Entry>& entries, const QString& host,
                              const std::function<quint64(qint64)>& started);

// What is left of the record without the given owners.
std::vector<Entry> without(const std::vector<Entry>& entries, const std::vector<Owner>& owners);

}  // namespace KeyTwinRecord
}  // namespace murmelo::linuxdesktop

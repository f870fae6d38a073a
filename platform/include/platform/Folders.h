#pragma once
#include <QString>

namespace murmelo::Folders {

// The program's folders, by the names its files are known under, in their XDG places.
QString home();
QString userLogs();            // ~/Library/Logs        -> $XDG_STATE_HOME
QString applicationSupport();  // ~/Library/Application Support -> $XDG_DATA_HOME
QString caches();              // ~/Library/Caches      -> $XDG_CACHE_HOME
QString config();              // $XDG_CONFIG_HOME (the defaults file lives below it)
QString temporary();           // $TMPDIR or /tmp
QString autostart();           // $XDG_CONFIG_HOME/autostart
// Sockets, locks and transient files that live only as long as the user's session:
// $XDG_RUNTIME_DIR when it is the user's own and closed to others, else the user's private
// folder in the temporary folder ("murmelo-<uid>", 0700), else, when someone else holds
// that name, a private folder made there by mkdtemp for the life of the process. Never the
// shared temporary folder itself.
QString runtime();
// A folder that is a real folder (no link), the user's own and closed to everyone else.
bool isPrivateFolder(const QString& dir);

// Points every folder above at subfolders of root (home, state, data, cache, config,
// tmp, run), created on demand. Tests use it so that nothing touches the user's files.
void overrideRoot(const QString& root);
void clearOverride();
bool isOverridden();

// Joins a folder and a component with exactly one separator.
QString join(const QString& dir, const QString& component);

// Creates a folder of ours and its missing parents, each readable by the user alone (0700),
// whoever comes first; a folder already there is left as it is. True when it exists.
bool makePrivateFolder(const QString& dir);

// A folder of ours that nothing else may stand in for: made (0700, its missing parents as
// makePrivateFolder makes them) when missing; whatever else has its name (a link, a pipe, a
// file, a folder of another owner or open to others) is set aside, renamed in place to
// "<name>.set-aside-<n>" without being followed, and a new folder made. True when dir is then
// a private folder; setAsideAs gets the name something was set aside under.
bool claimPrivateFolder(const QString& dir, QString* setAsideAs = nullptr);

// Renames whatever stands at path (a link or a pipe is moved itself, never followed) to the
// first free "<path>.set-aside-<n>"; that name, or empty when nothing could be moved.
QString setAside(const QString& path);

}  // namespace murmelo::Folders

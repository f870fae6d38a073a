#pragma once
#include <QString>
#include <optional>

namespace murmelo {

// The source tree this copy was built from (fixed when it was configured); empty in a build
// made for a package, which carries no path of the machine that built it. Tests and benches
// read their fixtures through it.
QString murmeloSourceRoot();

// The developer tree, where a copy running from its build looks for what it has not
// installed. An installed copy (Bundle::isInstalled) and a package's build have none: what
// they run and read comes only from beside the executable, its share/murmelo and lib folders,
// and where the user's settings or environment point, never from a folder another local
// user could have made at the build's path.
std::optional<QString> murmeloDevRoot();
// A path inside the developer tree, when there is one.
std::optional<QString> murmeloDevPath(const QString& relative);
// A path inside the repository: "MURMELO_REPO_ROOT", else "MURMELO_TEST_REPO_ROOT" (each
// only when set and not empty: the user's own environment), else the developer tree.
std::optional<QString> murmeloRepoPath(const QString& relative);

}  // namespace murmelo

#include "base/DevPaths.h"

#include "base/Bundle.h"
#include "platform/Folders.h"

namespace murmelo {

QString murmeloSourceRoot() { return QStringLiteral(MURMELO_SOURCE_ROOT); }

std::optional<QString> murmeloDevRoot() {
    static const QString root = murmeloSourceRoot();
    if (root.isEmpty() || Bundle::isInstalled()) return std::nullopt;
    return root;
}

std::optional<QString> murmeloDevPath(const QString& relative) {
    const auto root = murmeloDevRoot();
    if (!root) return std::nullopt;
    return Folders::join(*root, relative);
}

std::optional<QString> murmeloRepoPath(const QString& relative) {
    QString root = qEnvironmentVariable("MURMELO_REPO_ROOT");
    if (root.isEmpty()) root = qEnvironmentVariable("MURMELO_TEST_REPO_ROOT");
    if (!root.isEmpty()) return Folders::join(root, relative);
    return murmeloDevPath(relative);
}

}  // namespace murmelo

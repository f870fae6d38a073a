#include "base/Bundle.h"

#include "base/BuildStampData.h"
#include "base/DevPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <mutex>

namespace murmelo::Bundle {
namespace {

std::mutex infoMutex;
std::optional<QHash<QString, QString>> testInfo;
std::atomic<int> testInstalled{-1};

const QHash<QString, QString>& builtInInfo() {
    static const QHash<QString, QString> info = [] {
        QHash<QString, QString> h;
        for (const BuildStampData::Entry* e = BuildStampData::entries(); e && e->key; ++e)
            h.insert(QString::fromUtf8(e->key), QString::fromUtf8(e->value));
        return h;
    }();
    return info;
}

// Asked before the application object exists too (whether a copy is installed decides where
// it may look for anything), so the executable's folder comes from the kernel then.
QString executableFolder() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

// The install's prefix: the folder above bin/ for the program, two above for a helper in the
// private folder (<prefix>/lib/murmelo/murmelo-diarize).
QString prefixFolder() {
    const QString folder = executableFolder();
    if (folder.endsWith(QLatin1String("/lib/murmelo"))) return QDir::cleanPath(folder + QStringLiteral("/../.."));
    return QDir::cleanPath(folder + QStringLiteral("/.."));
}

// Where an installed copy keeps its resources: share/murmelo under its prefix
// (<prefix>/bin/murmelo and <prefix>/share/murmelo), whatever the prefix is, so a package
// unpacked anywhere finds its own files.
QString installedResourcesGuess() { return prefixFolder() + QStringLiteral("/share/murmelo"); }

std::optional<QString> installedResources() {
    static const std::optional<QString> path = []() -> std::optional<QString> {
        const QString installed = installedResourcesGuess();
        if (!QFileInfo(installed).isDir()) return std::nullopt;
        return installed;
    }();
    return path;
}

}  // namespace

QString resourcesPath() {
    if (const auto installed = installedResources()) return *installed;
    // A package's build knows no source tree: its resources can only be the installed ones.
    const QString source = murmeloSourceRoot();
    if (source.isEmpty()) return installedResourcesGuess();
    return QDir::cleanPath(source + "/resources");
}

QString resourcePath(const QString& relative) { return QDir(resourcesPath()).filePath(relative); }

QString privateLibraryPath(const QString& file) { return prefixFolder() + QStringLiteral("/lib/murmelo/") + file; }

bool isInstalled() {
    if (const int forced = testInstalled.load(); forced >= 0) return forced == 1;
    return installedResources().has_value();
}

void setInstalledForTesting(std::optional<bool> installed) { testInstalled = installed ? int(*installed) : -1; }

std::optional<QString> infoString(const QString& key) {
    QString value;
    {
        std::lock_guard lock(infoMutex);
        value = testInfo ? testInfo->value(key) : builtInInfo().value(key);
    }
    if (value.isEmpty()) return std::nullopt;
    return value;
}

void setInfoForTesting(std::optional<QHash<QString, QString>> info) {
    std::lock_guard lock(infoMutex);
    testInfo = std::move(info);
}

}  // namespace murmelo::Bundle

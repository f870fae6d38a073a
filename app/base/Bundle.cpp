#include "base/Bundle.h"

#include "base/BuildStampData.h"
#include "base/DevPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace murmelo::Bundle {
namespace {

std::mutex infoMutex;
std::optional<QHash<QString, QString>> testInfo;

const QHash<QString, QString>& builtInInfo() {
    static const QHash<QString, QString> info = [] {
        QHash<QString, QString> h;
        for (const BuildStampData::Entry* e = BuildStampData::entries(); e && e->key; ++e)
            h.insert(QString::fromUtf8(e->key), QString::fromUtf8(e->value));
        return h;
    }();
    return info;
}

// Where an installed copy keeps its resources: share/murmelo beside the folder of the
// executable (<prefix>/bin/murmelo and <prefix>/share/murmelo), whatever the prefix is, so a
// package unpacked anywhere finds its own files.
std::optional<QString> installedResources() {
    static const std::optional<QString> path = []() -> std::optional<QString> {
        if (!QCoreApplication::instance()) return std::nullopt;
        const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() + "/../share/murmelo");
        if (!QFileInfo(installed).isDir()) return std::nullopt;
        return installed;
    }();
    return path;
}

}  // namespace

QString resourcesPath() {
    if (const auto installed = installedResources()) return *installed;
    return QDir::cleanPath(murmeloSourceRoot() + "/resources");
}

QString resourcePath(const QString& relative) { return QDir(resourcesPath()).filePath(relative); }

bool isInstalled() { return installedResources().has_value(); }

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

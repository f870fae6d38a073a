#include "linux/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>

namespace murmelo::linuxdesktop {

bool revealInFileManager(const std::optional<QString>& file, const QString& folder,
                         const std::function<bool(const QUrl&)>& openFolder) {
    const QUrl folderUrl = QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        const bool item = file && !file->isEmpty();
        const QString target = item ? QUrl::fromLocalFile(QFileInfo(*file).absoluteFilePath()).toString(QUrl::FullyEncoded)
                                  : folderUrl.toString(QUrl::FullyEncoded);
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), item ? QStringLiteral("ShowItems") : QStringLiteral("ShowFolders"));
        call.setArguments({QStringList{target}, QString()});
        // A click waits at most this long; a file manager started by the bus answers sooner.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        if (reply.type() == QDBusMessage::ReplyMessage) return true;
    }
    return openFolder && openFolder(folderUrl);
}

}  // namespace murmelo::linuxdesktop

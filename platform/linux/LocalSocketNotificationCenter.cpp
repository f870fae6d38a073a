#include "linux/LocalSocketNotificationCenter.h"

#include "platform/Folders.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <csignal>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace murmelo::linuxdesktop {
namespace {

// Bounded so that a hung observer cannot keep the poster (a copy on its way out) alive.
constexpr int kConnectMs = 500;

}  // namespace

QString LocalSocketNotificationCenter::folder() { return Folders::join(Folders::runtime(), "murmelo-notify"); }

void LocalSocketNotificationCenter::post(const QString& name) {
    QDir dir(folder());
    const QStringList entries = dir.entryList({name + QStringLiteral(".*")}, QDir::System | QDir::Files | QDir::Hidden);
    for (const QString& entry : entries) {
        const QString path = dir.filePath(entry);
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(kConnectMs)) {
            if (socket.error() == QLocalSocket::ConnectionRefusedError) QFile::remove(path);
            continue;
        }
        socket.write(name.toUtf8() + '\n');
        socket.waitForBytesWritten(kConnectMs);
        socket.disconnectFromServer();
        if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kConnectMs);
    }
}

void LocalSocketNotificationCenter::sweepDeadCopies() {
    QDir dir(folder());
    for (const QString& entry : dir.entryList(QDir::System | QDir::Files | QDir::Hidden)) {
        bool number = false;
        const qint64 pid = entry.mid(entry.lastIndexOf(QLatin1Char('.')) + 1).toLongLong(&number);
        if (!number || pid <= 0 || pid > std::numeric_limits<pid_t>::max() || pid == ::getpid()) continue;
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        const QByteArray path = QFile::encodeName(dir.filePath(entry));
        if (::lstat(path.constData(), &info) != 0 || info.st_uid != ::getuid()) continue;
        if (!S_ISSOCK(info.st_mode) && !S_ISREG(info.st_mode)) continue;
        ::unlink(path.constData());
    }
}

void LocalSocketNotificationCenter::addObserver(const QString& name, std::function<void()> handler) {
    Folders::makePrivateFolder(folder());
    if (!swept_) {
        swept_ = true;
        sweepDeadCopies();
    }
    const QString path = Folders::join(folder(), name + QLatin1Char('.') + QString::number(::getpid()));
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!server->listen(path)) {
        delete server;
        return;
    }
    connect(server, &QLocalServer::newConnection, this,
            [this, server, name, handler] { accept(server, name, handler); });
}

QList<QByteArray> LocalSocketNotificationCenter::takeLines(QByteArray& buffer, bool& dropping) {
    QList<QByteArray> lines;
    for (;;) {
        const qsizetype nl = buffer.indexOf('\n');
        if (nl < 0) {
            if (buffer.size() > MAX_LINE) {
                buffer.clear();
                dropping = true;
            }
            return lines;
        }
        if (!dropping && nl <= MAX_LINE) lines << buffer.left(nl);
        dropping = false;
        buffer.remove(0, nl + 1);
    }
}

void LocalSocketNotificationCenter::accept(QLocalServer* server, const QString& name,
                                           const std::function<void()>& handler) {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        auto dropping = std::make_shared<bool>(false);
        auto consume = [socket, buffer, dropping, name, handler] {
            while (socket->bytesAvailable() > 0) {
                buffer->append(socket->read(MAX_LINE));
                for (const QByteArray& line : takeLines(*buffer, *dropping))
                    if (QString::fromUtf8(line) == name) handler();
            }
        };
        connect(socket, &QLocalSocket::readyRead, socket, consume);
        connect(socket, &QLocalSocket::disconnected, socket, [socket, consume] {
            consume();
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0) consume();
    }
}

}  // namespace murmelo::linuxdesktop

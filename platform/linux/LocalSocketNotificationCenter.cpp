#include "linux/LocalSocketNotificationCenter.h"

#include "platform/Folders.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace murmelo::linuxdesktop {
namespace {

// Bounded so that a hung observer cannot keep the poster (a copy on its way out) alive.
constexpr int kConnectMs = 500;

// A socket's address holds at most 107 bytes of path, and Qt makes a listening socket under a
// temporary name some ten bytes longer before it moves it into place. A runtime folder deep
// enough to pass that (a long $TMPDIR where no session folder exists) is reached through this
// process's own descriptor of it instead, /proc/self/fd/N/, which is short wherever the folder
// lies; the socket itself is still made in the folder.
class SocketFolder {
public:
    explicit SocketFolder(const QString& folder) : folder_(folder) {
        if (QFile::encodeName(folder).size() + kLongestEntry + kQtSpare < qsizetype(sizeof(sockaddr_un::sun_path)))
            return;
        fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0) qWarning("notifications: the folder %s could not be opened (%s)", qPrintable(folder), strerror(errno));
    }
    ~SocketFolder() {
        if (fd_ >= 0) ::close(fd_);
    }
    SocketFolder(const SocketFolder&) = delete;
    SocketFolder& operator=(const SocketFolder&) = delete;

    // The address of the entry: its own path when that fits, else through the descriptor.
    QString address(const QString& entry) const {
        if (fd_ < 0) return Folders::join(folder_, entry);
        return QStringLiteral("/proc/self/fd/%1/").arg(fd_) + entry;
    }
    static bool fits(const QString& address) {
        return QFile::encodeName(address).size() + kQtSpare < qsizetype(sizeof(sockaddr_un::sun_path));
    }

private:
    // "<name>.<pid>" for the names this program posts, with room to spare.
    static constexpr qsizetype kLongestEntry = 64;
    // Qt's temporary name beside the socket ("-XXXXXX/s") and the closing zero byte.
    static constexpr qsizetype kQtSpare = 12;
    QString folder_;
    int fd_ = -1;
};

}  // namespace

QString LocalSocketNotificationCenter::folder() { return Folders::join(Folders::runtime(), "murmelo-notify"); }

void LocalSocketNotificationCenter::post(const QString& name) {
    QDir dir(folder());
    const QStringList entries = dir.entryList({name + QStringLiteral(".*")}, QDir::System | QDir::Files | QDir::Hidden);
    if (entries.isEmpty()) return;
    const SocketFolder sockets(folder());
    for (const QString& entry : entries) {
        const QString path = dir.filePath(entry);
        QLocalSocket socket;
        socket.connectToServer(sockets.address(entry));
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
    const QString entry = name + QLatin1Char('.') + QString::number(::getpid());
    const SocketFolder sockets(folder());
    const QString address = sockets.address(entry);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(Folders::join(folder(), entry));
    if (!SocketFolder::fits(address) || !server->listen(address)) {
        // Another copy's start will not reach this one: said, so that the quiet is explained.
        qWarning("notifications: cannot listen for %s at %s (%s)", qPrintable(name),
                 qPrintable(Folders::join(folder(), entry)),
                 SocketFolder::fits(address) ? qPrintable(server->errorString()) : "the path is too long for a socket");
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

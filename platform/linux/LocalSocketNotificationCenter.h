#pragma once
#include "platform/DistributedNotificationCenter.h"

#include <QObject>

class QLocalServer;

namespace murmelo::linuxdesktop {

// Each observer listens on a local socket "<name>.<pid>" in the runtime folder's
// "murmelo-notify"; posting writes the name to every such socket of that name. Sockets
// whose process is gone are removed by the next post.
class LocalSocketNotificationCenter : public QObject, public DistributedNotificationCenter {
    Q_OBJECT
public:
    void post(const QString& name) override;
    void addObserver(const QString& name, std::function<void()> handler) override;

    static QString folder();

    // The whole lines (without their line feed) at the front of what a peer sent, taken out of
    // the buffer. A name is short: a line that grows past MAX_LINE bytes is dropped, the rest of
    // it up to its line feed with it, so that a peer that never ends its line costs no memory.
    static constexpr qsizetype MAX_LINE = 1024;
    static QList<QByteArray> takeLines(QByteArray& buffer, bool& dropping);

private:
    // The sockets of copies that are gone (killed, crashed): each ends in the process id of
    // its copy, and one whose process no longer exists is removed before ours is made.
    static void sweepDeadCopies();
    bool swept_ = false;
    void accept(QLocalServer* server, const QString& name, const std::function<void()>& handler);
};

}  // namespace murmelo::linuxdesktop

#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>

namespace murmelo::test {

// A call to the control interface (org.freedesktop.DBus.Mock) of a python3-dbusmock object
// on the session bus.
inline QDBusMessage callSessionMock(const QString& service, const QString& path, const QString& method,
                                    const QVariantList& args) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Mock"), method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

}  // namespace murmelo::test

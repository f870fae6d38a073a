#include "linux/PortalColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>

namespace murmelo::linuxdesktop {

namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString INTERFACE = QStringLiteral("org.freedesktop.portal.Settings");
const QString NAMESPACE = QStringLiteral("org.freedesktop.appearance");
const QString KEY = QStringLiteral("color-scheme");
// The portal answers at once or not at all; start-up must not hang on a stuck bus.
constexpr int READ_TIMEOUT_MS = 500;

// Read wraps the value in one variant more than ReadOne does; unwrap all of them.
QVariant unwrap(QVariant v) {
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v;
}

}  // namespace

std::optional<bool> PortalColorScheme::fromPortalValue(uint value) {
    if (value == 1) return true;
    if (value == 2) return false;
    return std::nullopt;
}

std::optional<bool> PortalColorScheme::prefersDark() {
    // Windows ask at every paint: the answer is kept while the portal's changes are heard,
    // instead of a round trip on the bus for each frame.
    if (known_) return *known_;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    const bool following = follow();
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("Read"));
    call << NAMESPACE << KEY;
    const QDBusMessage reply = bus.call(call, QDBus::Block, READ_TIMEOUT_MS);
    std::optional<bool> answer;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        bool ok = false;
        const uint scheme = unwrap(reply.arguments().constFirst()).toUInt(&ok);
        if (ok) answer = fromPortalValue(scheme);
    }
    // Also "no portal": its arrival on the bus is heard and asks again.
    if (following && (reply.type() == QDBusMessage::ReplyMessage || reply.type() == QDBusMessage::ErrorMessage))
        known_ = answer;
    return answer;
}

bool PortalColorScheme::follow() {
    if (following_) return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // From whoever owns the portal's name: bound to the name, the match fails while no portal
    // runs yet, and a portal started later would go unheard.
    if (!signalConnected_)
        signalConnected_ = bus.connect(QString(), PATH, INTERFACE, QStringLiteral("SettingChanged"), this,
                                       SLOT(settingChanged(QDBusMessage)));
    if (!watcher_) {
        watcher_ = new QDBusServiceWatcher(SERVICE, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        // A portal that starts, stops or is replaced may answer otherwise.
        connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
            const auto before = known_;
            known_.reset();
            if (handler_ && before && prefersDark() != *before) handler_();
        });
    }
    following_ = signalConnected_;
    return following_;
}

void PortalColorScheme::setChangeHandler(std::function<void()> handler) {
    handler_ = std::move(handler);
    follow();
}

void PortalColorScheme::settingChanged(const QDBusMessage& message) {
    // Taken as the whole message: a slot with a variant among its arguments is refused until
    // the first variant has come over the bus, which leaves a portal absent at the start unheard.
    const QVariantList args = message.arguments();
    if (args.size() < 3 || args[0].toString() != NAMESPACE || args[1].toString() != KEY) return;
    bool ok = false;
    const uint scheme = unwrap(args[2]).toUInt(&ok);
    if (ok) known_ = fromPortalValue(scheme);
    else known_.reset();
    if (handler_) handler_();
}

}  // namespace murmelo::linuxdesktop

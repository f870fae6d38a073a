#pragma once
#include "platform/ColorScheme.h"

#include <QDBusMessage>
#include <QObject>
#include <optional>

class QDBusServiceWatcher;

namespace murmelo::linuxdesktop {

// The desktop portal's "org.freedesktop.appearance" "color-scheme" on the session bus
// (1 prefers dark, 2 prefers light, 0 no preference), followed through its SettingChanged
// signal, which also keeps the last answer up to date (the portal's owner changing drops it).
// Qt 6.4 has no colour-scheme interface of its own.
class PortalColorScheme : public QObject, public ColorScheme {
    Q_OBJECT
public:
    std::optional<bool> prefersDark() override;
    void setChangeHandler(std::function<void()> handler) override;

    // The portal's value as a preference; nothing for "no preference" and unknown values.
    static std::optional<bool> fromPortalValue(uint value);

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    // Listens for the portal's changes and its coming and going; true once its changes are heard.
    bool follow();

    std::function<void()> handler_;
    bool signalConnected_ = false;
    bool following_ = false;
    QDBusServiceWatcher* watcher_ = nullptr;
    // The last answer, while the portal's changes are heard; empty when it must be asked.
    std::optional<std::optional<bool>> known_;
};

}  // namespace murmelo::linuxdesktop

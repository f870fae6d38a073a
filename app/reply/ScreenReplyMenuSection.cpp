#include "reply/ScreenReplyMenuSection.h"

#include "base/Defaults.h"
#include "base/Localization.h"
#include "base/Log.h"
#include "reply/ScreenReplyCoordinator.h"

#include <QAction>

namespace murmelo {
namespace {

QString permissionTitle() {
    return L(QStringLiteral("menu.screenReplyShot.permission"), QStringLiteral("Ответ на экран: разрешить снимок окна…"));
}

QString screenReplyTitle() { return L(QStringLiteral("menu.screenReplyShot"), QStringLiteral("Ответ на экран: снимок окна")); }

QString titleFor(bool on, bool permitted) { return (!on || permitted) ? screenReplyTitle() : permissionTitle(); }

}  // namespace

bool ScreenReplyMenuSection::screenReplyOCREnabled() { return Defaults::shared().boolValue(ScreenReplyOCRPolicy::key); }

QList<MenuEntry> ScreenReplyMenuSection::entries() const {
    const bool on = screenReplyOCREnabled();
    return {MenuEntry::toggle("toggleScreenReplyOCR", titleFor(on, windowOCRHasPermission()), "text.viewfinder", on)};
}

void ScreenReplyMenuSection::trigger(const QString&, QAction* sender) {
    const bool on = screenReplyOCREnabled();
    if (!on || windowOCRHasPermission()) {
        const bool next = !on;
        ScreenReplyOCRPolicy::setEnabled(next);
        sender->setChecked(next);
        sender->setText(titleFor(next, windowOCRHasPermission()));
        return;
    }
    // On without permission: ask for it; the switch stays as it is.
    const bool granted = requestWindowOCRPermission();
    logLine(QStringLiteral("Ответ на экран: запрос разрешения на снимок экрана → ") +
            (granted ? QStringLiteral("true") : QStringLiteral("false")));
    if (!granted) openScreenCaptureSettings();
    sender->setText(windowOCRHasPermission() ? screenReplyTitle() : permissionTitle());
}

void ScreenReplyMenuSection::refresh(StatusMenu& menu) {
    if (QAction* a = menu.action("toggleScreenReplyOCR")) {
        const bool on = screenReplyOCREnabled();
        a->setChecked(on);
        a->setText(titleFor(on, windowOCRHasPermission()));
    }
}

}  // namespace murmelo

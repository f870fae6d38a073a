#include "input/HotkeySign.h"

#include "base/Localization.h"

namespace murmelo {

HotkeySign hotkeySign(qint64 code) {
    // The word on the key is in the interface's language.
    const QString right = L(QStringLiteral("key.word.right"), QStringLiteral("правый"));
    const QString left = L(QStringLiteral("key.word.left"), QStringLiteral("левый"));
    switch (code) {
    case 54: return {QStringLiteral("Ctrl"), right, true};
    case 55: return {QStringLiteral("Ctrl"), left, false};
    case 60: return {QStringLiteral("Shift"), right, true};
    case 61: return {QStringLiteral("Alt"), right, true};
    // No X11 key gives this one, but a stored choice is still drawn.
    case 63: return {QStringLiteral("Fn"), QStringLiteral("fn"), false};
    default: return {QStringLiteral("—"), L(QStringLiteral("key.word.off"), QStringLiteral("выкл")), true};
    }
}

}  // namespace murmelo

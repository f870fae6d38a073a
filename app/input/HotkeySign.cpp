#include "input/HotkeySign.h"

namespace murmelo {

HotkeySign hotkeySign(qint64 code) {
    switch (code) {
    case 54: return {QStringLiteral("Ctrl"), QStringLiteral("right"), true};
    case 55: return {QStringLiteral("Ctrl"), QStringLiteral("left"), false};
    case 60: return {QStringLiteral("Shift"), QStringLiteral("right"), true};
    case 61: return {QStringLiteral("Alt"), QStringLiteral("right"), true};
    // No X11 key gives this one, but a stored choice is still drawn.
    case 63: return {QStringLiteral("Fn"), QStringLiteral("fn"), false};
    default: return {QStringLiteral("—"), QStringLiteral("off"), true};
    }
}

}  // namespace murmelo

#pragma once
// The input sources of the two layouts and the keys the layout tests type.
#include "platform/EventTap.h"
#include "layout/ManualInputSourceProfileV1.h"

namespace murmelo::test {

inline const QString US = ManualInputSourceProfileV1::englishUS;
inline const QString RU = ManualInputSourceProfileV1::russianApple;

// Key codes of the letters the tests type, by position on the US keyboard.
namespace Keys {
inline constexpr qint64 a = 0, h = 4, g = 5, d = 2, b = 11, t = 17, n = 45, semicolon = 41, quote = 39,
                        space = 49, tab = 48, ret = 36, backspace = 51, z = 6;
}

inline InputEvent keyEvent(qint64 code, const QString& text, quint64 flags = 0) {
    InputEvent e;
    e.keyCode = code;
    e.unicode = text;
    e.flags = flags;
    return e;
}

}  // namespace murmelo::test

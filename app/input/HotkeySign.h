#pragma once
#include <QString>
#include <QtGlobal>

namespace murmelo {

// How a hotkey is drawn on a key: the large sign, the small word under it and the side of the
// key both sit on. PC keyboards print words, not symbols, so the signs are the words on the
// keys ("Ctrl", "Alt", "Shift"); the word says which of a pair it is. The settings window and
// the introduction draw keys from this one table.
struct HotkeySign {
    QString sign;
    QString word;
    bool trailing = true;  // legend at the key's trailing edge, else its leading edge
    bool operator==(const HotkeySign&) const = default;
};

// The sign of a hotkey code; a code no hotkey has (the switched-off -1 among them) is "—"
// with "off".
HotkeySign hotkeySign(qint64 code);

}  // namespace murmelo

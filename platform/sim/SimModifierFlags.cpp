#include "sim/SimModifierFlags.h"

namespace murmelo::sim {

namespace {

// The flag each modifier key drives, by virtual key code (both keys of a pair drive one).
quint64 flagOfModifier(int virtualKey) {
    switch (virtualKey) {
    case 54: case 55: return 0x100000;  // Command
    case 56: case 60: return 0x20000;   // Shift
    case 58: case 61: return 0x80000;   // Option
    case 59: case 62: return 0x40000;   // Control
    case 63: return 0x800000;           // Fn
    default: return 0;
    }
}

}  // namespace

void SimModifierFlags::noteChange(int virtualKey, quint64 newFlags) {
    flags = newFlags;
    const quint64 flag = flagOfModifier(virtualKey);
    if (!flag) return;
    if ((newFlags & flag) && !keys.count(virtualKey)) keys.insert(virtualKey);
    else keys.erase(virtualKey);
}

}  // namespace murmelo::sim

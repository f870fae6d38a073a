#pragma once
#include "platform/ModifierFlags.h"

#include <set>

namespace murmelo::sim {

// The session's modifier state, set by the test (or by the simulated tap as modifier
// changes pass through it).
class SimModifierFlags : public ModifierFlags {
public:
    quint64 flags = 0;
    std::set<int> keys;  // the modifier keys held, by virtual key code
    mutable int reads = 0;
    quint64 current() const override {
        ++reads;
        return flags;
    }
    bool keyHeld(int virtualKey) const override {
        ++reads;
        return keys.count(virtualKey) > 0;
    }
    // A modifier change of one key: held when the flags show its kind and it was not held
    // already (the release of one key of a pair whose other key stays down keeps the flag).
    void noteChange(int virtualKey, quint64 newFlags);
};

}  // namespace murmelo::sim

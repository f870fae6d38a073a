#pragma once
#include <array>
#include <cstddef>

namespace murmelo {

// When the person's latest keys went down, by the key events' own times (uptime seconds). A
// gesture that reaches its owner through the main queue asks whether a key came between its
// presses: the keys were noted as they were read, maybe before the gesture's own calls, so the
// order of the calls cannot tell. Main thread only.
class KeyDownTimes {
public:
    static constexpr size_t KEPT = 32;

    void note(double at) {
        times_[next_] = at;
        next_ = (next_ + 1) % KEPT;
        if (count_ < KEPT) ++count_;
    }

    // A key went down after `from` and before `to`. With every kept time later than `to`
    // and older ones forgotten, one may have: the answer is yes, and the gesture is missed
    // rather than made of presses that had a key between them.
    bool anyBetween(double from, double to) const {
        bool allLater = count_ == KEPT;
        for (size_t i = 0; i < count_; ++i) {
            const double t = times_[i];
            if (t > from && t < to) return true;
            if (t <= from) allLater = false;
        }
        return allLater;
    }

private:
    std::array<double, KEPT> times_{};
    size_t next_ = 0;
    size_t count_ = 0;
};

}  // namespace murmelo

#include "linux/HeldLineKeys.h"

#include <algorithm>
#include <chrono>

namespace murmelo::linuxdesktop {

namespace {
// Presses kept for matching: a few seconds cover any wait of either side.
constexpr double kKeptFor = 10.0;
}  // namespace

HeldLineKeys& HeldLineKeys::shared() {
    static HeldLineKeys keys;
    return keys;
}

void HeldLineKeys::setKeys(const std::vector<int>& xKeycodes) {
    std::lock_guard lock(mutex_);
    keys_ = xKeycodes;
    if (keys_.empty()) own_.clear();
}

bool HeldLineKeys::holds(int xKeycode) const {
    std::lock_guard lock(mutex_);
    return std::find(keys_.begin(), keys_.end(), xKeycode) != keys_.end();
}

void HeldLineKeys::ownPress(int xKeycode, double uptime) {
    std::lock_guard lock(mutex_);
    if (std::find(keys_.begin(), keys_.end(), xKeycode) == keys_.end()) return;
    while (!own_.empty() && uptime - own_.front().second > OWN_MAX_AGE) own_.pop_front();
    own_.push_back({xKeycode, uptime});
}

bool HeldLineKeys::takeOwnPress(int xKeycode, double uptime) {
    std::lock_guard lock(mutex_);
    while (!own_.empty() && uptime - own_.front().second > OWN_MAX_AGE) own_.pop_front();
    const auto it = std::find_if(own_.begin(), own_.end(), [&](const auto& o) { return o.first == xKeycode; });
    if (it == own_.end()) return false;
    own_.erase(it);
    return true;
}

bool HeldLineKeys::grabbed(quint32 serverTime, int xKeycode, double uptime) {
    bool keep = true;
    {
        std::lock_guard lock(mutex_);
        while (!presses_.empty() && uptime - presses_.front().at > kKeptFor) presses_.pop_front();
        const auto it = std::find_if(presses_.begin(), presses_.end(), [&](const Press& p) {
            return p.serverTime == serverTime && p.keycode == xKeycode && p.state == Press::State::givenUp;
        });
        if (it != presses_.end()) {
            presses_.erase(it);
            keep = false;
        } else {
            presses_.push_back({serverTime, xKeycode, uptime, Press::State::held});
        }
    }
    changed_.notify_all();
    return keep;
}

bool HeldLineKeys::take(quint32 serverTime, int xKeycode, double uptime, double wait) {
    std::unique_lock lock(mutex_);
    const auto find = [&] {
        return std::find_if(presses_.begin(), presses_.end(), [&](const Press& p) {
            return p.serverTime == serverTime && p.keycode == xKeycode && p.state != Press::State::givenUp &&
                   p.state != Press::State::taken;
        });
    };
    changed_.wait_for(lock, std::chrono::duration<double>(wait), [&] { return find() != presses_.end(); });
    const auto it = find();
    if (it == presses_.end()) {
        // Noted for the grab that may still come: it lets that press go to the application.
        presses_.push_back({serverTime, xKeycode, uptime, Press::State::givenUp});
        return false;
    }
    const bool held = it->state == Press::State::held;
    it->state = Press::State::taken;
    return held;
}

std::vector<int> HeldLineKeys::overdue(double uptime) {
    std::lock_guard lock(mutex_);
    std::vector<int> out;
    for (Press& p : presses_)
        if (p.state == Press::State::held && uptime - p.at >= MAX_HOLD) {
            p.state = Press::State::overdue;
            out.push_back(p.keycode);
        }
    return out;
}

double HeldLineKeys::nextDeadline() const {
    std::lock_guard lock(mutex_);
    for (const Press& p : presses_)
        if (p.state == Press::State::held) return p.at + MAX_HOLD;
    return -1;
}

void HeldLineKeys::clear() {
    std::lock_guard lock(mutex_);
    presses_.clear();
    own_.clear();
}

}  // namespace murmelo::linuxdesktop

#pragma once
#include <functional>
#include <map>
#include <vector>

namespace murmelo {

// Calls every observer registered by id. An observer may remove itself or others while it
// runs: one removed before its turn is not called.
inline void callObservers(std::map<int, std::function<void()>>& observers) {
    std::vector<int> ids;
    ids.reserve(observers.size());
    for (const auto& [id, fn] : observers) ids.push_back(id);
    for (int id : ids) {
        auto it = observers.find(id);
        if (it != observers.end()) it->second();
    }
}

}  // namespace murmelo

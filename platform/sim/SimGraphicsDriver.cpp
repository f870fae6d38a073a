#include "sim/SimGraphicsDriver.h"

#include "platform/MainQueue.h"

#include <utility>

namespace murmelo::sim {

void SimGraphicsDriver::loadAhead(std::function<void(const QString&)> ready) {
    if (loaded_) {
        MainQueue::shared().post([ready = std::move(ready), text = outcome] { ready(text); });
        return;
    }
    if (waiting_.empty()) ++loads;
    waiting_.push_back(std::move(ready));
}

void SimGraphicsDriver::finish() {
    loaded_ = true;
    for (auto& ready : std::exchange(waiting_, {}))
        MainQueue::shared().post([ready = std::move(ready), text = outcome] { ready(text); });
}

}  // namespace murmelo::sim

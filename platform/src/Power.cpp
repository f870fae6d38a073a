#include "platform/Power.h"

#include "platform/Service.h"

#include <vector>

namespace murmelo {
namespace {

// Before a backend is installed nothing can be held and nothing is known.
class NoPower : public Power {
public:
    int createAssertion(PowerAssertionType, const QString&, quint32& id, QString& why) override {
        id = 0;
        why = QStringLiteral("no power backend");
        return -1;
    }
    void releaseAssertion(quint32) override {}
    bool setSleepLock(bool on) override { return !on; }
    std::optional<bool> sleepDisabled() override { return std::nullopt; }
    std::optional<bool> lidClosed() override { return std::nullopt; }
    std::optional<bool> lidCausesSleep() override { return std::nullopt; }
    std::optional<PowerSourceState> powerSource() override { return std::nullopt; }
    void setSleepHandlers(std::function<void()>, std::function<void()>) override {}
};

}  // namespace

int Power::addWakeObserver(std::function<void()> didWake) {
    const int id = nextWakeId_++;
    wakeObservers_.emplace(id, std::move(didWake));
    wakeObserversChanged();
    return id;
}

void Power::removeWakeObserver(int id) {
    wakeObservers_.erase(id);
    wakeObserversChanged();
}

int Power::addSleepObserver(std::function<void()> willSleep) {
    const int id = nextWakeId_++;
    sleepObservers_.emplace(id, std::move(willSleep));
    wakeObserversChanged();
    return id;
}

void Power::removeSleepObserver(int id) {
    sleepObservers_.erase(id);
    wakeObserversChanged();
}

namespace {
void notifyAll(std::map<int, std::function<void()>>& observers) {
    // An observer may remove itself (or another) while it runs.
    std::vector<int> ids;
    for (const auto& [id, fn] : observers) ids.push_back(id);
    for (int id : ids) {
        auto it = observers.find(id);
        if (it != observers.end()) it->second();
    }
}
}  // namespace

void Power::notifyWakeObservers() { notifyAll(wakeObservers_); }

void Power::notifySleepObservers() { notifyAll(sleepObservers_); }

Power& Power::shared() {
    if (auto* p = installedService<Power>()) return *p;
    static NoPower none;
    return none;
}

void Power::install(Power* power) { installService<Power>(power); }

}  // namespace murmelo

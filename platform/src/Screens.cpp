#include "platform/Screens.h"

#include "platform/Observers.h"
#include "platform/Service.h"

namespace murmelo {
namespace {

// Before a backend is installed there is no screen.
class NoScreens : public Screens {
public:
    std::vector<ScreenInfo> screens() const override { return {}; }
    QPointF mouseLocation() const override { return {}; }
    bool compositing() const override { return false; }
};

}  // namespace

int Screens::addChangeObserver(std::function<void()> observer) {
    const int id = nextId_++;
    observers_.emplace(id, std::move(observer));
    return id;
}

void Screens::removeChangeObserver(int id) { observers_.erase(id); }

int Screens::addCompositingObserver(std::function<void()> observer) {
    const int id = nextId_++;
    compositingObservers_.emplace(id, std::move(observer));
    return id;
}

void Screens::removeCompositingObserver(int id) { compositingObservers_.erase(id); }

void Screens::notifyChanged() { callObservers(observers_); }

void Screens::notifyCompositingChanged() { callObservers(compositingObservers_); }

QRectF Screens::toNative(const QRectF& rect) const {
    const auto all = screens();
    const double top = all.empty() ? 0 : all.front().frame.bottom();  // maxY of the first screen
    return QRectF(rect.x(), top - (rect.y() + rect.height()), rect.width(), rect.height());
}

Screens& Screens::shared() {
    if (auto* s = installedService<Screens>()) return *s;
    static NoScreens none;
    return none;
}

void Screens::install(Screens* screens) { installService<Screens>(screens); }

}  // namespace murmelo

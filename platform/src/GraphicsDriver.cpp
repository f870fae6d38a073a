#include "platform/GraphicsDriver.h"

#include "platform/MainQueue.h"
#include "platform/Service.h"

namespace murmelo {
namespace {

// Without a display there is no driver to load; the answer says so.
class NoGraphicsDriver : public GraphicsDriver {
public:
    void loadAhead(std::function<void(const QString&)> ready) override {
        MainQueue::shared().post([ready = std::move(ready)] {
            ready(QStringLiteral("драйвер OpenGL заранее не загружался: нет дисплея"));
        });
    }
};

}  // namespace

GraphicsDriver& GraphicsDriver::shared() {
    if (auto* d = installedService<GraphicsDriver>()) return *d;
    static NoGraphicsDriver none;
    return none;
}

void GraphicsDriver::install(GraphicsDriver* driver) { installService<GraphicsDriver>(driver); }

}  // namespace murmelo

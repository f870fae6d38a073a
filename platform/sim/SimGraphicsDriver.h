#pragma once
#include "platform/GraphicsDriver.h"

#include <vector>

namespace murmelo::sim {

// A driver whose loading the test finishes by hand: the answers wait until finish(), and
// then come through the main queue as the real one's do.
class SimGraphicsDriver : public GraphicsDriver {
public:
    int loads = 0;  // loadings started
    QString outcome = QStringLiteral("драйвер OpenGL загружен заранее");

    void loadAhead(std::function<void(const QString&)> ready) override;
    // The loading ends: every waiting answer is posted to the main queue.
    void finish();

private:
    bool loaded_ = false;
    std::vector<std::function<void(const QString&)>> waiting_;
};

}  // namespace murmelo::sim

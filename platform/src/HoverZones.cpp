#include "platform/HoverZones.h"

#include "platform/Service.h"

namespace murmelo {
namespace {

// Before a backend is installed a zone has a frame but nothing ever reaches it.
class UnfeltZone : public HoverZone {
public:
    void setFrame(const QRectF& frame) override { frame_ = frame; }
    QRectF frame() const override { return frame_; }
    void setIgnoresMouse(bool ignores) override { ignores_ = ignores; }
    bool ignoresMouse() const override { return ignores_; }

private:
    QRectF frame_;
    bool ignores_ = false;
};

class NoHoverZones : public HoverZones {
public:
    std::unique_ptr<HoverZone> make() override { return std::make_unique<UnfeltZone>(); }
};

}  // namespace

HoverZones& HoverZones::shared() {
    if (auto* z = installedService<HoverZones>()) return *z;
    static NoHoverZones none;
    return none;
}

void HoverZones::install(HoverZones* zones) { installService<HoverZones>(zones); }

}  // namespace murmelo

#include "layout/LayoutSeam.h"

#include "layout/InputRivals.h"
#include "layout/LayoutAppStats.h"
#include "layout/LayoutSwitcherTap.h"

#include <QThreadPool>

namespace murmelo {

void LayoutSeam::layoutAppStatsFlush() { LayoutAppStats::shared().flush(); }
void LayoutSeam::layoutSwitcherStart() { startLayoutSwitcher(); }
// The repeating checks walk /proc on a pool thread, which ends when idle.
void LayoutSeam::inputRivalsStart() {
    InputRivals::start([](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); });
}

}  // namespace murmelo

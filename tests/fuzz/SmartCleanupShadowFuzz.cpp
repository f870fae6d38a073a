// The clean-up shadow record the settings keep: read back as it may have been left (an older
// version, hand edits, a cut-off write), then counted on with a dictation.
#include "FuzzSupport.h"
#include "base/Defaults.h"
#include "cleanup/SmartCleanupShadowMonitor.h"

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::root();
    const QByteArray bytes = fuzz::bytes(data, size);
    Defaults::shared().set(SmartCleanupShadowMonitor::key, bytes);
    SmartCleanupShadowMonitor monitor;
    const SmartCleanupShadowSnapshot before = monitor.snapshot();
    monitor.observe(QStringLiteral("ну короче мы встретимся завтра"), SmartCleanupMode::clean, QStringLiteral("Встретимся завтра."));
    const SmartCleanupShadowSnapshot after = monitor.snapshot();
    // One more dictation counted, whatever the record held.
    if (after.rulePackVersion == before.rulePackVersion && after.evaluatedCount != before.evaluatedCount + 1) std::abort();
    return 0;
}

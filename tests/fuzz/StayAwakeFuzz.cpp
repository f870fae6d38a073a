// The keep-awake watcher's state files, which the program and its watcher leave for each other:
// the token (deadline and battery floor, a line each) read on every pass of the watcher, and
// the reason a block ended, read once by the program.
#include "FuzzSupport.h"
#include "keepawake/StayAwake.h"
#include "sim/SimPower.h"

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::root();
    static sim::SimPower power;
    static const bool installed = [] {
        Power::install(&power);
        return true;
    }();
    (void)installed;
    const QByteArray bytes = fuzz::bytes(data, size);
    // The first byte picks the battery the pass sees.
    if (!bytes.isEmpty()) power.setBattery(uint8_t(bytes[0]) % 101, (uint8_t(bytes[0]) & 0x80) != 0);
    fuzz::writeFile(StayAwake::tokenPath(), bytes);
    StayAwake::guardPass();
    fuzz::writeFile(StayAwake::reasonPath(), bytes);
    (void)StayAwake::takeLastReason();
    StayAwake::stopGuard();
    return 0;
}

// The IBus daemon's address file in the user's configuration folder, as the layout switch reads
// it: an address and a process id that is one or none.
#include "FuzzSupport.h"
#include "linux/DesktopLayoutSwitch.h"

#include <cstdlib>
#include <limits>
#include <sys/types.h>

using namespace murmelo::linuxdesktop;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    murmelo::fuzz::root();
    const IbusBusFile bus = parseIbusBusFile(murmelo::fuzz::bytes(data, size));
    if (bus.pid < 0 || bus.pid > std::numeric_limits<pid_t>::max()) std::abort();
    (void)ibusEngineFor(bus.address);
    return 0;
}

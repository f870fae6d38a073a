// The voice-bridge companion's token file: whatever it holds, the token read is 64 lower-case
// hex digits or none.
#include "FuzzSupport.h"
#include "dictation/OndrixBridge.h"

#include <cstdlib>

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::root();
    fuzz::writeFile(OndrixBridge::tokenPath(), fuzz::bytes(data, size));
    if (const auto token = OndrixBridge::readToken()) {
        if (token->size() != 64) std::abort();
        for (const QChar c : *token)
            if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) std::abort();
    }
    (void)OndrixBridge::addressedCommand(QString::fromUtf8(fuzz::bytes(data, size)));
    return 0;
}

// What another copy sends on a notification socket, in pieces as they arrive: the lines taken,
// and the buffer never past its bound whatever the peer sends.
#include "FuzzSupport.h"
#include "linux/LocalSocketNotificationCenter.h"

#include <algorithm>
#include <cstdlib>

using murmelo::linuxdesktop::LocalSocketNotificationCenter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    murmelo::fuzz::root();
    // Each byte below 16 at the front is the length of a piece that follows.
    QByteArray buffer;
    bool dropping = false;
    size_t at = 0;
    while (at < size) {
        const size_t piece = std::min<size_t>(size - at, data[at] < 16 ? size_t(data[at]) * 97 + 1 : size - at);
        buffer.append(reinterpret_cast<const char*>(data + at), qsizetype(piece));
        at += piece;
        for (const QByteArray& line : LocalSocketNotificationCenter::takeLines(buffer, dropping))
            if (line.contains('\n') || line.size() > LocalSocketNotificationCenter::MAX_LINE) std::abort();
        if (buffer.size() > LocalSocketNotificationCenter::MAX_LINE) std::abort();
    }
    return 0;
}

// A recognition server's reply, turned into dictation text, and read as the dictation reads it
// with a success and with an error status.
#include "FuzzSupport.h"
#include "dictation/WhisperReply.h"
#include "dictation/WhisperRequest.h"

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::root();
    const QByteArray reply = fuzz::bytes(data, size);
    (void)reassemble(reply);
    (void)reassembleRaw(reply);
    for (const int status : {200, 500}) {
        const RecognitionReply read = readRecognitionReply(status, reply);
        // An error status is never taken for a reply.
        if (status != 200 && read.ok()) std::abort();
    }
    return 0;
}

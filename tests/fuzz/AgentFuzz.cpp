// What the user's agent writes back: its JSON-RPC lines, read one by one as a reply's session
// reads them (the session's own writes go nowhere), and its final message decoded as a reply.
#include "FuzzSupport.h"
#include "reply/CodexActionContract.h"
#include "reply/CodexAppServerClient.h"

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::root();
    const QByteArray input = fuzz::bytes(data, size);
    CodexReplyRequest request{QStringLiteral("Анна: созвонимся?"), QStringLiteral("ответь"), ScreenContextSource::axSelection,
                              ReplyProfile{}, ReplyTaskKind::reply};
    CodexAppServerSession session(request, CodexTaskMode::actionExtraction, [](const QByteArray&, QString*) { return true; },
                                  fuzz::root());
    for (const QByteArray& line : input.split('\n')) {
        session.consumeLine(line);
        if (session.terminalResult()) break;
    }
    session.removeWorkingDirectory();
    (void)CodexActionContract::decodeFinalMessage(QString::fromUtf8(input));
    return 0;
}

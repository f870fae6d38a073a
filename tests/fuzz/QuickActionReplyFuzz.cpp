// The Quick Action reply decoder: the first byte says whether the rest is the server's whole
// reply, or the model's answer put where a well-formed reply carries it (so that the answer's
// own reader is reached as often as the envelope's).
#include "FuzzSupport.h"
#include "ai/QuickActionAPIClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace murmelo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::root();
    if (size == 0) return 0;
    const QByteArray input = fuzz::bytes(data + 1, size - 1);
    QByteArray body = input;
    if (data[0] % 2 == 1) {
        const QJsonObject text{{QStringLiteral("type"), QStringLiteral("output_text")},
                               {QStringLiteral("text"), QString::fromUtf8(input)}};
        const QJsonObject message{{QStringLiteral("type"), QStringLiteral("message")},
                                  {QStringLiteral("content"), QJsonArray{text}}};
        body = QJsonDocument(QJsonObject{{QStringLiteral("output"), QJsonArray{message}}}).toJson(QJsonDocument::Compact);
    }
    const QuickActionOutcome outcome = QuickActionAPIClient::decodeResponse(body);
    if (const auto* result = std::get_if<QuickActionTransformResult>(&outcome)) {
        // What the decoder promises of an answer it accepts.
        if (result->text.isEmpty() || result->actionTitle.isEmpty() || result->text != result->text.trimmed()) std::abort();
    }
    return 0;
}

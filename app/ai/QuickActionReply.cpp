// The decoder of a Quick Action's reply, apart from the client that sends the request: it
// reads only what the server sent, and the fuzz driver links it alone.
#include "ai/QuickActionAPIClient.h"

#include "ai/CloudActionHistory.h"
#include "ai/ResponsesOutput.h"
#include "base/Graphemes.h"

#include <QJsonDocument>

namespace murmelo {
namespace {

using Kind = QuickActionAPIError::Kind;

QuickActionAPIError failure(Kind kind, const QString& message = {}) { return {kind, 0, message}; }

}  // namespace

QuickActionOutcome QuickActionAPIClient::decodeResponse(const QByteArray& body) {
    // A body or an output text that is not JSON is invalidResponse too: the parser's own
    // message would be English and says nothing the user can act on.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) return failure(Kind::invalidResponse);
    const ResponsesOutput output = ResponsesOutput::walk(document.object(), ResponsesOutput::MalformedText::clears);
    if (!output.hasOutputArray) return failure(Kind::invalidResponse);
    if (output.refusal) return failure(Kind::refusal, *output.refusal);
    if (!output.outputText) return failure(Kind::invalidResponse);
    const QJsonDocument answerDocument = QJsonDocument::fromJson(output.outputText->toUtf8());
    if (!answerDocument.isObject()) return failure(Kind::invalidResponse);
    const QJsonObject answer = answerDocument.object();
    const QJsonValue title = answer.value(QStringLiteral("action_title"));
    const QJsonValue text = answer.value(QStringLiteral("text"));
    const QJsonValue language = answer.value(QStringLiteral("output_language"));
    const QJsonValue confirmation = answer.value(QStringLiteral("needs_confirmation"));
    const QJsonValue warning = answer.value(QStringLiteral("warning"));
    if (!title.isString() || !text.isString() || !language.isString() || !confirmation.isBool() || !warning.isString())
        return failure(Kind::invalidResponse);
    QuickActionTransformResult result;
    result.text = text.toString().trimmed();
    result.actionTitle = CloudActionHistory::cleanTitle(title.toString());
    if (result.actionTitle.isEmpty() || result.text.isEmpty() || graphemeCount(result.text) > MAX_SELECTION_CHARACTERS)
        return failure(Kind::invalidResponse);
    result.outputLanguage = language.toString();
    result.needsConfirmation = confirmation.toBool();
    result.warning = warning.toString().trimmed();
    return result;
}

}  // namespace murmelo

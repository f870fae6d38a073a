#pragma once
// Replies of the cloud Responses endpoint, built item by item for the decoders' tests.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace murmelo::test {

inline QJsonObject message(const QJsonArray& parts) { return {{"type", "message"}, {"content", parts}}; }
inline QJsonObject outputText(const QString& text) { return {{"type", "output_text"}, {"text", text}}; }

// A reply whose output holds the given items, with extra top-level fields; an undefined
// status leaves the field out.
inline QByteArray envelope(const QJsonArray& output, const QJsonValue& status = "completed",
                           const QJsonObject& extra = {}) {
    QJsonObject top = extra;
    if (!status.isUndefined()) top.insert("status", status);
    top.insert("output", output);
    return QJsonDocument(top).toJson(QJsonDocument::Compact);
}

}  // namespace murmelo::test

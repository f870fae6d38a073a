#include "meetings/MeetingNotes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The service's reply to a notes request, read: what comes from outside the machine.
namespace murmelo::MeetingNotes {
namespace {

QString withoutBlankEdges(const QString& text) {
    qsizetype from = 0, to = text.size();
    while (from < to && (text[from] == QLatin1Char(' ') || text[from] == QLatin1Char('\t'))) ++from;
    while (to > from && (text[to - 1] == QLatin1Char(' ') || text[to - 1] == QLatin1Char('\t'))) --to;
    return text.mid(from, to - from);
}

}  // namespace

std::optional<QString> text(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) return std::nullopt;
    const QJsonValue output = doc.object().value("output");
    if (!output.isArray()) return std::nullopt;
    QString out;
    for (const QJsonValue& item : output.toArray()) {
        if (item.toObject().value("type").toString() != QStringLiteral("message")) continue;
        for (const QJsonValue& part : item.toObject().value("content").toArray()) {
            const QJsonObject p = part.toObject();
            if (p.value("type").toString() == QStringLiteral("output_text") && p.value("text").isString())
                out += p.value("text").toString();
        }
    }
    if (out.isEmpty()) return std::nullopt;
    return out;
}

bool hasOutput(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() && doc.object().value("output").isArray();
}

std::optional<QString> apiError(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    const QJsonValue message = doc.object().value("error").toObject().value("message");
    if (!doc.isObject() || !message.isString()) return std::nullopt;
    return message.toString();
}

std::optional<QString> incompleteReason(const QByteArray& body) {
    const QJsonObject reply = QJsonDocument::fromJson(body).object();
    if (reply.value("status").toString() != QStringLiteral("incomplete")) return std::nullopt;
    return reply.value("incomplete_details").toObject().value("reason").toString();
}

std::pair<std::optional<QString>, QString> splitTitle(const QString& reply) {
    const QStringList lines = reply.split(QLatin1Char('\n'));
    static const QString marker = QStringLiteral("ЗАГОЛОВОК:");
    for (int i = 0; i < std::min<qsizetype>(3, lines.size()); ++i) {
        QString cleaned = withoutBlankEdges(lines[i]);
        cleaned.remove(QLatin1Char('*'));
        cleaned.remove(QLatin1Char('#'));
        cleaned = withoutBlankEdges(cleaned);
        if (!cleaned.startsWith(marker, Qt::CaseInsensitive)) continue;
        const QString rest = withoutBlankEdges(cleaned.mid(marker.size()));
        const QString body = lines.mid(i + 1).join(QLatin1Char('\n')).trimmed() + QLatin1Char('\n');
        return {rest.isEmpty() ? std::nullopt : std::optional(rest), body};
    }
    return {std::nullopt, reply};
}

QStringList corrections(const QString& notes) {
    static const QString marker = QStringLiteral("ИСПРАВЛЕНО:");
    for (const QString& line : notes.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString cleaned = withoutBlankEdges(line);
        cleaned.remove(QLatin1Char('*'));
        if (cleaned.startsWith(marker, Qt::CaseInsensitive)) return {cleaned.mid(marker.size())};
    }
    return {};
}

}  // namespace murmelo::MeetingNotes

#pragma once
#include "meetings/MeetingStore.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <utility>

namespace murmelo {

// Notes or a short summary of one meeting, made from its local transcript by one request to
// the cloud model and written into the meeting folder under a fixed header. Also builds the
// exact request unsent, so that the user can see what would leave the machine.
namespace MeetingNotes {

enum class Kind { notes, summary };
QString rawValue(Kind kind);
std::optional<Kind> kindFromRaw(const QString& raw);
QString title(Kind kind);
QString fileName(Kind kind);
QString promptFile(Kind kind);
int maxOutput(Kind kind);

QString MODEL();
inline constexpr int MAX_OUTPUT = 4000;
inline const char* const SEND_ARGUMENT = "--meeting-notes-send";
inline const QString BACKEND_PATH = QStringLiteral("meeting-notes");
// The cloud service's Responses endpoint.
QUrl endpoint();
// A transcript is a long upload and a long answer: the transfer may idle this long, and the
// whole exchange ends at the deadline.
inline constexpr double IDLE_TIMEOUT_SECONDS = 180.0;
inline constexpr double DEADLINE_SECONDS = 600.0;

struct Failure {
    enum class Case { notReady, transport, api, noTranscript, noPrompt, emptyAnswer, unreadableAnswer, writeFailed, truncated };
    Case which = Case::transport;
    QString text;  // notReady, transport, api (the service's own message), writeFailed, truncated (its reason)
    int status = 0;
    // What the person reads, in the interface's language, with what to do about it.
    QString description() const;
    // For the log: the description and the service's own words, when it said any.
    QString logText() const;
};

struct Draft {
    QString instructions;
    QString input;
    QJsonObject payload;
    // Where the request goes: the user's own backend on that route, else the endpoint.
    QString destination;
    qint64 characters() const;
    QString readable() const;
};

std::optional<QString> promptText(Kind kind);
std::optional<Draft> draft(const MeetingStore::Folder& folder, Kind kind, Failure* failure);
Draft draft(const QString& transcript, const QString& prompt, const std::optional<MeetingStore::Meta>& meta, Kind kind);
// Blocks the calling thread on the network (never the main thread): the written file's path.
std::optional<QString> send(const MeetingStore::Folder& folder, Kind kind, Failure* failure);
// The setting that allows notes and summaries by the cloud model.
inline const QString CLOUD_KEY = QStringLiteral("meetingNotesCloud");
bool cloudAllowed();
bool wasOffered(const MeetingStore::Folder& folder);
std::optional<QString> text(const QByteArray& body);
// The body is in the service's shape (an object with an output list), text in it or not.
bool hasOutput(const QByteArray& body);
std::optional<QString> apiError(const QByteArray& body);
// Why the service stopped the answer before its end ("max_output_tokens"; empty when it named
// no reason); none when the answer is complete.
std::optional<QString> incompleteReason(const QByteArray& body);
std::pair<std::optional<QString>, QString> splitTitle(const QString& reply);
QString header(const MeetingStore::Folder& folder, Kind kind);
QStringList corrections(const QString& notes);

// Tests shorten the transfer limits (nullopt: the ones above).
void setTimeoutsForTesting(std::optional<std::pair<double, double>> idleAndDeadline);

}  // namespace MeetingNotes
}  // namespace murmelo

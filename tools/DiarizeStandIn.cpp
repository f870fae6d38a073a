// A stand-in for the diarisation tool, taking its command line and writing its output file:
//
//   murmelo-diarize-stand-in process WAV --mode offline --threshold T --output JSON
//
// It cannot tell voices apart. Unscripted, it answers one speaker over the file's speech
// regions, without an embedding: an honest "no split", which leaves the far side one label.
//
// MURMELO_DIARIZE_SCRIPT names a JSON object keyed by the SHA-256 (lower-case hex) of a WAV
// file's bytes; the entry for the file given decides, every member optional:
//   "segments"  written as the output's "segments" as they are
//   "raw"       text written as the whole output file instead
//   "exit"      exit with this status without writing anything
//   "hang"      true: never exit (only a signal ends it)
// MURMELO_DIARIZE_RECORD names a file that gets one line per start: the arguments after the
// program's name, separated by tabs.
#include "StandInArgs.h"
#include "meetings/MeetingSpeech.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <unistd.h>

using namespace murmelo;

namespace {

const char* kProgram = "murmelo-diarize-stand-in";

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

QJsonObject scriptFor(const QByteArray& wav) {
    const QString script = qEnvironmentVariable("MURMELO_DIARIZE_SCRIPT");
    if (script.isEmpty()) return {};
    const QString key = QString::fromLatin1(QCryptographicHash::hash(wav, QCryptographicHash::Sha256).toHex());
    return QJsonDocument::fromJson(readAll(script)).object().value(key).toObject();
}

QJsonArray oneSpeakerOverSpeech(const QString& wav) {
    QJsonArray segments;
    for (const MeetingSpeech::Region& r : MeetingSpeech::regions(MeetingSpeech::levels(wav)))
        segments.append(QJsonObject{{"startTimeSeconds", r.start}, {"endTimeSeconds", r.end}, {"speakerId", "1"}});
    return segments;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() < 3 || args[1] != QLatin1String("process")) standin::usage(kProgram, "usage: process WAV --output JSON");
    const QString wav = args[2];
    QString output;
    args.remove(1, 2);
    standin::Args options(kProgram, args);
    options.read([&](const QString& option) {
        if (option == QLatin1String("--mode") || option == QLatin1String("--threshold")) {
            options.value();
            return true;
        }
        if (option != QLatin1String("--output")) return false;
        output = options.value();
        return true;
    });
    if (output.isEmpty()) standin::usage(kProgram, QStringLiteral("--output is missing"));

    if (const QString record = qEnvironmentVariable("MURMELO_DIARIZE_RECORD"); !record.isEmpty()) {
        QFile f(record);
        if (f.open(QIODevice::Append)) f.write(app.arguments().mid(1).join('\t').toUtf8() + '\n');
    }

    const QByteArray audio = readAll(wav);
    const QJsonObject entry = scriptFor(audio);
    if (entry.value("hang").toBool()) {
        for (;;) ::pause();
    }
    if (entry.contains("exit")) return entry.value("exit").toInt();
    if (entry.contains("raw")) return writeAll(output, entry.value("raw").toString().toUtf8()) ? 0 : 1;
    const QJsonArray segments = entry.contains("segments") ? entry.value("segments").toArray() : oneSpeakerOverSpeech(wav);
    return writeAll(output, QJsonDocument(QJsonObject{{"segments", segments}}).toJson(QJsonDocument::Compact)) ? 0 : 1;
}

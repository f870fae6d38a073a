#include "meetings/MeetingTranscriber.h"

#include "base/Plural.h"
#include "base/Format.h"
#include "base/Localization.h"
#include "base/Log.h"
#include "base/Saturating.h"
#include "base/SerialQueue.h"
#include "meetings/MeetingDiarize.h"
#include "meetings/MeetingEcho.h"
#include "meetings/MeetingPolish.h"
#include "meetings/MeetingVoiceID.h"
#include "platform/MainQueue.h"
#include "stats/MonthlyStats.h"
#include "vocabulary/CorrectorManager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace murmelo::MeetingTranscriber {
namespace {

std::mutex g_servicesMutex;
std::optional<Services> g_testServices;

QString themText() { return L(QStringLiteral("meeting.speaker.them"), QStringLiteral("Собеседник")); }
QString meText() { return L(QStringLiteral("meeting.speaker.me"), QStringLiteral("Я")); }

QString note(const QString& text) { return QStringLiteral("> ") + text + QStringLiteral("\n\n"); }

}  // namespace

Services standardServices() {
    {
        std::lock_guard lock(g_servicesMutex);
        if (g_testServices) return *g_testServices;
    }
    return {RecognitionServer::local(), &CorrectorManager::shared(), std::nullopt,
            [] { return MeetingCapture::shared().isRecording(); }};
}

void setStandardServicesForTesting(std::optional<Services> services) {
    std::lock_guard lock(g_servicesMutex);
    g_testServices = std::move(services);
}

SerialQueue& worker() {
    // Kept for the life of the process, as a run may outlast everything else.
    static SerialQueue* queue = new SerialQueue();
    return *queue;
}

QString dateText(const QDateTime& date) {
    // The interface's language, not the system's: the transcript reads in one language.
    const QLocale locale = Plural::interfaceLocale();
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), QLocale::LongFormat) + QLatin1Char(' ') +
           locale.toString(local.time(), QLocale::ShortFormat);
}

QString durationText(double seconds) {
    // A stored duration may be any number at all: converted saturating, never past 64 bits.
    const qint64 minutes = saturatingWhole(std::round(seconds / 60.0));
    if (minutes <= 0) return L(QStringLiteral("meeting.md.seconds"), QStringLiteral("%d с"), {saturatingWhole(seconds)});
    if (minutes > 59)
        return L(QStringLiteral("meeting.md.hours"), QStringLiteral("%d ч %02d мин"), {minutes / 60, minutes % 60});
    return L(QStringLiteral("meeting.md.minutes"), QStringLiteral("%d мин"), {minutes});
}

QString stamp(double seconds) {
    // Recognition never gives such starts; a bounded stamp all the same.
    const double bounded = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e15) : 0.0;
    const qint64 s = qint64(bounded);
    if (s > 3599) return formatSpec(QStringLiteral("%d:%02d:%02d"), {s / 3600, s % 3600 / 60, s % 60});
    return formatSpec(QStringLiteral("%02d:%02d"), {s / 60, s % 60});
}

double echoShare(int micWords, int keptMicWords) {
    return micWords == 0 ? 0.0 : double(micWords - keptMicWords) / double(micWords);
}

QString markdown(const std::optional<MeetingStore::Meta>& meta, const TranscriptFacts& facts, const std::vector<Line>& lines) {
    QString md = QStringLiteral("# ") +
                 (meta && meta->app ? *meta->app : L(QStringLiteral("meeting.title"), QStringLiteral("Встреча"))) +
                 QStringLiteral("\n\n");
    const QDateTime started = meta ? meta->started : facts.started;
    const double length = facts.seconds > 0                   ? facts.seconds
                          : meta && meta->seconds > 0        ? meta->seconds
                                                              : duration(facts.micPath);
    md += QStringLiteral("_") + dateText(started) + QStringLiteral(" · ") + durationText(length) + QStringLiteral("_\n\n");

    const double share = echoShare(facts.micWords, facts.keptMicWords);
    // With the echo taken out of the sound already, turning the speakers down is no advice.
    if (share >= 0.1)
        md += note(L(QStringLiteral("meeting.md.echo.share"),
                     QStringLiteral("Микрофон слышал колонки: %d%% ваших слов оказались эхом собеседника и убраны."),
                     {int(share * 100)}) +
                   (facts.echoCancelled
                        ? QString()
                        : QLatin1Char(' ') +
                              L(QStringLiteral("meeting.md.echo"),
                                QStringLiteral("Убавьте громкость колонок: собеседник записывается напрямую и от этого не пострадает."))));

    const bool named = meta && !meta->voiceNames.isEmpty();
    const bool recognised = meta && !meta->recognisedVoices.isEmpty();
    if (facts.themLabels) {
        // Words outside every voice carry diarisation's own label, whatever the far side is
        // called elsewhere.
        QSet<QString> distinct;
        int unnamed = 0;
        for (const QString& label : *facts.themLabels) {
            if (label == facts.baseLabel) ++unnamed;
            else distinct.insert(label);
        }
        const int percent = unnamed * 100 / std::max(int(facts.themLabels->size()), 1);
        if (distinct.size() >= 2) {
            const QVariantList args{int(distinct.size()), percent};
            if (named)
                md += note(L(QStringLiteral("meeting.md.voices.named"),
                             QStringLiteral("Дальняя сторона разделена по голосам: %1$d. Имена голосам проставил владелец записи "
                                            "вручную - из звука они не выводятся. Реплики без имени (%2$d%% слов) - там голос не "
                                            "опознан."),
                             args));
            else if (recognised)
                md += note(L(QStringLiteral("meeting.md.voices.byvoice"),
                             QStringLiteral("Дальняя сторона разделена по голосам: %1$d. Имена узнаны по голосу с прошлых встреч, "
                                            "владелец их не подтверждал. Реплики без имени (%2$d%% слов) - там голос не опознан."),
                             args));
            else
                md += note(L(QStringLiteral("meeting.md.voices"),
                             QStringLiteral("Дальняя сторона разделена по голосам: %1$d. Имена им не присвоены. Реплики без номера "
                                            "(%2$d%% слов) - там голос не опознан."),
                             args));
        }
    }
    if (recognised) {
        QStringList names = meta->recognisedVoices.values();
        names.sort();
        md += note(L(QStringLiteral("meeting.md.voices.recognised"),
                     QStringLiteral("Узнаны по голосу с прошлых встреч: %@. Это сходство звучания, а не подпись участника."),
                     {names.join(QStringLiteral(", "))}));
    }
    if (meta && !meta->nameCandidates.isEmpty()) {
        const QString list = meta->nameCandidates.join(QStringLiteral(", "));
        md += note(named || recognised
                       ? L(QStringLiteral("meeting.md.participants.named"),
                           QStringLiteral("В окне звонка были: %@. Имена у реплик стоят там, где владелец записи связал их с "
                                          "голосом; остальные участники названы только этим списком."),
                           {list})
                       : L(QStringLiteral("meeting.md.participants"),
                           QStringLiteral("В окне звонка были: %@. Кто из них что сказал, запись не различает - дальняя сторона "
                                          "записана одним каналом."),
                           {list}));
    }
    md += note(meta && meta->announced
                   ? L(QStringLiteral("meeting.md.announced"), QStringLiteral("Участникам сообщили о записи."))
                   : L(QStringLiteral("meeting.md.not.announced"),
                       QStringLiteral("Отметки о том, что участникам сообщили о записи, нет.")));
    if (facts.micOnly)
        md += note(L(QStringLiteral("meeting.md.miconly"),
                     QStringLiteral("Запись велась только с микрофона: звук компьютера (монитор выхода звуковой системы) "
                                    "записать не удалось. Речь собеседника попала в запись, только если звук шёл через колонки, "
                                    "и по голосам не разделена.")));
    if (facts.failedWindows > 0)
        md += note(L(QStringLiteral("meeting.md.partial"),
                     QStringLiteral("Расшифровка неполная: не распознано окон %1$d из %2$d - в этих местах текста нет."),
                     {facts.failedWindows, facts.windows}));
    for (const Line& line : lines)
        md += QStringLiteral("**") + stamp(line.start) + QLatin1Char(' ') + line.speaker + QStringLiteral(":** ") + line.text +
              QStringLiteral("\n\n");
    if (facts.unreliableSeams > 0)
        md += QStringLiteral("\n---\n\n_") +
              L(QStringLiteral("meeting.md.seams"),
                QStringLiteral("Ненадёжных швов между окнами: %d. В этих местах текст мог потерять слово."),
                {facts.unreliableSeams}) +
              QStringLiteral("_\n");
    return md;
}

Result run(const MeetingCapture::Session& session, const Services& services) {
    QElapsedTimer started;
    started.start();
    const MeetingStore::Folder folder = session.folder();
    const MeetingEcho::EchoFreeMicrophone micFile(session.micURL, session.systemURL);
    const MeetingStitch mic = transcribeChannel(micFile.path(), QStringLiteral("микрофон"), services.recognition);
    const MeetingStitch system =
        session.systemURL ? transcribeChannel(*session.systemURL, QStringLiteral("система"), services.recognition) : MeetingStitch{};
    Result result;
    result.windows = mic.windows + system.windows;
    result.failedWindows = mic.failedWindows + system.failedWindows;
    // A channel with audio of which no window came back has no text at all: a transcript
    // made of the rest would pass for the meeting.
    for (const auto& [stitch, label] : {std::pair{&mic, QStringLiteral("микрофон")}, std::pair{&system, QStringLiteral("система")}}) {
        if (stitch->windows == 0 || stitch->failedWindows < stitch->windows) continue;
        result.failure = L(QStringLiteral("meeting.transcribe.failed.server"),
                           QStringLiteral("Сервер распознавания не ответил ни на одно окно (%@) - запись на месте, "
                                          "расшифровать можно позже."),
                           {label});
        result.seconds = double(started.elapsed()) / 1000.0;
        logLine(formatSpec(QStringLiteral("⚠ встреча: расшифровка не удалась - канал «%@»: не распознано окон %d из %d"),
                           {label, stitch->failedWindows, stitch->windows}));
        return result;
    }
    // The far side's file may start after the microphone's: its words are put on the meeting's
    // time before they meet the owner's. Diarisation reads the file, in the file's own time.
    const std::optional<MeetingStore::Meta> recorded = MeetingStore::read(folder);
    const double farOffset = recorded && std::isfinite(recorded->systemOffset) ? std::clamp(recorded->systemOffset, 0.0, 60.0) : 0.0;
    std::vector<MeetingWord> farWords = system.words;
    for (MeetingWord& w : farWords) {
        w.start += farOffset;
        w.end += farOffset;
    }
    const int kept = dropBleedEnabled() ? int(dropSpeakerBleed(mic.words, farWords).size()) : int(mic.words.size());

    const QString base = themText();
    QString themLabel = base;
    std::optional<QStringList> labels;
    QMap<QString, double> speaking;
    QMap<QString, std::vector<double>> embeddings;
    if (session.systemURL) {
        const std::vector<MeetingDiarize::Segment> segments =
            MeetingDiarize::run(*session.systemURL, services.diarizeWait).value_or(std::vector<MeetingDiarize::Segment>{});
        labels = MeetingDiarize::labels(system.words, segments, base);
        speaking = MeetingDiarize::speakingSeconds(segments, base);
        embeddings = MeetingDiarize::prints(segments, base);
        if (labels) MeetingVoiceID::migrateLegacyNames(folder, base);
    }

    const std::optional<MeetingStore::Meta> meta = MeetingStore::read(folder);
    if (meta && meta->otherName) themLabel = *meta->otherName;

    QMap<QString, QString> recognisedNow;
    if (MeetingVoiceID::isEnabled() && !embeddings.isEmpty()) {
        const std::vector<MeetingVoiceID::Print> prints = MeetingVoiceID::load();
        std::vector<MeetingVoiceID::Voice> candidates;
        for (auto it = embeddings.cbegin(); it != embeddings.cend(); ++it)
            if (!meta || !meta->voiceNames.contains(it.key())) candidates.push_back({it.key(), it.value()});
        const auto assigned = MeetingVoiceID::assign(candidates, prints, MeetingVoiceID::THRESHOLD);
        for (auto it = assigned.cbegin(); it != assigned.cend(); ++it) {
            recognisedNow.insert(it.key(), it->first);
            logLine(formatSpec(QStringLiteral("встреча/голоса: %@ узнан как «%@» (похожесть %.2f)"), {it.key(), it->first, it->second}));
        }
        if (!recognisedNow.isEmpty())
            MeetingStore::update(folder, [&](MeetingStore::Meta& m) { m.recognisedVoices = recognisedNow; });
    }

    std::optional<QStringList> mergeLabels;
    if (labels) {
        mergeLabels = QStringList();
        for (const QString& label : *labels) {
            if (meta && meta->voiceNames.contains(label)) *mergeLabels << meta->voiceNames.value(label);
            else if (recognisedNow.contains(label)) *mergeLabels << recognisedNow.value(label);
            else *mergeLabels << label;
        }
    }

    if (MeetingVoiceID::isEnabled() && meta && !meta->voiceNames.isEmpty())
        for (auto it = meta->voiceNames.cbegin(); it != meta->voiceNames.cend(); ++it)
            if (embeddings.contains(it.key())) MeetingVoiceID::remember(it.value(), embeddings.value(it.key()), folder.name());

    if (!speaking.isEmpty()) MeetingStore::update(folder, [&](MeetingStore::Meta& m) { m.voices = speaking; });

    CorrectorManager& corrector = services.corrector ? *services.corrector : CorrectorManager::shared();
    const bool borrowed = MeetingPolish::borrowCorrector(corrector);
    // Turns go only to the corrector this program started, on the port it got.
    const quint16 correctorPort = MeetingPolish::isEnabled() ? MeetingPolish::provenCorrectorPort(corrector) : 0;
    std::vector<Line> lines = merge(mic.words, farWords, meText(), themLabel, mergeLabels, correctorPort);
    MeetingPolish::returnCorrector(borrowed, corrector);

    TranscriptFacts facts;
    facts.started = session.started;
    facts.seconds = session.seconds;
    facts.micPath = session.micURL;
    facts.micOnly = session.micOnly();
    facts.micWords = int(mic.words.size());
    facts.keptMicWords = kept;
    facts.echoCancelled = micFile.path() != session.micURL;
    facts.themLabels = mergeLabels;
    facts.baseLabel = base;
    facts.unreliableSeams = mic.unreliableSeams() + system.unreliableSeams();
    facts.windows = result.windows;
    facts.failedWindows = result.failedWindows;
    result.markdown = markdown(MeetingStore::read(folder), facts, lines);
    result.seconds = double(started.elapsed()) / 1000.0;
    logLine(formatSpec(QStringLiteral("встреча расшифрована за %.0f с: %d реплик, %d слов"),
                       {result.seconds, qint64(lines.size()), qint64(mic.words.size() + system.words.size())}));
    result.lines = std::move(lines);
    result.unreliableSeams = facts.unreliableSeams;
    result.echoShare = echoShare(facts.micWords, kept);
    return result;
}

Saved runAndSave(const MeetingCapture::Session& session, const Services& services) {
    const Result result = run(session, services);
    Saved saved;
    saved.windows = result.windows;
    saved.failedWindows = result.failedWindows;
    const MeetingStore::Folder folder = session.folder();
    if (result.failure) {
        // Nothing over an earlier transcript, not marked, not counted, no audio swept: the
        // meeting waits for a later run.
        saved.failure = *result.failure;
        return saved;
    }
    const std::optional<MeetingStore::Meta> old = MeetingStore::read(folder);
    const QString path = folder.transcript();
    QString error;
    if (!MeetingStore::writePrivateFile(path, result.markdown.toUtf8(), &error)) {
        logLine(QStringLiteral("⚠ встреча: не удалось сохранить расшифровку — ") + error);
        saved.failure = L(QStringLiteral("meeting.transcribe.failed.write"), QStringLiteral("Расшифровку не удалось сохранить: %@"),
                          {error});
        return saved;
    }
    MeetingStore::update(folder, [&](MeetingStore::Meta& m) {
        m.transcribed = true;
        m.echoShare = result.echoShare;
        m.windows = result.windows;
        m.failedWindows = result.failedWindows;
    });
    // A meeting is counted once, at its first transcript; a recording that never reached its
    // stop says 0 s, and then the session's length (from the audio) is the real one.
    if (old && !old->transcribed) MonthlyStats::noteMeeting(old->seconds > 0 ? old->seconds : session.seconds, old->started);
    logLine(QStringLiteral("встреча: расшифровка сохранена — ") + folder.name() + QLatin1Char('/') + MeetingStore::TRANSCRIPT);
    if (MeetingStore::audioDays() == 0) MeetingStore::sweep(MeetingStore::root(), Clock::shared().now());
    saved.transcript = path;
    return saved;
}

}  // namespace murmelo::MeetingTranscriber

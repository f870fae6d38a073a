#include "meetings/MeetingNotesOffer.h"

#include "base/Localization.h"
#include "base/Plural.h"
#include "base/Log.h"
#include "meetings/MeetingJobs.h"
#include "platform/MainQueue.h"
#include "ui/AlertPresenter.h"
#include "ui/AppState.h"

namespace murmelo::MeetingNotesOffer {
namespace {

QString yes() { return L(QStringLiteral("meeting.notes.ask.yes"), QStringLiteral("Сделать заметки")); }
QString no() { return L(QStringLiteral("meeting.notes.ask.no"), QStringLiteral("Не сейчас")); }
QString failedTitle() { return L(QStringLiteral("meeting.notes.failed.title"), QStringLiteral("Заметки не получились")); }
QString failureBody() {
    return L(QStringLiteral("meeting.notes.failed.body"), QStringLiteral("Расшифровка на месте - попробовать можно позже."));
}

QString blockedTitle() { return L(QStringLiteral("meeting.notes.blocked.title"), QStringLiteral("Отправка в облако выключена")); }
QString blockedBody() {
    return L(QStringLiteral("meeting.notes.blocked.body"),
             QStringLiteral("Заметки делает облачная модель, а отправка сейчас запрещена настройкой. Включить: "
                            "murmelo --meeting-notes-cloud on"));
}

QString yesFor(MeetingNotes::Kind kind) {
    return kind == MeetingNotes::Kind::notes ? yes() : L(QStringLiteral("meeting.summary.ask.yes"), QStringLiteral("Сделать резюме"));
}

// The question before a transcript leaves: what comes of it, how much goes, that it goes whole.
AlertModel askAlert(const MeetingNotes::Draft& draft, MeetingNotes::Kind kind) {
    AlertModel alert;
    alert.style = AlertModel::Style::informational;
    const bool notes = kind == MeetingNotes::Kind::notes;
    alert.title = notes ? L(QStringLiteral("meeting.notes.ask.title"), QStringLiteral("Сделать заметки по встрече?"))
                        : L(QStringLiteral("meeting.summary.ask.title"), QStringLiteral("Сделать резюме встречи?"));
    const QString body = notes ? L(QStringLiteral("meeting.notes.ask.body"),
                                   QStringLiteral("Расшифровка уйдёт языковой модели, и рядом ляжет notes.md: о чём говорили, "
                                                  "решения, задачи, открытые вопросы."))
                               : L(QStringLiteral("meeting.summary.ask.body"),
                                   QStringLiteral("Расшифровка уйдёт языковой модели, и рядом ляжет summary.md: короткое "
                                                  "резюме встречи."));
    const QString size = Plural::format(draft.characters(), QStringLiteral("meeting.notes.ask.size"),
                                        QStringLiteral("Наружу уйдёт %d символ текста встречи."),
                                        QStringLiteral("Наружу уйдут %d символа текста встречи."),
                                        QStringLiteral("Наружу уйдёт %d символов текста встречи."),
                                        {QVariant::fromValue(draft.characters())});
    const QString consent = L(QStringLiteral("meeting.notes.ask.consent"),
                              QStringLiteral("На встрече говорили и другие люди. Расшифровка уйдёт целиком."));
    alert.informative = body + QStringLiteral("\n\n") + size + QStringLiteral("\n") + consent;
    alert.buttons = {yesFor(kind), no(), L(QStringLiteral("meeting.notes.ask.preview"), QStringLiteral("Показать, что уйдёт"))};
    return alert;
}

// What would go, as a file in the meeting's folder shown in the file manager, and the
// question again. Written readable by the user alone; a failed write still asks.
bool previewAndAsk(const MeetingNotes::Draft& draft, const MeetingStore::Folder& folder, MeetingNotes::Kind kind) {
    const QString path = folder.file(PREVIEW_FILE);
    MeetingStore::writePrivateFile(path, draft.readable().toUtf8());
    MeetingJobs::shared().reveal(path);
    AlertModel alert;
    alert.style = AlertModel::Style::informational;
    alert.title = L(QStringLiteral("meeting.notes.preview.title"), QStringLiteral("Это уйдёт целиком"));
    alert.informative = L(QStringLiteral("meeting.notes.preview.body"),
                          QStringLiteral("Файл «что-уйдёт-в-облако.txt» лежит в папке встречи. Посмотри и решай."));
    alert.buttons = {yesFor(kind), no()};
    return AlertPresenter::shared().run(alert) == 0;
}

}  // namespace

void consent(const MeetingStore::Folder& folder, MeetingNotes::Kind kind, std::function<void(bool send)> decided) {
    if (!MeetingNotes::cloudAllowed()) {
        warn(blockedTitle(), blockedBody());
        decided(false);
        return;
    }
    // The user agreed for this meeting before: asked once per meeting.
    if (MeetingNotes::wasOffered(folder)) {
        decided(true);
        return;
    }
    MeetingNotes::Failure failure;
    const std::optional<MeetingNotes::Draft> draft = MeetingNotes::draft(folder, kind, &failure);
    if (!draft) {
        warn(failedTitle(), failure.description());
        decided(false);
        return;
    }
    bool agreed = false;
    switch (AlertPresenter::shared().run(askAlert(*draft, kind))) {
    case 0: agreed = true; break;
    case 2: agreed = previewAndAsk(*draft, folder, kind); break;
    default: break;
    }
    if (agreed) MeetingStore::update(folder, [](MeetingStore::Meta& meta) { meta.notesOffered = true; });
    logLine(QStringLiteral("встреча/") + MeetingNotes::rawValue(kind) + (agreed ? QStringLiteral(": отправка разрешена владельцем")
                                                                              : QStringLiteral(": владелец не разрешил отправку")));
    decided(agreed);
}

void show(const MeetingStore::Folder& folder, std::function<void()> fallback) {
    if (MeetingNotes::wasOffered(folder)) {
        fallback();
        return;
    }
    // Marked before any alert: a declined or failed offer is not repeated.
    MeetingStore::update(folder, [](MeetingStore::Meta& meta) { meta.notesOffered = true; });
    MeetingNotes::Failure failure;
    const std::optional<MeetingNotes::Draft> draft = MeetingNotes::draft(folder, MeetingNotes::Kind::notes, &failure);
    if (!draft) {
        fallback();
        return;
    }
    ask(*draft, folder, std::move(fallback));
}

void showAgain(const MeetingStore::Folder& folder, std::function<void()> done) {
    MeetingNotes::Failure failure;
    const std::optional<MeetingNotes::Draft> draft = MeetingNotes::draft(folder, MeetingNotes::Kind::notes, &failure);
    if (!draft) {
        // Whatever went wrong, there is nothing to make notes from.
        warn(failedTitle(), MeetingNotes::Failure{MeetingNotes::Failure::Case::noTranscript, {}, 0}.description());
        done();
        return;
    }
    ask(*draft, folder, std::move(done));
}

void ask(const MeetingNotes::Draft& draft, const MeetingStore::Folder& folder, std::function<void()> fallback) {
    switch (AlertPresenter::shared().run(askAlert(draft, MeetingNotes::Kind::notes))) {
    case 0: run(folder, std::move(fallback)); return;
    case 2: preview(draft, folder, std::move(fallback)); return;
    default: fallback(); return;
    }
}

void preview(const MeetingNotes::Draft& draft, const MeetingStore::Folder& folder, std::function<void()> fallback) {
    if (previewAndAsk(draft, folder, MeetingNotes::Kind::notes)) run(folder, std::move(fallback));
    else fallback();
}

void run(const MeetingStore::Folder& folder, std::function<void()> then) {
    if (!MeetingNotes::cloudAllowed()) {
        warn(blockedTitle(), blockedBody());
        then();
        return;
    }
    AppState::shared().transcribing(false);
    MeetingJobs& jobs = MeetingJobs::shared();
    jobs.background([folder, then = std::move(then), send = jobs.send, reveal = jobs.reveal] {
        MeetingNotes::Failure failure;
        const std::optional<QString> written = send(folder, MeetingNotes::Kind::notes, &failure);
        if (!written) logLine(QStringLiteral("⚠ встреча/заметки: ") + failure.logText());
        MainQueue::shared().post([written, failure, then, reveal] {
            if (written) {
                AppState::shared().succeeded(false);
                reveal(*written);
            } else {
                AppState::shared().idle();
                warn(failedTitle(), failure.description() + QStringLiteral("\n\n") + failureBody());
            }
            then();
        });
    });
}

void warn(const QString& title, const QString& text) {
    AlertModel alert;
    alert.style = AlertModel::Style::warning;
    alert.title = title;
    alert.informative = text;
    alert.buttons = {L(QStringLiteral("common.ok"), QStringLiteral("Понятно"))};
    AlertPresenter::shared().run(alert);
}

}  // namespace murmelo::MeetingNotesOffer

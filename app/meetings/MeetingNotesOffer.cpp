#include "meetings/MeetingNotesOffer.h"

#include "base/Localization.h"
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

}  // namespace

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
    AlertModel alert;
    alert.style = AlertModel::Style::informational;
    alert.title = L(QStringLiteral("meeting.notes.ask.title"), QStringLiteral("Сделать заметки по встрече?"));
    const QString body = L(QStringLiteral("meeting.notes.ask.body"),
                           QStringLiteral("Расшифровка уйдёт языковой модели, и рядом ляжет notes.md: о чём говорили, "
                                          "решения, задачи, открытые вопросы."));
    const QString size = L(QStringLiteral("meeting.notes.ask.size"), QStringLiteral("Наружу уйдёт %d символов текста встречи."),
                           {QVariant::fromValue(draft.characters())});
    const QString consent = L(QStringLiteral("meeting.notes.ask.consent"),
                              QStringLiteral("На встрече говорили и другие люди. Расшифровка уйдёт целиком."));
    alert.informative = body + QStringLiteral("\n\n") + size + QStringLiteral("\n") + consent;
    alert.buttons = {yes(), no(), L(QStringLiteral("meeting.notes.ask.preview"), QStringLiteral("Показать, что уйдёт"))};
    switch (AlertPresenter::shared().run(alert)) {
    case 0: run(folder, std::move(fallback)); return;
    case 2: preview(draft, folder, std::move(fallback)); return;
    default: fallback(); return;
    }
}

void preview(const MeetingNotes::Draft& draft, const MeetingStore::Folder& folder, std::function<void()> fallback) {
    // Written readable by the user alone; a failed write still shows the alert.
    const QString path = folder.file(PREVIEW_FILE);
    MeetingStore::writePrivateFile(path, draft.readable().toUtf8());
    MeetingJobs::shared().reveal(path);
    AlertModel alert;
    alert.style = AlertModel::Style::informational;
    alert.title = L(QStringLiteral("meeting.notes.preview.title"), QStringLiteral("Это уйдёт целиком"));
    alert.informative = L(QStringLiteral("meeting.notes.preview.body"),
                          QStringLiteral("Файл «что-уйдёт-в-облако.txt» лежит в папке встречи. Посмотри и решай."));
    alert.buttons = {yes(), no()};
    if (AlertPresenter::shared().run(alert) == 0) run(folder, std::move(fallback));
    else fallback();
}

void run(const MeetingStore::Folder& folder, std::function<void()> then) {
    if (!MeetingNotes::cloudAllowed()) {
        warn(L(QStringLiteral("meeting.notes.blocked.title"), QStringLiteral("Отправка в облако выключена")),
             L(QStringLiteral("meeting.notes.blocked.body"),
               QStringLiteral("Заметки делает облачная модель, а отправка сейчас запрещена настройкой. Включить: "
                              "defaults write com.local.murmelo meetingNotesCloud -bool true")));
        then();
        return;
    }
    AppState::shared().transcribing(false);
    MeetingJobs& jobs = MeetingJobs::shared();
    jobs.background([folder, then = std::move(then), send = jobs.send, reveal = jobs.reveal] {
        MeetingNotes::Failure failure;
        const std::optional<QString> written = send(folder, MeetingNotes::Kind::notes, &failure);
        if (!written) logLine(QStringLiteral("⚠ встреча/заметки: ") + failure.description());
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

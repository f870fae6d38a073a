#include "meetings/MeetingNotesOffer.h"

#include "meetings/MeetingJobsTestSupport.h"
#include "ui/AlertPresenter.h"

#include <QFileInfo>

namespace murmelo {
namespace {

using test::readFile;

// Answers the alerts from a script (the index of the button pressed) and keeps what they said.
struct ScriptedAlerts : AlertPresenter {
    QList<int> answers;
    QList<AlertModel> shown;
    int run(const AlertModel& alert) override {
        shown << alert;
        return answers.isEmpty() ? -1 : answers.takeFirst();  // -1: closed without a choice
    }
    QStringList titles() const {
        QStringList out;
        for (const AlertModel& a : shown) out << a.title;
        return out;
    }
};

const QString kAsk = "Сделать заметки по встрече?";
const QString kPreview = "Это уйдёт целиком";
const QString kBlocked = "Отправка в облако выключена";
const QString kFailed = "Заметки не получились";

struct MeetingNotesOfferTest : ::testing::Test {
    test::TestEnvironment env;
    test::ScriptedMeetingJobs jobs{env};
    ScriptedAlerts alerts;
    ScopedService<AlertPresenter> alertScope{alerts};
    int calls = 0;
    std::function<void()> callback() {
        return [this] { ++calls; };
    }
};

TEST_F(MeetingNotesOfferTest, TheChainOfAlertsEndsInOneCallbackOnEveryPath) {
    struct Case {
        const char* name;
        bool cloud;
        QList<int> answers;
        QStringList titles;
        int requests;
        bool preview;
    };
    for (const Case& c : {
             Case{"declined", true, {1}, {kAsk}, 0, false},
             Case{"sent", true, {0}, {kAsk}, 1, false},
             Case{"preview, then declined", true, {2, 1}, {kAsk, kPreview}, 0, true},
             Case{"preview, then sent", true, {2, 0}, {kAsk, kPreview}, 1, true},
             Case{"blocked", false, {0, 0}, {kAsk, kBlocked}, 0, false},
         }) {
        SCOPED_TRACE(c.name);
        jobs.cloud(c.cloud);
        jobs.serve(R"([{"text": "Текст"}])");
        const MeetingStore::Folder f = jobs.meeting(60, QString("Zoom"), true);
        alerts.shown.clear();
        alerts.answers = c.answers;
        calls = 0;
        MeetingNotesOffer::show(f, callback());
        jobs.runWorker();
        EXPECT_EQ(alerts.titles(), c.titles);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(jobs.requests(), c.requests);
        EXPECT_EQ(f.hasNotes(), c.requests == 1);
        const QString preview = f.file(MeetingNotesOffer::PREVIEW_FILE);
        EXPECT_EQ(QFileInfo::exists(preview), c.preview);
        if (c.preview) {
            EXPECT_EQ(QFileInfo(preview).permissions() & 0x0077, 0);
            EXPECT_EQ(QString::fromUtf8(readFile(preview)), MeetingNotes::draft(f, MeetingNotes::Kind::notes, nullptr)->readable());
            EXPECT_TRUE(jobs.revealed.contains(preview));
        }
        if (c.requests == 1) {
            EXPECT_TRUE(jobs.revealed.contains(f.notes()));
        }
    }
}

TEST_F(MeetingNotesOfferTest, TheAskAlertSaysHowMuchLeavesAndWhoElseSpoke) {
    jobs.cloud(true);
    const MeetingStore::Folder f = jobs.meeting(60, QString("Zoom"), true);
    alerts.answers = {1};
    MeetingNotesOffer::show(f, callback());
    ASSERT_EQ(alerts.shown.size(), 1);
    const AlertModel& ask = alerts.shown[0];
    const qint64 characters = MeetingNotes::draft(f, MeetingNotes::Kind::notes, nullptr)->characters();
    EXPECT_GT(characters, QString::fromUtf8(readFile(f.transcript())).size());
    // The count's own form of the sentence ("уйдёт 21 символ", "уйдут 3 символа") is the plural helper's.
    EXPECT_TRUE(ask.informative.startsWith("Расшифровка уйдёт языковой модели, и рядом ляжет notes.md: о чём говорили, "
                                           "решения, задачи, открытые вопросы.\n\nНаружу "))
        << ask.informative.toStdString();
    EXPECT_TRUE(ask.informative.contains(" " + QString::number(characters) + " символ")) << ask.informative.toStdString();
    EXPECT_TRUE(ask.informative.endsWith(" текста встречи.\nНа встрече говорили и другие люди. Расшифровка уйдёт целиком."));
    EXPECT_EQ(ask.buttons, (QStringList{"Сделать заметки", "Не сейчас", "Показать, что уйдёт"}));
}

TEST_F(MeetingNotesOfferTest, ShowOffersOnceShowAgainEveryTime) {
    jobs.cloud(true);
    const MeetingStore::Folder f = jobs.meeting(60, QString("Zoom"), true);
    MeetingNotesOffer::show(f, callback());
    MeetingNotesOffer::show(f, callback());
    EXPECT_EQ(alerts.titles(), QStringList{kAsk});
    EXPECT_TRUE(MeetingStore::read(f)->notesOffered);
    MeetingNotesOffer::showAgain(f, callback());
    EXPECT_EQ(alerts.titles(), (QStringList{kAsk, kAsk}));
    EXPECT_EQ(calls, 3);

    // Without a transcript: show gives up silently (and marks the meeting), showAgain says why.
    const MeetingStore::Folder bare = jobs.meeting(60, std::nullopt, false);
    alerts.shown.clear();
    MeetingNotesOffer::show(bare, callback());
    EXPECT_TRUE(alerts.shown.isEmpty());
    EXPECT_TRUE(MeetingStore::read(bare)->notesOffered);
    MeetingNotesOffer::showAgain(bare, callback());
    ASSERT_EQ(alerts.titles(), QStringList{kFailed});
    EXPECT_EQ(alerts.shown[0].informative, "Нет расшифровки - заметки делать не из чего.");
    EXPECT_EQ(calls, 5);
}

TEST_F(MeetingNotesOfferTest, ABlockedOrFailedSendSaysSoAndLeavesTheTranscript) {
    jobs.cloud(false);
    const MeetingStore::Folder f = jobs.meeting(60, QString("Zoom"), true);
    alerts.answers = {0, 0};
    MeetingNotesOffer::showAgain(f, callback());
    ASSERT_EQ(alerts.titles(), (QStringList{kAsk, kBlocked}));
    // The way it names works on Linux: the one-shot mode that writes the setting.
    EXPECT_EQ(alerts.shown[1].informative, "Заметки делает облачная модель, а отправка сейчас запрещена настройкой. Включить: "
                                           "murmelo --meeting-notes-cloud on");
    EXPECT_EQ(jobs.queued(), 0);

    jobs.cloud(true);
    jobs.serve(R"([{"status": 429, "error": "Rate limit"}])");
    alerts.shown.clear();
    alerts.answers = {0, 0};
    MeetingNotesOffer::showAgain(f, callback());
    jobs.runWorker();
    ASSERT_EQ(alerts.titles(), (QStringList{kAsk, kFailed}));
    EXPECT_EQ(alerts.shown[1].informative, "Сервис заметок занят или лимит запросов исчерпан (ошибка 429). Попробуйте позже.\n\nРасшифровка на месте - попробовать можно позже.");
    EXPECT_TRUE(env.logContains("⚠ встреча/заметки: Сервис заметок занят или лимит запросов исчерпан (ошибка 429). Попробуйте позже. [HTTP 429: Rate limit]"));
    EXPECT_TRUE(f.hasTranscript());
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace murmelo

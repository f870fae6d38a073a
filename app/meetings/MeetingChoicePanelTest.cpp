#include "meetings/MeetingChoicePanel.h"

#include "meetings/MeetingJobsTestSupport.h"
#include "meetings/MeetingNotesOffer.h"
#include "meetings/MeetingsWindow.h"
#include "ui/Symbols.h"

#include <QGuiApplication>
#include <QAbstractButton>
#include <QScreen>
#include <QRegularExpression>

namespace murmelo {
namespace {

using Kind = MeetingNotes::Kind;

const QString kOffHint = "Расшифровка местная. Отправка в облако выключена в настройках, заметки и резюме недоступны.";
const QString kCloudHint = "Расшифровка местная. Заметки и резюме делает облачная модель - расшифровка уйдёт наружу.";

// A card over scripted work, opening a meetings window of its own.
struct MeetingChoicePanelTest : ::testing::Test {
    test::TestEnvironment env;
    test::ScriptedMeetingJobs jobs{env};
    MeetingsWindow meetings;
    ScopedService<MeetingsWindow> meetingsScope{meetings};
    MeetingChoicePanel panel;

    ~MeetingChoicePanelTest() override {
        if (meetings.window()) meetings.window()->hide();
    }
    // The meeting and tab the meetings window was opened on; none while it is closed.
    std::optional<std::pair<QString, std::optional<Kind>>> opened() {
        if (!meetings.window() || !meetings.window()->isVisible()) return std::nullopt;
        std::pair<QString, std::optional<Kind>> at{meetings.state().selected.value_or(""), meetings.state().kind};
        meetings.window()->hide();
        return at;
    }
    bool shown() const { return panel.window() && panel.window()->isVisible(); }
    // Presses a pill of the card as the user would.
    void press(const QString& title) {
        ASSERT_TRUE(panel.window());
        auto* pill = panel.window()->findChild<QAbstractButton*>(title);
        ASSERT_TRUE(pill) << title.toStdString();
        ASSERT_TRUE(pill->isEnabled());
        pill->click();
    }
};

TEST_F(MeetingChoicePanelTest, TheCardTellsTheLengthTheAppAndWhetherTheCloudIsOn) {
    struct Case {
        double seconds;
        std::optional<QString> app;
        bool cloud;
        QString meta, hint;
        double offered = 0;  // a full disk cut the recording short
    };
    for (const Case& c : {Case{1800, "Созвон", false, "30 мин · Созвон", kOffHint}, Case{0, std::nullopt, false, "", kOffHint},
                          Case{1830, "Zoom", true, "31 мин · Zoom", kCloudHint}, Case{20, std::nullopt, true, "20 с", kCloudHint},
                          Case{35.4, "Zoom", true, "записано 35 из 80 с: диск не принял запись · Zoom", kCloudHint, 80.2}}) {
        jobs.cloud(c.cloud);
        const MeetingStore::Folder f = jobs.meeting(c.seconds, c.app, false);
        MeetingStore::update(f, [&](MeetingStore::Meta& m) { m.offeredSeconds = c.offered; });
        panel.show(f);
        EXPECT_EQ(panel.state().title, "Запись готова");
        EXPECT_EQ(panel.state().meta, c.meta);
        EXPECT_EQ(panel.state().hint, c.hint);
        EXPECT_FALSE(panel.state().busy);
        EXPECT_TRUE(shown());
        // Inside the work area, with its own gap at the edge.
        const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(avail.contains(panel.window()->geometry())) << c.meta.toStdString();
    }
}

TEST_F(MeetingChoicePanelTest, AnUntouchedCardHidesAfterNinetySecondsAndANewOneRestartsTheTime) {
    panel.show(jobs.meeting(60, std::nullopt, false));
    env.advance(60);
    panel.show(jobs.meeting(60, std::nullopt, false));
    env.advance(89);
    EXPECT_TRUE(shown());
    env.advance(1);
    EXPECT_FALSE(panel.window());
}

TEST_F(MeetingChoicePanelTest, NotesWithTheCloudOffStartNothingAndTheCardStays) {
    jobs.cloud(false);
    panel.show(jobs.meeting(1800, QString("Созвон"), false));
    press("Заметки");
    EXPECT_EQ(panel.state().hint, "Отправка в облако выключена в настройках");
    EXPECT_FALSE(panel.state().busy);
    EXPECT_EQ(jobs.queued(), 0);
    env.advance(600);
    EXPECT_TRUE(shown());
    // The switch turned meanwhile (in the settings, or by another copy through the file): the
    // card's hint follows it both ways.
    jobs.cloud(true);
    EXPECT_EQ(panel.state().hint, kCloudHint);
    jobs.cloud(false);
    EXPECT_EQ(panel.state().hint, kOffHint);
}

TEST_F(MeetingChoicePanelTest, NotesTranscribeFirstAskTheModelAndOpenTheNotesTab) {
    jobs.cloud(true);
    jobs.serve(R"([{"text": "**ЗАГОЛОВОК:** Планёрка\n\nТекст"}])");
    const MeetingStore::Folder f = jobs.meeting(1800, QString("Созвон"), false);
    panel.show(f);
    press("Заметки");
    EXPECT_EQ(panel.state().hint, "Расшифровываю…");
    EXPECT_TRUE(panel.state().busy);
    // The spinner turns beside the hint, the choices are out of reach; all drawn with our symbols.
    const QWidget* spinner = panel.window()->findChild<QWidget*>("spinner");
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isVisibleTo(panel.window()));
    const struct {
        const char* pill;
        const char* symbol;
    } pills[] = {{"Расшифровать", "text.alignleft"}, {"Заметки", "list.bullet.rectangle"}, {"Резюме", "text.quote"}};
    for (const auto& p : pills) {
        const auto* button = panel.window()->findChild<QAbstractButton*>(p.pill);
        ASSERT_TRUE(button) << p.pill;
        EXPECT_FALSE(button->isEnabled()) << p.pill;
        EXPECT_EQ(button->property("symbol").toString(), p.symbol);
        EXPECT_TRUE(Symbols::has(p.symbol));
    }
    EXPECT_TRUE(Symbols::has(panel.window()->findChild<QWidget*>("close")->property("symbol").toString()));
    env.advance(600);
    EXPECT_TRUE(shown()) << "a busy card does not hide itself";
    // While the question is open nothing is being done, and the card says what it waits for.
    std::optional<std::pair<QString, bool>> whileAsked;
    jobs.alerts.whileShown = [&](const AlertModel&) { whileAsked = std::pair{panel.state().hint, panel.state().busy}; };
    jobs.runWorker();
    EXPECT_EQ(whileAsked, (std::pair{QString("Жду ответа: отправлять ли расшифровку"), false}));
    EXPECT_EQ(jobs.transcribed, QStringList{f.name()});
    // Asked, with how much leaves, once the transcript was there to count.
    ASSERT_EQ(jobs.alerts.shown.size(), 1);
    EXPECT_EQ(jobs.alerts.shown[0].title, "Сделать заметки по встрече?");
    EXPECT_TRUE(jobs.alerts.shown[0].informative.contains(QRegularExpression("Наружу уйд(ёт|ут) \\d+ символ(а|ов)? текста встречи.")));
    EXPECT_EQ(jobs.requests(), 1);
    EXPECT_TRUE(f.hasNotes());
    EXPECT_TRUE(MeetingNotes::wasOffered(f));
    EXPECT_FALSE(panel.window());
    EXPECT_EQ(opened(), (std::pair{f.name(), std::optional<Kind>(Kind::notes)}));
}

// The question comes before anything leaves: declined, nothing is sent; agreed once, the
// meeting is not asked about again; the preview shows what would go.
TEST_F(MeetingChoicePanelTest, NothingLeavesBeforeTheUserAgrees) {
    jobs.cloud(true);
    jobs.serve(R"([{"text": "Коротко"}, {"text": "Ещё"}])");
    const MeetingStore::Folder f = jobs.meeting(60, std::nullopt, true);
    panel.show(f);
    jobs.alerts.answer = 1;  // "Не сейчас"
    press("Резюме");
    EXPECT_EQ(jobs.queued(), 0);
    EXPECT_EQ(jobs.alerts.shown.size(), 1);
    EXPECT_EQ(jobs.alerts.shown[0].title, "Сделать резюме встречи?");
    EXPECT_EQ(jobs.alerts.shown[0].buttons.value(0), "Сделать резюме");
    EXPECT_EQ(panel.state().hint, "Ничего не отправлено.");
    EXPECT_FALSE(panel.state().busy);
    EXPECT_FALSE(MeetingNotes::wasOffered(f));
    // The answer stays on the card whatever the switch does.
    jobs.cloud(false);
    jobs.cloud(true);
    EXPECT_EQ(panel.state().hint, "Ничего не отправлено.");

    // The preview: what would go lies in the folder, shown; declined there too.
    jobs.alerts.answer = 2;
    press("Резюме");
    EXPECT_EQ(jobs.revealed, QStringList{f.file(MeetingNotesOffer::PREVIEW_FILE)});
    EXPECT_EQ(jobs.alerts.shown.size(), 3);
    EXPECT_EQ(jobs.alerts.shown[2].title, "Это уйдёт целиком");
    EXPECT_EQ(jobs.queued(), 0);

    jobs.alerts.answer = 0;
    press("Резюме");
    jobs.runWorker();
    EXPECT_EQ(jobs.requests(), 1);
    EXPECT_TRUE(f.hasSummary());

    panel.show(f);
    press("Заметки");
    jobs.runWorker();
    EXPECT_EQ(jobs.alerts.shown.size(), 4) << "asked once per meeting";
    EXPECT_EQ(jobs.requests(), 2);
}

TEST_F(MeetingChoicePanelTest, AnExistingTranscriptIsNotMadeAgain) {
    jobs.cloud(true);
    struct Case {
        QString pill;
        QString hint;
        std::optional<Kind> tab;
    };
    for (const Case& c : {Case{"Расшифровать", "Расшифровываю…", std::nullopt}, Case{"Резюме", "Спрашиваю модель…", Kind::summary}}) {
        jobs.serve(R"([{"text": "Коротко"}])");
        const MeetingStore::Folder f = jobs.meeting(60, std::nullopt, true);
        panel.show(f);
        press(c.pill);
        EXPECT_EQ(panel.state().hint, c.hint);
        jobs.runWorker();
        EXPECT_TRUE(jobs.transcribed.isEmpty());
        EXPECT_FALSE(panel.window());
        EXPECT_EQ(opened(), (std::pair{f.name(), c.tab}));
    }
}

TEST_F(MeetingChoicePanelTest, AFailureStaysOnTheCardWithItsReason) {
    jobs.cloud(true);
    struct Case {
        bool transcriptWritten;
        QByteArray answers;
        QString pill;
        QString hint, log;
    };
    for (const Case& c : {
             Case{false, "[]", "Расшифровать", "сервер распознавания не ответил",
                  "⚠ встреча/расшифровка: ничего не записано в "},
             Case{true, R"([{"status": 429, "error": "Rate limit"}])", "Заметки",
                  "Сервис заметок занят или лимит запросов исчерпан (ошибка 429). Попробуйте позже. Расшифровка на месте - попробовать можно позже.",
                  "⚠ встреча/notes: Сервис заметок занят или лимит запросов исчерпан (ошибка 429). Попробуйте позже. [HTTP 429: Rate limit]"},
         }) {
        jobs.transcriptWritten = c.transcriptWritten;
        jobs.serve(c.answers);
        const MeetingStore::Folder f = jobs.meeting(60, std::nullopt, false);
        panel.show(f);
        press(c.pill);
        jobs.runWorker();
        EXPECT_TRUE(shown());
        EXPECT_FALSE(panel.state().busy);
        EXPECT_EQ(panel.state().hint, c.hint);
        EXPECT_TRUE(env.logContains(c.log)) << env.logText().toStdString();
        EXPECT_FALSE(opened());
        EXPECT_EQ(jobs.requests(), 0 + (c.transcriptWritten ? 1 : 0)) << "no notes without a transcript";
        EXPECT_FALSE(f.hasNotes());
    }
}

TEST_F(MeetingChoicePanelTest, AJobThatEndsLateLeavesANewerMeetingsCardAlone) {
    jobs.cloud(true);
    for (const bool fails : {false, true}) {
        jobs.transcriptWritten = !fails;
        const MeetingStore::Folder first = jobs.meeting(60, QString("Zoom"), false);
        panel.show(first);
        press("Расшифровать");
        const MeetingStore::Folder second = jobs.meeting(120, QString("Созвон"), false);
        panel.show(second);
        jobs.runWorker();
        EXPECT_TRUE(shown());
        EXPECT_EQ(panel.state().meta, "2 мин · Созвон");
        EXPECT_EQ(panel.state().hint, kCloudHint);
        EXPECT_FALSE(panel.state().busy);
        EXPECT_EQ(opened().has_value(), !fails) << "the finished meeting still opens";
        // The newer card is still its own: its auto-hide is armed and its pills work.
        press("Расшифровать");
        EXPECT_TRUE(panel.state().busy);
        panel.hide();
        jobs.runWorker();
        opened();
    }
}

}  // namespace
}  // namespace murmelo

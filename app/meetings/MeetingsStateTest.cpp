#include "meetings/MeetingsState.h"

#include "sim/ManualMainQueue.h"
#include "meetings/MeetingTimesTestSupport.h"

#include "platform/Service.h"
#include "ui/AlertPresenter.h"
#include "ui/AlertsTestSupport.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <gtest/gtest.h>
#include <ctime>
#include <sys/stat.h>

namespace murmelo {
namespace {

namespace MS = MeetingStore;
using Kind = MeetingNotes::Kind;

using test::utc;

using test::AnsweringAlerts;

// A store in a temporary home, Moscow time and the Russian locale, with the Trash in the
// test's own data folder.
class MeetingsStateTest : public ::testing::Test {
protected:
    MeetingsStateTest() {
        ::tzset();
        QDir().mkpath(env.root() + "/xdg-data");
        MS::setRootsForTesting(env.root() + "/meetings", env.root() + "/legacy");
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    ~MeetingsStateTest() override {
        QLocale::setDefault(savedLocale);
        MS::setRootsForTesting(std::nullopt);
        MS::setRecordingFolder(std::nullopt);
    }

    struct Spec {
        const char* started;
        std::optional<QString> app;
        std::optional<QString> title;
        QByteArray transcript, notes, summary, audio;
    };
    MS::Folder make(const Spec& s) {
        auto folder = MS::create(utc(s.started), s.app);
        EXPECT_TRUE(folder);
        MS::update(*folder, [&](MS::Meta& m) {
            m.title = s.title;
            m.seconds = 600;
        });
        if (!s.transcript.isEmpty()) test::writeFile(folder->transcript(), s.transcript);
        if (!s.notes.isEmpty()) test::writeFile(folder->notes(), s.notes);
        if (!s.summary.isEmpty()) test::writeFile(folder->summary(), s.summary);
        if (!s.audio.isEmpty()) test::writeFile(folder->mic(), s.audio);
        return *folder;
    }
    // Three meetings, newest first in the list: a planning call with notes, a call with a
    // transcript, and a bare recording.
    void three() {
        make({"2026-03-14T06:30:00Z", "Zoom", "Планёрка", "# Расшифровка\nобсудили сроки", "Квартальный бюджет утверждён", {}, "aud"});
        make({"2026-03-13T07:00:00Z", "Telegram", std::nullopt, "# Расшифровка\nпро отпуск", {}, {}, "aud"});
        make({"2026-03-12T08:00:00Z", std::nullopt, std::nullopt, {}, {}, {}, "aud"});
    }
    QStringList ids(const QVector<MeetingsState::Row>& rows) {
        QStringList out;
        for (const auto& r : rows) out << r.id;
        return out;
    }

    test::ScopedEnv tz{"TZ", QByteArray("Europe/Moscow")};
    test::TestEnvironment env;
    test::ScopedEnv trash{"XDG_DATA_HOME", (env.root() + "/xdg-data").toUtf8()};
    // 15 January 2026: the short dates of 2026 need no year.
    sim::ManualClock clock;
    ScopedService<Clock> clockScope{clock};
    QLocale savedLocale;
    AnsweringAlerts alerts;
    ScopedService<AlertPresenter> alertScope{alerts};
};

const QString kA = "2026-03-14 09-30 Zoom";
const QString kB = "2026-03-13 10-00 Telegram";
const QString kC = "2026-03-12 11-00";

TEST_F(MeetingsStateTest, SearchLooksAtTitleDateAndFolderThenAtTheTexts) {
    three();
    MeetingsState st;
    st.reload();
    ASSERT_EQ(ids(st.rows), (QStringList{kA, kB, kC}));
    const struct {
        const char* query;
        QStringList shown;
        QStringList inText;
    } cases[] = {
        {"", {kA, kB, kC}, {}},
        {"  \n ", {kA, kB, kC}, {}},
        {"  БЮДЖЕТ ", {kA}, {kA}},  // only in notes.md
        {"планёрка", {kA}, {}},      // the title
        {"zoom", {kA}, {}},          // the folder name, though the meeting has a title
        {"2026-03-1", {kA, kB, kC}, {}},
        {"отпуск", {kB}, {kB}},
        {"расшифровка", {kA, kB}, {kA, kB}},  // the raw file, header included
        {"сроки бюджет", {}, {}},              // one literal needle, not words
        {"марта", {kA, kB, kC}, {}},           // the long date
    };
    for (const auto& c : cases) {
        st.query = QString::fromUtf8(c.query);
        EXPECT_EQ(ids(st.visible()), c.shown) << c.query;
        QStringList in = st.matchedInText.values();
        in.sort();
        QStringList want = c.inText;
        want.sort();
        EXPECT_EQ(in, want) << c.query;
    }
}

// The search and the shown text read a meeting's texts only as plain files within their
// bound: a pipe put in place of the transcript never holds the window, a link is not
// followed; both leave the file where it is and say so in the log.
TEST_F(MeetingsStateTest, TextsThatAreNoPlainFilesAreNeitherWaitedOnNorFollowed) {
    const MS::Folder pipe = make({"2026-03-14T06:30:00Z", "Zoom", std::nullopt, {}, "бюджет", {}, "aud"});
    const MS::Folder link = make({"2026-03-13T07:00:00Z", "Telegram", std::nullopt, {}, {}, {}, "aud"});
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe.transcript()).constData(), 0600), 0);
    test::writeFile(env.root() + "/home/secret.md", "бюджет");
    ASSERT_TRUE(QFile::link(env.root() + "/home/secret.md", link.transcript()));
    MeetingsState st;
    st.reload();
    st.query = "бюджет";
    EXPECT_EQ(ids(st.visible()), QStringList{pipe.name()});  // found in its notes, not in the linked file
    st.selected = link.name();
    st.syncSelection();
    EXPECT_EQ(st.shownText(), QString());
    EXPECT_TRUE(QFileInfo(link.transcript()).isSymLink());
    EXPECT_TRUE(env.logContains("⚠ встреча: текст не прочитан — transcript.md: не обычный файл"));
    EXPECT_TRUE(env.logContains("⚠ встреча: текст не прочитан — transcript.md: символическая ссылка на месте файла"));
}

TEST_F(MeetingsStateTest, TitlesFallBackToTheAppTheShortDateAndTheFolderName) {
    make({"2026-03-14T06:30:00Z", "Zoom", "", {}, {}, {}, {}});
    make({"2026-03-13T07:00:00Z", "Telegram", std::nullopt, {}, {}, {}, {}});
    make({"2026-03-12T08:00:00Z", std::nullopt, std::nullopt, {}, {}, {}, {}});
    const auto broken = make({"2026-03-11T08:00:00Z", std::nullopt, std::nullopt, {}, {}, {}, {}});
    test::writeFile(broken.metaURL(), "{not json");
    MeetingsState st;
    st.reload();
    ASSERT_EQ(st.rows.size(), 4);
    EXPECT_EQ(st.rows[0].title(), "");  // present, though empty
    EXPECT_EQ(st.rows[1].title(), "Telegram");
    EXPECT_EQ(st.rows[2].title(), "12 мар. 11:00");
    EXPECT_EQ(st.rows[3].title(), "2026-03-11 11-00");
    EXPECT_EQ(st.rows[3].when(), st.rows[3].id);
    EXPECT_EQ(st.rows[3].seconds(), 0);
}

TEST_F(MeetingsStateTest, SelectionFallsBackAndTheTabFollowsTheFiles) {
    three();
    MeetingsState st;
    st.reload();
    EXPECT_EQ(st.selected, kA);

    // A selection hidden by the search stays; a vanished one moves to the first shown row,
    // or to the first row when the search hides every row.
    st.selected = kB;
    st.query = "бюджет";
    st.reload();
    EXPECT_EQ(st.selected, kB);
    st.selected = "gone";
    st.reload();
    EXPECT_EQ(st.selected, kA);
    st.query = "нигде нет";
    st.selected = "gone";
    st.reload();
    EXPECT_EQ(st.selected, kA);

    // Tabs: notes without transcript open on the notes, a summary alone on the summary.
    const auto notesOnly = make({"2026-03-15T06:00:00Z", std::nullopt, std::nullopt, {}, "заметки", {}, {}});
    const auto summaryOnly = make({"2026-03-16T06:00:00Z", std::nullopt, std::nullopt, {}, {}, "резюме", {}});
    st.query.clear();
    st.reload();
    const struct {
        QString id;
        std::optional<Kind> before, after;
        std::optional<QString> shown;
    } cases[] = {
        {notesOnly.name(), std::nullopt, Kind::notes, notesOnly.notes()},
        {summaryOnly.name(), std::nullopt, Kind::summary, summaryOnly.summary()},
        {summaryOnly.name(), Kind::notes, Kind::summary, summaryOnly.summary()},
        {kC, Kind::summary, std::nullopt, std::nullopt},
        {kA, Kind::notes, Kind::notes, MS::Folder(MS::root() + "/" + kA).notes()},
        {kB, Kind::notes, std::nullopt, MS::Folder(MS::root() + "/" + kB).transcript()},
    };
    for (const auto& c : cases) {
        st.kind = c.before;
        st.selected = c.id;
        st.syncSelection();
        EXPECT_EQ(st.kind, c.after) << c.id.toStdString();
        EXPECT_EQ(st.shownURL(), c.shown) << c.id.toStdString();
    }
    EXPECT_EQ(st.shownText(), "# Расшифровка\nпро отпуск");

    MS::setRootsForTesting(env.root() + "/empty");
    MeetingsState none;
    none.reload();
    EXPECT_FALSE(none.selected);
    EXPECT_FALSE(none.current());
    EXPECT_EQ(none.shownText(), "");
}

TEST_F(MeetingsStateTest, SavedNamesAreTrimmedAndAskForANewRun) {
    three();
    MeetingsState st;
    st.reload();
    st.otherName = "  Иван  ";
    st.saveName();
    EXPECT_EQ(MS::read(MS::Folder(st.root + "/" + kA))->otherName, "Иван");
    EXPECT_EQ(st.otherName, "Иван");
    EXPECT_TRUE(st.nameNeedsRerun);
    EXPECT_EQ(st.selected, kA);

    st.otherName = " \n";
    st.saveName();
    EXPECT_FALSE(MS::read(MS::Folder(st.root + "/" + kA))->otherName);

    st.voiceNames = {{"1", " Оля "}, {"2", "  "}, {"3", "Пётр"}};
    st.saveVoiceNames();
    const QMap<QString, QString> kept{{"1", "Оля"}, {"3", "Пётр"}};
    EXPECT_EQ(MS::read(MS::Folder(st.root + "/" + kA))->voiceNames, kept);
    EXPECT_EQ(st.voiceNames, kept);
    EXPECT_TRUE(st.nameNeedsRerun);

    st.selected = kB;
    st.syncSelection();
    EXPECT_FALSE(st.nameNeedsRerun);
    EXPECT_TRUE(st.voiceNames.isEmpty());

    // Without a transcript the names need no new run.
    st.selected = kC;
    st.syncSelection();
    st.otherName = "Анна";
    st.saveName();
    EXPECT_FALSE(st.nameNeedsRerun);
    EXPECT_EQ(MS::read(MS::Folder(st.root + "/" + kC))->otherName, "Анна");
}

TEST_F(MeetingsStateTest, DeleteAsksMovesToTheTrashAndSelectsTheNeighbour) {
    three();
    MeetingsState st;
    st.reload();
    const QString trash = env.root() + "/xdg-data/Trash/files/";

    alerts.answer = 1;  // Cancel
    st.deleteCurrent();
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].title, "Удалить «Планёрка»?");
    EXPECT_EQ(alerts.shown[0].informative, "Расшифровка, заметки и аудио уйдут в Корзину - оттуда запись можно достать.");
    EXPECT_EQ(alerts.shown[0].buttons, (QStringList{"Удалить", "Отмена"}));
    EXPECT_EQ(alerts.shown[0].style, AlertModel::Style::warning);
    EXPECT_TRUE(QFileInfo::exists(st.root + "/" + kA));

    alerts.answer = 0;
    st.deleteCurrent();
    EXPECT_FALSE(QFileInfo::exists(st.root + "/" + kA));
    EXPECT_TRUE(QFileInfo::exists(trash + kA + "/notes.md"));
    EXPECT_EQ(st.selected, kB);
    EXPECT_EQ(ids(st.rows), (QStringList{kB, kC}));

    // The last shown row gone: the new last one.
    st.selected = kC;
    st.syncSelection();
    st.deleteCurrent();
    EXPECT_EQ(st.selected, kB);
    EXPECT_EQ(ids(st.rows), (QStringList{kB}));
}

TEST_F(MeetingsStateTest, TheMeetingBeingRecordedIsNotDeleted) {
    three();
    MeetingsState st;
    st.reload();
    MS::setRecordingFolder(st.root + "/" + kA);
    st.deleteCurrent();
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].title, "Запись ещё идёт - остановите её, потом удаляйте");
    EXPECT_TRUE(alerts.shown[0].buttons.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(st.root + "/" + kA + "/notes.md"));
    EXPECT_EQ(st.rows.size(), 3);
}

}  // namespace
}  // namespace murmelo

#include "meetings/MeetingRecovery.h"
#include "meetings/MeetingTranscriber.h"

#include "FileSizeLimit.h"
#include "LocalHttpServer.h"
#include "MeetingFixtures.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"
#include "ui/AlertsTestSupport.h"
#include "base/SerialQueue.h"
#include "meetings/MeetingDiarize.h"
#include "meetings/MeetingVoiceID.h"
#include "meetings/MeetingsSeam.h"
#include "platform/Service.h"
#include "stats/MonthlyStats.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace murmelo;
using namespace murmelo::MeetingTranscriber;

TEST(MeetingTranscriberText, StampsDurationsAndTheEchoShare) {
    test::TestEnvironment env;
    struct Stamp {
        double at;
        const char* text;
    };
    for (const Stamp& s : {Stamp{0, "00:00"}, Stamp{65.9, "01:05"}, Stamp{3599.9, "59:59"}, Stamp{3600, "1:00:00"},
                           Stamp{3725, "1:02:05"}, Stamp{-4, "00:00"}, Stamp{1e300, "277777777777:46:40"}})
        EXPECT_EQ(stamp(s.at), s.text) << s.at;
    for (const auto& [seconds, text] : std::vector<std::pair<double, QString>>{
             {29, "29 с"}, {30, "1 мин"}, {3540, "59 мин"}, {3570, "1 ч 00 мин"}, {5430, "1 ч 31 мин"}})
        EXPECT_EQ(durationText(seconds), text) << seconds;
    EXPECT_EQ(echoShare(0, 0), 0);
    EXPECT_EQ(echoShare(100, 88), 0.12);
}

namespace {

MeetingStore::Meta metaWith(const std::function<void(MeetingStore::Meta&)>& change) {
    MeetingStore::Meta m(QDateTime(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC), QString("Zoom"));
    m.seconds = 1800;
    change(m);
    return m;
}

// The header notes, without the title and date line.
QStringList notes(const QString& md) {
    QStringList out;
    for (const QString& block : md.split("\n\n"))
        if (block.startsWith("> ")) out << block.mid(2);
    return out;
}

}  // namespace

TEST(MeetingTranscriberText, TheHeaderNotesFollowWhatTheRecordingKnows) {
    test::TestEnvironment env;
    TranscriptFacts facts;
    facts.started = QDateTime(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);
    facts.seconds = 65;
    facts.baseLabel = "Собеседник";
    const std::vector<Line> lines{{0.4, "Я", "Привет."}, {3725, "Собеседник 1", "Да."}};

    // No meta at all: the defaults, the consent note, the lines.
    const QString bare = markdown(std::nullopt, facts, lines);
    EXPECT_TRUE(bare.startsWith("# Встреча\n\n_" + dateText(facts.started) + " · 1 мин_\n\n"));
    EXPECT_TRUE(bare.endsWith("> Отметки о том, что участникам сообщили о записи, нет.\n\n**00:00 Я:** Привет.\n\n"
                              "**1:02:05 Собеседник 1:** Да.\n\n"))
        << bare.toStdString();

    struct Row {
        const char* name;
        std::function<void(MeetingStore::Meta&)> meta;
        std::function<void(TranscriptFacts&)> facts;
        QStringList notes;
    };
    const QStringList threeVoices{"Собеседник 1", "Собеседник 2", "Собеседник", "Собеседник 1"};
    const std::vector<Row> rows{
        {"echo of 12 in 100, announced", [](auto& m) { m.announced = true; },
         [](auto& f) { f.micWords = 100, f.keptMicWords = 88; },
         {"Микрофон слышал колонки: 12% ваших слов оказались эхом собеседника и убраны. Убавьте громкость колонок: "
          "собеседник записывается напрямую и от этого не пострадает.",
          "Участникам сообщили о записи."}},
        {"echo of 12 in 100 left after the echo was taken out", [](auto&) {},
         [](auto& f) { f.micWords = 100, f.keptMicWords = 88, f.echoCancelled = true; },
         {"Микрофон слышал колонки: 12% ваших слов оказались эхом собеседника и убраны.",
          "Отметки о том, что участникам сообщили о записи, нет."}},
        {"echo of 9 in 100, microphone only", [](auto&) {}, [](auto& f) { f.micWords = 100, f.keptMicWords = 91, f.micOnly = true; },
         {"Отметки о том, что участникам сообщили о записи, нет.",
          "Запись велась только с микрофона: звук компьютера (монитор выхода звуковой системы) записать не удалось. Речь "
          "собеседника попала в запись, только если звук шёл через колонки, и по голосам не разделена."}},
        {"two of five windows not recognised", [](auto&) {}, [](auto& f) { f.windows = 5, f.failedWindows = 2; },
         {"Отметки о том, что участникам сообщили о записи, нет.",
          "Расшифровка неполная: не распознано окон 2 из 5 - в этих местах текста нет."}},
        {"two voices without names", [](auto&) {}, [&](auto& f) { f.themLabels = threeVoices; },
         {"Дальняя сторона разделена по голосам: 2. Имена им не присвоены. Реплики без номера (25% слов) - там голос не "
          "опознан.",
          "Отметки о том, что участникам сообщили о записи, нет."}},
        // The far side is called by its other name, but unlabelled words carry the base label.
        {"named voices, the far side renamed",
         [](auto& m) {
             m.otherName = "Клиент";
             m.voiceNames = {{"Собеседник 1", "Иван"}};
             m.nameCandidates = {"Иван Петров", "Анна"};
         },
         [](auto& f) { f.themLabels = QStringList{"Иван", "Собеседник 2", "Собеседник", "Собеседник"}; },
         {"Дальняя сторона разделена по голосам: 2. Имена голосам проставил владелец записи вручную - из звука они не "
          "выводятся. Реплики без имени (50% слов) - там голос не опознан.",
          "В окне звонка были: Иван Петров, Анна. Имена у реплик стоят там, где владелец записи связал их с голосом; "
          "остальные участники названы только этим списком.",
          "Отметки о том, что участникам сообщили о записи, нет."}},
        {"recognised voices",
         [](auto& m) { m.recognisedVoices = {{"Собеседник 2", "Мария"}, {"Собеседник 1", "Борис"}}; },
         [](auto& f) { f.themLabels = QStringList{"Борис", "Мария"}; },
         {"Дальняя сторона разделена по голосам: 2. Имена узнаны по голосу с прошлых встреч, владелец их не подтверждал. "
          "Реплики без имени (0% слов) - там голос не опознан.",
          "Узнаны по голосу с прошлых встреч: Борис, Мария. Это сходство звучания, а не подпись участника.",
          "Отметки о том, что участникам сообщили о записи, нет."}},
        {"one voice and unlabelled words, participants", [](auto& m) { m.nameCandidates = {"Анна"}; },
         [](auto& f) { f.themLabels = QStringList{"Собеседник 1", "Собеседник"}; },
         {"В окне звонка были: Анна. Кто из них что сказал, запись не различает - дальняя сторона записана одним каналом.",
          "Отметки о том, что участникам сообщили о записи, нет."}},
    };
    for (const Row& r : rows) {
        TranscriptFacts f = facts;
        r.facts(f);
        const QString md = markdown(metaWith(r.meta), f, {});
        EXPECT_TRUE(md.startsWith("# Zoom\n\n_" + dateText(facts.started) + " · 1 мин_\n\n")) << r.name;
        EXPECT_EQ(notes(md), r.notes) << r.name << "\n" << md.toStdString();
    }

    // The length falls back to the meta's, then to the microphone file's; seams close it.
    facts.seconds = 0;
    facts.unreliableSeams = 3;
    const QString md = markdown(metaWith([](auto&) {}), facts, {});
    EXPECT_TRUE(md.contains(" · 30 мин_"));
    EXPECT_TRUE(md.endsWith("нет.\n\n\n---\n\n_Ненадёжных швов между окнами: 3. В этих местах текст мог потерять слово._\n"));
    EXPECT_TRUE(markdown(std::nullopt, facts, {}).contains(" · 0 с_"));
}

namespace {

// A meeting folder with both channels, the recognition stand-in scripted per window and the
// diarisation stand-in per WAV.
struct TranscriberRun : ::testing::Test {
    test::TestEnvironment env;
    QString meetings = env.root() + "/Meetings";
    quint16 port = 0;  // the recognition stand-in's, once started
    QString script = env.root() + "/diarize.json";
    test::ScopedEnv tool{MeetingDiarize::TOOL_ENVIRONMENT_KEY, test::toolPath("murmelo-diarize-stand-in").toUtf8()};
    test::ScopedEnv scriptEnv{"MURMELO_DIARIZE_SCRIPT", script.toUtf8()};
    test::ScopedEnv prints{MeetingVoiceID::FOLDER_ENVIRONMENT_KEY, std::nullopt};
    QJsonObject diarizeScript;

    void SetUp() override {
        MeetingStore::setRootsForTesting(meetings, env.root() + "/legacy");
        env.defaults().set("meetingPolish", false);
        setStandardServicesForTesting(services());
    }
    void TearDown() override {
        setStandardServicesForTesting(std::nullopt);
        MeetingStore::setRootsForTesting(std::nullopt);
    }
    // The recognition stand-in, with the standard services pointed at the port it got.
    test::StandIn recognise(const QList<QByteArray>& replies, const QStringList& extra = {}) {
        port = 0;
        test::StandIn s = test::startRecognition(env.root(), port, replies, extra);
        setStandardServicesForTesting(services());
        return s;
    }
    Services services(std::optional<double> diarizeWait = std::nullopt) const {
        return {{QUrl(QString("http://127.0.0.1:%1/inference").arg(port)), {}}, nullptr, diarizeWait, {}};
    }

    MeetingStore::Folder meeting(const QDateTime& started, double seconds, const QByteArray& mic,
                                 const std::optional<QByteArray>& system, const QJsonValue& voices = {}) {
        const auto folder = MeetingStore::create(started, QString("Zoom"));
        EXPECT_TRUE(folder);
        test::writeFile(folder->mic(), mic);
        if (system) test::writeFile(folder->system(), *system);
        MeetingStore::update(*folder, [&](MeetingStore::Meta& m) { m.seconds = seconds; });
        if (system && !voices.isUndefined()) {
            diarizeScript.insert(test::sha(*system), voices);
            test::writeFile(script, QJsonDocument(diarizeScript).toJson());
        }
        return *folder;
    }
    template <typename F>
    auto onWorker(F f) {
        auto result = std::async(std::launch::async, f);
        EXPECT_TRUE(env.waitFor([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
        return result.get();
    }
    double meetingSeconds(const QDateTime& at) { return MonthlyStats::snapshot(at).record.meetingSeconds; }
};

QJsonObject segment(double start, double end, const QString& speaker, const QJsonArray& embedding = {}) {
    QJsonObject o{{"startTimeSeconds", start}, {"endTimeSeconds", end}, {"speakerId", speaker}};
    if (!embedding.isEmpty()) o.insert("embedding", embedding);
    return o;
}

const QDateTime kStarted(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);

}  // namespace

TEST_F(TranscriberRun, TwoVoicesMakeATranscriptCountedOnce) {
    // The far side: two voices of 30 s and more; the microphone hears one of them through
    // the loudspeakers as well.
    const QByteArray system = test::meetingChannel(50, {{0, 50}});
    const auto folder = meeting(kStarted, 50, test::meetingChannel(50, {{0, 50}}), system,
                                QJsonObject{{"segments", QJsonArray{segment(0, 30, "7", {1, 0}), segment(31, 70, "4", {0, 1})}}});
    const QList<QByteArray> replies{
        test::recognitionReply({{"привет как слышно", 1.0}, {"мы обсудим новый бюджет", 40.2}}),
        test::recognitionReply({{"отлично слышно вас", 5.0}, {"мы обсудим новый бюджет", 40.0}})};
    test::StandIn recognition = recognise(replies);

    const double before = meetingSeconds(kStarted);
    const auto saved = onWorker([&] { return runAndSave(MeetingRecovery::session(folder)); });
    ASSERT_EQ(saved.transcript, folder.transcript());
    const QString md = QString::fromUtf8(test::readFile(folder.transcript()));
    EXPECT_TRUE(md.startsWith("# Zoom\n\n_" + dateText(kStarted) + " · 1 мин_\n\n")) << md.toStdString();
    EXPECT_EQ(notes(md), (QStringList{"Микрофон слышал колонки: 57% ваших слов оказались эхом собеседника и убраны. "
                                      "Убавьте громкость колонок: собеседник записывается напрямую и от этого не пострадает.",
                                      "Дальняя сторона разделена по голосам: 2. Имена им не присвоены. Реплики без номера (0% "
                                      "слов) - там голос не опознан.",
                                      "Отметки о том, что участникам сообщили о записи, нет."}));
    EXPECT_TRUE(md.contains("\n\n**00:01 Я:** привет как слышно\n\n**00:05 Собеседник 2:** отлично слышно вас\n\n"
                            "**00:40 Собеседник 1:** мы обсудим новый бюджет\n\n"))
        << md.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(folder.transcript().toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto meta = MeetingStore::read(folder);
    EXPECT_TRUE(meta->transcribed);
    EXPECT_EQ(meta->voices, (QMap<QString, double>{{"Собеседник 1", 39}, {"Собеседник 2", 30}}));
    EXPECT_DOUBLE_EQ(meta->echoShare, 4.0 / 7);
    EXPECT_EQ(meetingSeconds(kStarted), before + 50);
    EXPECT_TRUE(env.logContains("встреча: расшифровка сохранена — " + folder.name() + "/transcript.md"));
    EXPECT_TRUE(env.logContains(" с: 3 реплик, 14 слов"));

    // Again: rewritten, not counted twice.
    QFile::remove(folder.transcript());
    test::StandIn again = recognise(replies);
    ASSERT_TRUE(onWorker([&] { return runAndSave(MeetingRecovery::session(folder)); }));
    EXPECT_EQ(QString::fromUtf8(test::readFile(folder.transcript())), md);
    EXPECT_EQ(meetingSeconds(kStarted), before + 50);
}

// The far side's file began 2.5 s after the microphone's: its words move onto the meeting's time,
// and so come after the owner's, as they were said.
TEST_F(TranscriberRun, AFarSideThatStartedLateIsPutOnTheMeetingsTime) {
    const auto folder = meeting(kStarted, 10, test::meetingChannel(10, {{0, 10}}), test::meetingChannel(10, {{0, 10}}));
    const QList<QByteArray> replies{test::recognitionReply({{"начнём с бюджета", 2.0}}),
                                    test::recognitionReply({{"согласен давайте", 1.0}})};
    const auto transcript = [&] {
        test::StandIn recognition = recognise(replies);
        EXPECT_TRUE(onWorker([&] { return runAndSave(MeetingRecovery::session(folder)); }));
        return QString::fromUtf8(test::readFile(folder.transcript()));
    };
    EXPECT_TRUE(transcript().contains("**00:01 Собеседник:** согласен давайте\n\n**00:02 Я:** начнём с бюджета"));
    MeetingStore::update(folder, [](MeetingStore::Meta& m) { m.systemOffset = 2.5; });
    EXPECT_EQ(MeetingStore::read(folder)->systemOffset, 2.5);
    const QString late = transcript();
    EXPECT_TRUE(late.contains("**00:02 Я:** начнём с бюджета\n\n**00:03 Собеседник:** согласен давайте")) << late.toStdString();
}

TEST_F(TranscriberRun, ANamedVoiceIsRecognisedInTheNextMeeting) {
    env.defaults().set("meetingVoiceID", true);
    const QJsonObject voices{{"segments", QJsonArray{segment(0, 30, "a", {0.9, 0.1, 0}), segment(30, 65, "b", {0, 0, 1})}}};
    const QByteArray systemA = test::meetingChannel(40, {{0, 40}});
    const auto a = meeting(kStarted, 40, test::meetingChannel(2, {}), systemA, voices);
    MeetingStore::update(a, [](MeetingStore::Meta& m) { m.voiceNames = {{"Собеседник 1", "Иван"}}; });
    const QByteArray systemB = test::meetingChannel(50, {{0, 50}});
    const auto b = meeting(kStarted.addDays(1), 50, test::meetingChannel(2, {}), systemB,
                           QJsonObject{{"segments", QJsonArray{segment(0, 40, "x", {0, 0.3, 2}), segment(40, 75, "y", {1, 0, 0})}}});
    test::StandIn recognition = recognise({test::recognitionReply({{"меня зовут Борис", 2}, {"а я Иван", 33}}),
                                           test::recognitionReply({{"снова я", 2}, {"здравствуйте", 45}})});

    ASSERT_TRUE(onWorker([&] { return runAndSave(MeetingRecovery::session(a)); }));
    EXPECT_TRUE(QString::fromUtf8(test::readFile(a.transcript())).contains("**00:33 Иван:** а я Иван"));
    EXPECT_TRUE(env.logContains("встреча/голоса: запомнил голос «Иван» (всего отпечатков 1)"));
    EXPECT_EQ(MeetingVoiceID::load().at(0).meeting, a.name());

    ASSERT_TRUE(onWorker([&] { return runAndSave(MeetingRecovery::session(b)); }));
    const QString md = QString::fromUtf8(test::readFile(b.transcript()));
    EXPECT_TRUE(md.contains("**00:02 Иван:** снова я")) << md.toStdString();
    EXPECT_TRUE(md.contains("**00:45 Собеседник 2:** здравствуйте"));
    EXPECT_TRUE(md.contains("> Узнаны по голосу с прошлых встреч: Иван. Это сходство звучания, а не подпись участника."));
    EXPECT_TRUE(md.contains("Имена узнаны по голосу с прошлых встреч"));
    EXPECT_EQ(MeetingStore::read(b)->recognisedVoices, (QMap<QString, QString>{{"Собеседник 1", "Иван"}}));
    EXPECT_TRUE(env.logContains("встреча/голоса: Собеседник 1 узнан как «Иван» (похожесть 0.99)"));
}

// The far side has another name, but words outside every voice keep diarisation's label, and
// the voices are counted against that label.
TEST_F(TranscriberRun, WordsOutsideEveryVoiceKeepTheBaseLabelWhenTheFarSideIsRenamed) {
    const QByteArray system = test::meetingChannel(50, {{0, 50}});
    const auto folder = meeting(kStarted, 50, test::meetingChannel(2, {}), system,
                                QJsonObject{{"segments", QJsonArray{segment(0, 30, "s1"), segment(40, 75, "s2")}}});
    MeetingStore::update(folder, [](MeetingStore::Meta& m) { m.otherName = "Клиент"; });
    test::StandIn recognition =
        recognise({test::recognitionReply({{"первый говорит", 2}, {"посередине", 35}, {"второй говорит", 45}})});
    ASSERT_TRUE(onWorker([&] { return runAndSave(MeetingRecovery::session(folder)); }));
    const QString md = QString::fromUtf8(test::readFile(folder.transcript()));
    EXPECT_TRUE(md.contains("> Дальняя сторона разделена по голосам: 2. Имена им не присвоены. Реплики без номера (20% слов)"))
        << md.toStdString();
    EXPECT_TRUE(md.contains("**00:02 Собеседник 2:** первый говорит\n\n**00:35 Собеседник:** посередине\n\n"
                            "**00:45 Собеседник 1:** второй говорит"));
}

TEST_F(TranscriberRun, ATranscriptIsWrittenWhenTheDiarisationToolHangs) {
    const QByteArray system = test::meetingChannel(3, {{0, 3}});
    const auto folder = meeting(kStarted, 3, test::meetingChannel(3, {}), system, QJsonObject{{"hang", true}});
    test::StandIn recognition = recognise({test::recognitionReply({{"алло", 0.5}})});
    ASSERT_TRUE(onWorker([&] { return runAndSave(MeetingRecovery::session(folder), services(0.5)); }));
    EXPECT_TRUE(QString::fromUtf8(test::readFile(folder.transcript())).contains("**00:00 Собеседник:** алло"));
    EXPECT_TRUE(env.logContains("встреча/голоса: не закончил за 0.5 с, остановлен - дальняя сторона одной меткой"));
}

TEST_F(TranscriberRun, AFolderIsRebuiltIntoItsSession) {
    const auto folder = meeting(kStarted, 0, test::meetingChannel(12.5, {}), std::nullopt);
    MeetingCapture::Session s = MeetingRecovery::session(folder);
    EXPECT_EQ(s.started, kStarted);
    EXPECT_EQ(s.micURL, folder.mic());
    EXPECT_FALSE(s.systemURL);
    EXPECT_TRUE(s.micOnly());
    // A crashed recording's meta says 0 s: the audio gives the length.
    EXPECT_EQ(s.seconds, 12.5);
    const MeetingStore::Folder bare(meetings + "/bare");
    test::writeFile(bare.mic(), test::meetingChannel(3, {}));
    test::writeFile(bare.system(), test::meetingChannel(3, {}));
    s = MeetingRecovery::session(bare);
    EXPECT_EQ(s.started, env.clock().now());
    EXPECT_EQ(s.systemURL, bare.system());
    EXPECT_EQ(s.seconds, 3);
}

TEST_F(TranscriberRun, RecoveryAtStartUpTakesShortOrphansAndListsLongOnes) {
    const auto shortOne = meeting(kStarted, 300, test::meetingChannel(3, {{0, 3}}), std::nullopt);
    const auto longOne = meeting(kStarted.addSecs(3600), 720, test::meetingChannel(3, {{0, 3}}), std::nullopt);
    const auto crashed = meeting(kStarted.addSecs(7200), 0, test::meetingChannel(2, {{0, 2}}), std::nullopt);
    const auto quiet = meeting(kStarted.addSecs(9000), 1, test::meetingChannel(1, {{0, 1}}), std::nullopt);
    QStringList pendingNames;
    for (const auto& f : MeetingRecovery::pending()) pendingNames << f.name();
    EXPECT_EQ(pendingNames, (QStringList{crashed.name(), longOne.name(), shortOne.name()}));

    test::StandIn recognition =
        recognise({test::recognitionReply({{"после сбоя", 0.1}}), test::recognitionReply({{"коротко", 0.1}})});
    const double before = meetingSeconds(kStarted);
    test::AnsweringAlerts alerts;
    ScopedService<AlertPresenter> alertScope{alerts};
    MeetingsSeam built;
    ScopedService<MeetingsSeam> seam(built);
    MeetingStore::maintain(meetings, env.root() + "/legacy");
    env.advance(30.1);
    ASSERT_TRUE(env.waitFor([&] { return env.logContains("встреча/подбор: восстановлено расшифровок 2"); }, 60000));
    worker().waitUntilIdle();
    EXPECT_TRUE(shortOne.hasTranscript());
    EXPECT_TRUE(crashed.hasTranscript());
    EXPECT_FALSE(longOne.hasTranscript());
    // The crashed one was given its audio's length at the start.
    EXPECT_TRUE(env.logContains("встреча/подбор: расшифровываю брошенную запись «" + crashed.name() + "», 2 с"));
    EXPECT_TRUE(env.waitFor([&] { return !alerts.shown.isEmpty(); }, 10000));
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].informative, "«" + crashed.name() + "», 2 с - расшифрована");
    EXPECT_TRUE(env.logContains("встреча/подбор: расшифровываю брошенную запись «" + shortOne.name() + "», 300 с"));
    EXPECT_TRUE(env.logContains("встреча/подбор: длинные записи оставлены на явную команду (--meeting-recover): " +
                                longOne.name() + " (12 мин)"));
    // The crashed one counts with the length of its audio.
    EXPECT_EQ(meetingSeconds(kStarted), before + 302);
    EXPECT_TRUE(QString::fromUtf8(test::readFile(crashed.transcript())).contains(" · 2 с_"));
    EXPECT_EQ(MeetingRecovery::run(), 0);
    EXPECT_FALSE(quiet.hasTranscript());
}

TEST_F(TranscriberRun, ARecordingThatStartsStopsTheRecovery) {
    const auto first = meeting(kStarted, 60, test::meetingChannel(2, {{0, 2}}), std::nullopt);
    const auto second = meeting(kStarted.addSecs(3600), 60, test::meetingChannel(2, {{0, 2}}), std::nullopt);
    test::StandIn recognition = recognise({test::recognitionReply({{"раз", 0.1}})});
    Services s = services();
    bool recording = true;
    s.isRecording = [&] { return recording; };
    EXPECT_EQ(onWorker([&] { return MeetingRecovery::run(MeetingRecovery::AUTO_LIMIT, s); }), 0);
    EXPECT_FALSE(env.logContains("встреча/подбор:"));

    // The user starts a meeting while the first orphan is transcribed.
    int asked = 0;
    s.isRecording = [&] { return ++asked > 2; };
    EXPECT_EQ(onWorker([&] { return MeetingRecovery::run(MeetingRecovery::AUTO_LIMIT, s); }), 1);
    EXPECT_TRUE(second.hasTranscript());
    EXPECT_FALSE(first.hasTranscript());
    EXPECT_TRUE(env.logContains("встреча/подбор: восстановлено расшифровок 1"));
}

// The recognition server is gone: nothing is written, marked, counted or swept, and the
// meeting stays with the recovery; a server that fails part way gives a partial transcript
// whose audio is kept.
TEST_F(TranscriberRun, ARunWithoutAnyRecognisedWindowIsAFailure) {
    env.defaults().set("meetingAudioDays", 0);
    const auto folder = meeting(kStarted, 70, test::meetingChannel(70, {{0, 70}}), test::meetingChannel(70, {{0, 70}}));
    const double before = meetingSeconds(kStarted);
    const auto unchanged = [&](const QByteArray& transcript, bool transcribed) {
        EXPECT_EQ(folder.hasTranscript() ? test::readFile(folder.transcript()) : QByteArray(), transcript);
        EXPECT_EQ(MeetingStore::read(folder)->transcribed, transcribed);
        EXPECT_TRUE(QFile::exists(folder.mic()));
        EXPECT_TRUE(QFile::exists(folder.system()));
        EXPECT_EQ(meetingSeconds(kStarted), before);
    };

    // Nothing listens on the port.
    Saved saved = onWorker([&] { return runAndSave(MeetingRecovery::session(folder)); });
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.failure, "Сервер распознавания не ответил ни на одно окно (микрофон) - запись на месте, расшифровать можно позже.");
    EXPECT_EQ(std::pair(saved.windows, saved.failedWindows), std::pair(4, 4));
    unchanged({}, false);
    ASSERT_EQ(MeetingRecovery::pending().size(), 1);
    EXPECT_TRUE(env.logContains("⚠ встреча: расшифровка не удалась - канал «микрофон»: не распознано окон 2 из 2"));

    // A redo with the server down keeps the earlier transcript.
    test::writeFile(folder.transcript(), "**00:01 Я:** было\n");
    MeetingStore::update(folder, [](MeetingStore::Meta& m) { m.transcribed = true; });
    EXPECT_FALSE(onWorker([&] { return runAndSave(MeetingRecovery::session(folder)); }));
    unchanged("**00:01 Я:** было\n", true);

    // The server answers the first window and is gone for the second.
    const auto half = meeting(kStarted.addSecs(60), 70, test::meetingChannel(70, {{0, 70}}), std::nullopt);
    test::StandIn recognition =
        recognise({test::recognitionReply({{"первая половина", 1}})}, {"--fail-after", "1"});
    saved = onWorker([&] { return runAndSave(MeetingRecovery::session(half)); });
    ASSERT_TRUE(saved);
    EXPECT_EQ(std::pair(saved.windows, saved.failedWindows), std::pair(2, 1));
    EXPECT_TRUE(QString::fromUtf8(test::readFile(half.transcript()))
                    .contains("> Расшифровка неполная: не распознано окон 1 из 2 - в этих местах текста нет.\n\n**00:01 Я:** первая"));
    const auto meta = MeetingStore::read(half);
    EXPECT_EQ(std::pair(meta->windows, meta->failedWindows), std::pair(2, 1));
    EXPECT_TRUE(QFile::exists(half.mic())) << "the audio of a partial transcript is kept for a later run";
}

// A folder given by hand is refused when it holds no recording (or something else in its
// place) or is being recorded, by this process or by another one holding its lock.
TEST_F(TranscriberRun, AFolderWithoutAudioOrBeingRecordedIsRefused) {
    const auto bare = MeetingStore::create(kStarted, std::nullopt);
    const auto live = meeting(kStarted.addSecs(60), 0, test::meetingChannel(3, {{0, 3}}), std::nullopt);
    const auto run = [&](const QString& folder) {
        std::promise<Saved> result;
        MeetingRecovery::retranscribeLater(folder, [&](const Saved& saved) { result.set_value(saved); });
        return onWorker([&] { return result.get_future().get(); });
    };
    EXPECT_EQ(run(env.root() + "/nowhere").failure, "нет такой папки: " + env.root() + "/nowhere");
    EXPECT_EQ(run(bare->url).failure, "в папке нет записи встречи (mic.wav, system.wav)");
    EXPECT_FALSE(bare->hasTranscript());
    // Random bytes where a channel should be: not sent to the recognition server as speech.
    QByteArray noise(44 + 32000, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919 + 13) % 251);
    for (const QString& file : {bare->mic(), bare->system()}) {
        test::writeFile(file, noise);
        EXPECT_EQ(run(bare->url).failure,
                  "файл " + QFileInfo(file).fileName() + " - не запись встречи (нужен WAV: 16 кГц, моно, 16 бит)");
        EXPECT_FALSE(bare->hasTranscript());
        QFile::remove(file);
    }

    MeetingStore::setRecordingFolder(live.url);
    EXPECT_EQ(run(live.url).failure, "эту встречу сейчас записывают - расшифровать можно после остановки");
    MeetingStore::setRecordingFolder(std::nullopt);
    EXPECT_EQ(MeetingRecovery::pending().size(), 1);

    // Another process's recording: its lock file is held.
    QLockFile other(live.file(MeetingStore::RECORDING_LOCK));
    ASSERT_TRUE(other.tryLock(0));
    EXPECT_TRUE(MeetingStore::isRecording(live));
    EXPECT_TRUE(MeetingRecovery::pending().isEmpty());
    EXPECT_FALSE(run(live.url));
    other.unlock();
    EXPECT_FALSE(MeetingStore::isRecording(live));
    EXPECT_FALSE(live.hasTranscript());
}

// A full disk: the transcript and the meta that were there stay whole, and the run says why.
TEST_F(TranscriberRun, AFullDiskLeavesTheEarlierTranscriptAndMetaWhole) {
    const auto folder = meeting(kStarted, 80, test::meetingChannel(3, {{0, 3}}), std::nullopt);
    test::writeFile(folder.transcript(), "**00:01 Я:** было\n");
    const QByteArray meta = test::readFile(folder.metaURL());
    test::StandIn recognition = recognise({test::recognitionReply({{"стало", 0.5}})});
    Saved saved;
    {
        test::FileSizeLimit full(16);
        saved = onWorker([&] { return runAndSave(MeetingRecovery::session(folder)); });
        EXPECT_FALSE(MeetingStore::update(folder, [](MeetingStore::Meta& m) { m.seconds = 1; }));
    }
    EXPECT_FALSE(saved);
    EXPECT_TRUE(saved.failure.startsWith("Расшифровку не удалось сохранить: ")) << saved.failure.toStdString();
    EXPECT_EQ(test::readFile(folder.transcript()), "**00:01 Я:** было\n");
    EXPECT_EQ(test::readFile(folder.metaURL()), meta);
    EXPECT_EQ(MeetingStore::read(folder)->seconds, 80);
    EXPECT_EQ(QDir(folder.url).entryList(QDir::Files), (QStringList{"meta.json", "mic.wav", "transcript.md"}));
}

// kill -9 during a recording: the headers lag behind the audio and the meta says 0 s. The next
// start repairs both, transcribes it and tells the user once.
TEST_F(TranscriberRun, AnInterruptedRecordingIsRepairedTranscribedAndToldOnce) {
    test::AnsweringAlerts alerts;
    ScopedService<AlertPresenter> alertScope{alerts};
    QByteArray mic = test::meetingChannel(3, {{0, 3}});
    mic.replace(40, 4, QByteArray("\x00\x7d\x00\x00", 4));  // the header says 1 s
    mic.replace(4, 4, QByteArray("\x24\x7d\x00\x00", 4));
    const auto crashed = meeting(kStarted, 0, mic, std::nullopt);
    test::StandIn recognition = recognise({test::recognitionReply({{"после сбоя", 0.1}})});
    MeetingsSeam built;
    ScopedService<MeetingsSeam> seam(built);
    MeetingStore::maintain(meetings, env.root() + "/legacy");
    const QByteArray repaired = test::readFile(crashed.mic());
    EXPECT_EQ(repaired.mid(40, 4), QByteArray("\x00\x77\x01\x00", 4));  // 96000 bytes: 3 s
    EXPECT_EQ(repaired.mid(4, 4), QByteArray("\x24\x77\x01\x00", 4));
    EXPECT_EQ(MeetingStore::read(crashed)->seconds, 3);
    EXPECT_TRUE(alerts.shown.isEmpty()) << "told once the recovery had its go";

    env.advance(30.1);
    ASSERT_TRUE(env.waitFor([&] { return !alerts.shown.isEmpty(); }, 60000));
    EXPECT_TRUE(crashed.hasTranscript());
    EXPECT_EQ(alerts.shown[0].title, "Прерванная запись встречи сохранена");
    EXPECT_EQ(alerts.shown[0].informative, "«" + crashed.name() + "», 3 с - расшифрована");

    MeetingStore::maintain(meetings, env.root() + "/legacy");
    env.advance(30.1);
    worker().waitUntilIdle();
    env.runPending();
    EXPECT_EQ(alerts.shown.size(), 1);
}

// The date in a transcript is in the interface's language, whatever the system's locale.
TEST(MeetingTranscriberText, TheDateFollowsTheInterfaceLanguage) {
    test::TestEnvironment env;
    const QLocale system;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const QDateTime at(QDate(2026, 12, 12), QTime(10, 0), Qt::LocalTime);
    EXPECT_TRUE(dateText(at).startsWith("суббота, 12 декабря 2026")) << dateText(at).toStdString();
    QLocale::setDefault(system);
}

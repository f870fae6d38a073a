#include "meetings/MeetingDiarize.h"

#include "ScopedEnv.h"
#include "StandIns.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "base/TransientFiles.h"
#include "dictation/Wav.h"
#include "meetings/DiarizeModels.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace murmelo;
using namespace murmelo::MeetingDiarize;

namespace {

Segment seg(double start, double end, const QString& speaker, std::vector<double> embedding = {}) {
    return {start, end, speaker, std::move(embedding)};
}

MeetingWord word(double start, double end) { return {QStringLiteral("w"), start, end, 0.9, std::nullopt}; }

QString describe(const std::vector<Segment>& segments) {
    QStringList out;
    for (const Segment& s : segments) out << QString("%1 %2-%3").arg(s.speaker).arg(s.start).arg(s.end);
    return out.join(", ");
}

}  // namespace

TEST(MeetingDiarize, CleanKeepsSpeakersOfThirtySecondsAndJoinsTheirNeighbouringSegments) {
    struct Row {
        const char* name;
        std::vector<Segment> in;
        QString out;
    };
    const std::vector<Row> rows{
        {"exactly 30 s is kept, 29.9 s dropped",
         {seg(0, 30, "a"), seg(40, 69.9, "b"), seg(80, 110, "c")},
         "a 0-30, c 80-110"},
        {"one voice is no split", {seg(0, 30, "a"), seg(40, 69, "b")}, ""},
        {"a gap of exactly 5 s joins, 5.01 s does not",
         {seg(0, 20, "a"), seg(25, 40, "a"), seg(45.01, 50, "a"), seg(60, 100, "b")},
         "a 0-40, a 45.01-50, b 60-100"},
        {"overlap joins to the later end", {seg(0, 30, "a"), seg(10, 20, "a"), seg(40, 80, "b")}, "a 0-30, b 40-80"},
        {"another voice in between ends the join",
         {seg(0, 20, "a"), seg(20.5, 51, "b"), seg(52, 71, "a")},
         "a 0-20, b 20.5-51, a 52-71"},
        {"a backwards segment adds nothing but stays", {seg(0, 30, "a"), seg(50, 45, "b"), seg(60, 90, "b")},
         "a 0-30, b 50-45, b 60-90"},
        {"nothing", {}, ""},
    };
    for (const Row& r : rows) EXPECT_EQ(describe(clean(r.in, MIN_SPEAKER_SECONDS)), r.out) << r.name;

    // The first embedding wins; a first segment without one takes the next one's.
    const auto joined = clean({seg(0, 20, "a"), seg(21, 40, "a", {1}), seg(41, 50, "a", {2}), seg(60, 100, "b", {3})}, 30);
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(joined[0].embedding, std::vector<double>{1});
}

TEST(MeetingDiarize, VoicesAreNumberedByTimeThenFirstWordThenId) {
    const auto numbered = names({seg(50, 60, "x"), seg(0, 10, "y"), seg(20, 40, "z"), seg(5, 15, "b"), seg(5, 15, "a")}, "Собеседник");
    EXPECT_EQ(numbered, (QMap<QString, QString>{{"z", "Собеседник 1"},
                                              {"y", "Собеседник 2"},
                                              {"a", "Собеседник 3"},
                                              {"b", "Собеседник 4"},
                                              {"x", "Собеседник 5"}}));
    EXPECT_TRUE(names({}, "Собеседник").isEmpty());

    // The derived maps number the cleaned segments: joined gaps count as speech.
    const std::vector<Segment> raw{seg(0, 20, "s1", {0.5}), seg(24, 35, "s1", {0.7}), seg(40, 80, "s2"),
                                   seg(90, 95, "s3", {9})};
    EXPECT_EQ(speakingSeconds(raw, "Г"), (QMap<QString, double>{{"Г 1", 40}, {"Г 2", 35}}));
    EXPECT_EQ(prints(raw, "Г"), (QMap<QString, std::vector<double>>{{"Г 2", {0.5}}}));
    const std::vector<Segment> single{seg(0, 40, "s1", {1}), seg(50, 60, "s2", {2})};
    EXPECT_TRUE(speakingSeconds(single, "Г").isEmpty());
    EXPECT_TRUE(prints(single, "Г").isEmpty());
    EXPECT_FALSE(labels({word(1, 2)}, single, "Г"));
}

TEST(MeetingDiarize, WordsTakeTheLabelOfTheSegmentUnderAForwardCursor) {
    const std::vector<Segment> segments{seg(10, 40, "a"), seg(50, 90, "b")};
    const std::vector<MeetingWord> words{
        word(6.5, 7.3),    // midpoint 6.9: more than 3 s before the first segment
        word(6.8, 7.2),    // midpoint exactly 3 s before it
        word(42.8, 43.2),  // exactly 3 s after its end
        word(44, 46),      // past a's tolerance, before b's: b under the cursor, not yet its
        word(47.5, 48.5),  // within b's tolerance
        word(120, 121),    // after everything
        word(20, 21),      // back in a's time: the cursor never moves back
    };
    EXPECT_EQ(labels(words, segments, "С"), (QStringList{"С", "С 2", "С 2", "С", "С 1", "С", "С"}));
}

TEST(MeetingDiarize, TheToolsOutputIsReadFieldByField) {
    struct Row {
        const char* name;
        QByteArray json;
        QString out;  // "none" when unusable
    };
    const std::vector<Row> rows{
        {"sorted, stable, other members ignored",
         R"({"x":1,"segments":[{"startTimeSeconds":5,"endTimeSeconds":6,"speakerId":"b","extra":1},
             {"startTimeSeconds":1,"endTimeSeconds":2,"speakerId":"a"},{"startTimeSeconds":5,"endTimeSeconds":7,"speakerId":"c"}]})",
         "a 1-2, b 5-6, c 5-7"},
        {"elements missing a field or with a numeric id are skipped",
         R"({"segments":[{},{"startTimeSeconds":1,"endTimeSeconds":2},{"startTimeSeconds":1,"endTimeSeconds":2,"speakerId":3},
             {"startTimeSeconds":"1","endTimeSeconds":2,"speakerId":"a"},{"startTimeSeconds":3,"endTimeSeconds":4,"speakerId":"d"}]})",
         "d 3-4"},
        {"numeric ids only", R"({"segments":[{"startTimeSeconds":1,"endTimeSeconds":2,"speakerId":0}]})", "none"},
        {"an element that is not an object", R"({"segments":[{"startTimeSeconds":1,"endTimeSeconds":2,"speakerId":"a"},3]})",
         "none"},
        {"no segments member", R"({"speakers":[]})", "none"},
        {"segments not a list", R"({"segments":{}})", "none"},
        {"not an object", R"([1])", "none"},
        {"not JSON", "segments", "none"},
    };
    for (const Row& r : rows) {
        const auto parsed = parseBytes(r.json);
        EXPECT_EQ(parsed ? describe(*parsed) : QString("none"), r.out) << r.name;
    }
    const auto withEmbeddings = parseBytes(R"({"segments":[
        {"startTimeSeconds":0,"endTimeSeconds":1,"speakerId":"a","embedding":[0.5,-1,2e-3]},
        {"startTimeSeconds":1,"endTimeSeconds":2,"speakerId":"a","embedding":[1,"x"]},
        {"startTimeSeconds":2,"endTimeSeconds":3,"speakerId":"a","embedding":7}]})");
    ASSERT_TRUE(withEmbeddings);
    EXPECT_EQ((*withEmbeddings)[0].embedding, (std::vector<double>{0.5, -1, 0.002}));
    EXPECT_TRUE((*withEmbeddings)[1].embedding.empty());
    EXPECT_TRUE((*withEmbeddings)[2].embedding.empty());
}

namespace {

struct DiarizeRun : ::testing::Test {
    test::TestEnvironment env;
    QString wav = env.root() + "/system.wav";
    QString script = env.root() + "/script.json";
    QString record = env.root() + "/record.txt";
    QByteArray audio = wavHeader(3200) + QByteArray(3200, '\x10');
    test::ScopedEnv tool{TOOL_ENVIRONMENT_KEY, test::toolPath("murmelo-diarize-stand-in").toUtf8()};
    test::ScopedEnv scriptEnv{"MURMELO_DIARIZE_SCRIPT", script.toUtf8()};
    test::ScopedEnv recordEnv{"MURMELO_DIARIZE_RECORD", record.toUtf8()};

    void SetUp() override { test::writeFile(wav, audio); }
    void answer(const QJsonObject& entry) {
        test::writeFile(script, QJsonDocument(QJsonObject{{test::sha(audio), entry}}).toJson());
    }
    QStringList leftovers() const {
        return QDir(QDir::tempPath()).entryList({"murmelo-diar-*"}) + QDir(env.root()).entryList({"murmelo-diar-*"}, QDir::Files) +
               QDir(TransientFiles::own() + "/diarize").entryList({"murmelo-diar-*"}, QDir::Files);
    }
};

}  // namespace

TEST_F(DiarizeRun, TheToolGetsItsCommandLineAndItsSegmentsComeBackSorted) {
    answer({{"segments", QJsonArray{QJsonObject{{"startTimeSeconds", 40}, {"endTimeSeconds", 80}, {"speakerId", "2"}},
                                    QJsonObject{{"startTimeSeconds", 0}, {"endTimeSeconds", 35}, {"speakerId", "1"}},
                                    QJsonObject{{"startTimeSeconds", 90}, {"endTimeSeconds", 91}, {"speakerId", "3"}}}}});
    const auto segments = run(wav);
    ASSERT_TRUE(segments);
    EXPECT_EQ(describe(*segments), "1 0-35, 2 40-80, 3 90-91");
    const QStringList args = QString::fromUtf8(test::readFile(record)).trimmed().split('\t');
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args.mid(0, 7), (QStringList{"process", wav, "--mode", "offline", "--threshold", "0.8", "--output"}));
    EXPECT_TRUE(QFileInfo(args[7]).fileName().contains(
        QRegularExpression("^murmelo-diar-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json$")))
        << args[7].toStdString();
    EXPECT_FALSE(QFileInfo::exists(args[7]));
    EXPECT_TRUE(env.logContains("встреча/голоса: 3 сегментов за "));
    EXPECT_TRUE(env.logContains(" с, голосов 2 (из 3 до чистки осколков)"));
}

TEST_F(DiarizeRun, EveryFailureLeavesOneLabelAndOneLine) {
    struct Row {
        const char* name;
        QJsonObject entry;
        QString line;
    };
    const std::vector<Row> rows{
        {"exit 1", {{"exit", 1}}, "встреча/голоса: код возврата 1 - дальняя сторона одной меткой"},
        {"numeric ids",
         {{"raw", R"({"segments":[{"startTimeSeconds":0,"endTimeSeconds":1,"speakerId":1}]})"}},
         "встреча/голоса: ответ не разобрался"},
        {"no segment", {{"segments", QJsonArray{}}}, "встреча/голоса: ответ не разобрался"},
        // A tool that never ends is stopped at the bound.
        {"hangs", {{"hang", true}}, "встреча/голоса: не закончил за 0.5 с, остановлен - дальняя сторона одной меткой"},
    };
    for (const Row& r : rows) {
        answer(r.entry);
        // Only the tool that hangs meets the bound: the others end on their own, however long
        // a loaded machine takes to start them.
        EXPECT_FALSE(run(wav, r.entry.contains("hang") ? 0.5 : 60)) << r.name;
        EXPECT_TRUE(env.logContains(r.line)) << r.name << "\n" << env.logText().toStdString();
        const QStringList args = QString::fromUtf8(test::readFile(record)).trimmed().split('\n').last().split('\t');
        EXPECT_FALSE(QFileInfo::exists(args.value(7))) << r.name;
    }

    const int before = env.logLines().size();
    env.defaults().set("meetingDiarize", false);
    EXPECT_FALSE(run(wav));
    EXPECT_EQ(env.logLines().size(), before);
    env.defaults().set("meetingDiarize", "yes");  // not a Boolean: on
    // A named tool that is not there gives way to ours beside the program, which finds no models.
    test::ScopedEnv missing{TOOL_ENVIRONMENT_KEY, QByteArray("/nonexistent/tool")};
    const QString models = env.root() + "/no-models";
    test::ScopedEnv noModels{DiarizeModels::FOLDER_ENVIRONMENT_KEY, models.toUtf8()};
    EXPECT_FALSE(run(wav));
    EXPECT_TRUE(env.logContains("встреча/голоса: модели разделения голосов не скачаны (" + models +
                                ") - дальняя сторона одной меткой"))
        << env.logText().toStdString();
}

TEST_F(DiarizeRun, UnscriptedTheStandInHearsOneVoiceOverTheSpeech) {
    QByteArray samples(16000 * 2 * 40, '\0');
    for (int i = 16000 * 2 * 5; i < 16000 * 2 * 15; i += 2) samples[i + 1] = char((i / 2) % 2 ? 0x20 : -0x20);
    test::writeFile(wav, wavHeader(samples.size()) + samples);
    const auto segments = run(wav);
    ASSERT_TRUE(segments);
    ASSERT_EQ(segments->size(), 1u);
    EXPECT_NEAR((*segments)[0].start, 4.6, 0.15);
    EXPECT_NEAR((*segments)[0].end, 15.4, 0.15);
    EXPECT_TRUE((*segments)[0].embedding.empty());
    EXPECT_FALSE(labels({word(6, 7)}, *segments, "С"));
}

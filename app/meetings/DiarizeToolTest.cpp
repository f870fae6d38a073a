// The diarisation tool (build/bin/murmelo-diarize) over a stand-in of the sherpa-onnx library's
// diarisation functions, which tells voices apart by pitch (tools/diarize/SherpaDiarizationStub.cpp).
#include "ScopedEnv.h"
#include "StandIns.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "dictation/Wav.h"
#include "meetings/DiarizeModels.h"
#include "meetings/MeetingDiarize.h"
#include "meetings/MeetingVoiceID.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

// Tones stand for voices: each stretch (seconds, hertz; 0 is silence) in turn, 16 kHz mono.
QByteArray voices(const std::vector<std::pair<double, double>>& stretches) {
    QByteArray pcm;
    for (const auto& [seconds, hertz] : stretches)
        for (int i = 0; i < int(seconds * 16000); ++i) {
            const qint16 v = hertz > 0 ? qint16(9000 * std::sin(2 * M_PI * hertz * i / 16000.0)) : 0;
            pcm.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
        }
    return wavHeader(pcm.size()) + pcm;
}

struct ToolRun {
    int exit = -1;
    QString error;
    bool finished = false;
};

class DiarizeTool : public ::testing::Test {
protected:
    test::TestEnvironment env;
    QString models = env.root() + "/models";
    QString record = env.root() + "/engine.txt";
    QString wav = env.root() + "/system.wav";
    QString output = env.root() + "/out.json";
    test::ScopedEnv modelsEnv{DiarizeModels::FOLDER_ENVIRONMENT_KEY, models.toUtf8()};
    test::ScopedEnv library{"MURMELO_SHERPA_LIBRARY", QByteArray(MURMELO_SHERPA_DIARIZATION_STUB)};
    test::ScopedEnv recordEnv{"MURMELO_SHERPA_STUB_RECORD", record.toUtf8()};
    test::ScopedEnv tool{MeetingDiarize::TOOL_ENVIRONMENT_KEY, test::toolPath(DiarizeModels::TOOL_NAME).toUtf8()};

    void SetUp() override {
        QDir().mkpath(models);
        test::writeFile(DiarizeModels::segmentationPath(), "segmentation");
        test::writeFile(DiarizeModels::embeddingPath(), "embedding");
    }

    ToolRun start(const QStringList& args) {
        QProcess p;
        p.start(test::toolPath(DiarizeModels::TOOL_NAME), args);
        ToolRun r;
        r.finished = p.waitForFinished(60000);
        r.exit = p.exitCode();
        r.error = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    QStringList contract(const QString& threshold = "0.8") const {
        return {"process", wav, "--mode", "offline", "--threshold", threshold, "--output", output};
    }
};

}  // namespace

TEST_F(DiarizeTool, EveryFailureHasItsOwnStatusAMessageAndNoOutput) {
    test::writeFile(wav, voices({{5, 150}}));
    struct Row {
        const char* name;
        QStringList args;
        std::function<void()> prepare;
        int exit;
        QString message;
    };
    const QString brokenWav = env.root() + "/broken.wav";
    test::writeFile(brokenWav, "RIFF....WAVEnothing");
    const std::vector<Row> rows{
        {"no arguments", {}, {}, DiarizeModels::EXIT_USAGE, "usage: process WAV"},
        {"another mode", {"process", wav, "--mode", "online", "--output", output}, {}, DiarizeModels::EXIT_USAGE,
         "only --mode offline"},
        {"no output", {"process", wav, "--mode", "offline", "--threshold", "0.8"}, {}, DiarizeModels::EXIT_USAGE,
         "--output is missing"},
        {"a threshold that is no number", contract("x"), {}, DiarizeModels::EXIT_USAGE, "--threshold must be"},
        {"an option without its value", {"process", wav, "--output"}, {}, DiarizeModels::EXIT_USAGE, "needs a value"},
        {"no embedding model", contract(), [&] { QFile::remove(DiarizeModels::embeddingPath()); },
         DiarizeModels::EXIT_NO_MODELS, "wespeaker_en_voxceleb_CAM++.onnx is missing"},
        {"an empty model (an interrupted download)", contract(),
         [&] { test::writeFile(DiarizeModels::embeddingPath(), ""); }, DiarizeModels::EXIT_NO_MODELS,
         "wespeaker_en_voxceleb_CAM++.onnx is empty"},
        {"no library", contract(), [] { qputenv("MURMELO_SHERPA_LIBRARY", "/nonexistent/libsherpa.so"); },
         DiarizeModels::EXIT_NO_ENGINE, "the sherpa-onnx library cannot be opened"},
        {"a model the engine refuses", contract(),
         [&] { test::writeFile(DiarizeModels::segmentationPath(), "broken"); }, DiarizeModels::EXIT_ENGINE_FAILED,
         "the models could not be loaded"},
        {"a damaged model the engine throws on", contract(),
         [&] { test::writeFile(DiarizeModels::segmentationPath(), "damaged-throws"); }, DiarizeModels::EXIT_ENGINE_FAILED,
         "the models could not be loaded (damaged?"},
        {"a damaged model the engine aborts on", contract(),
         [&] { test::writeFile(DiarizeModels::segmentationPath(), "damaged-aborts"); }, DiarizeModels::EXIT_ENGINE_FAILED,
         "the models could not be loaded (damaged?"},
        {"not a WAV", {"process", brokenWav, "--mode", "offline", "--threshold", "0.8", "--output", output}, {},
         DiarizeModels::EXIT_BAD_AUDIO, "not a 16-bit PCM WAV"},
    };
    for (const Row& r : rows) {
        SetUp();
        qputenv("MURMELO_SHERPA_LIBRARY", MURMELO_SHERPA_DIARIZATION_STUB);
        if (r.prepare) r.prepare();
        const ToolRun run = start(r.args);
        ASSERT_TRUE(run.finished) << r.name;
        EXPECT_EQ(run.exit, r.exit) << r.name;
        EXPECT_TRUE(run.error.startsWith("murmelo-diarize: ") && run.error.contains(r.message))
            << r.name << ": " << run.error.toStdString();
        EXPECT_FALSE(QFile::exists(output)) << r.name;
    }
    // Asked for its usage, it answers on standard output and succeeds.
    for (const char* help : {"--help", "-h"}) {
        QProcess p;
        p.start(test::toolPath(DiarizeModels::TOOL_NAME), {help});
        ASSERT_TRUE(p.waitForFinished(60000)) << help;
        EXPECT_EQ(p.exitCode(), 0) << help;
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains("process WAV --mode offline")) << help;
        EXPECT_TRUE(p.readAllStandardError().isEmpty()) << help;
    }
}

TEST_F(DiarizeTool, TwoVoicesComeBackAsSegmentsWithOneEmbeddingPerVoice) {
    // A 60 s voice, a 40 s voice, pauses between, and a voice of 0.5 s too short to embed.
    test::writeFile(wav, voices({{1, 0}, {40, 150}, {2, 0}, {40, 700}, {2, 0}, {20, 150}, {1, 0}, {0.5, 1500}, {1, 0}}));
    const ToolRun run = start(contract());
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.exit, 0) << run.error.toStdString();
    EXPECT_EQ(QString::fromUtf8(test::readFile(record)), "clusters 0 threshold 0.8 threads 1 1\n");

    const QJsonObject top = QJsonDocument::fromJson(test::readFile(output)).object();
    QStringList shape;
    for (const QJsonValue& v : top.value("segments").toArray()) {
        const QJsonObject o = v.toObject();
        shape << QString("%1 %2-%3 %4")
                     .arg(o.value("speakerId").toString())
                     .arg(o.value("startTimeSeconds").toDouble())
                     .arg(o.value("endTimeSeconds").toDouble())
                     .arg(o.value("embedding").toArray().size());
    }
    EXPECT_EQ(shape.join(", ").toStdString(), "0 1-41 3, 1 43-83 3, 0 85-105 3, 3 106-106.5 0");

    // The program's side: the segments parse, both voices survive the clean-up, and each
    // label's embedding is of unit length and tells the voices apart.
    const auto segments = MeetingDiarize::parse(output);
    ASSERT_TRUE(segments);
    const auto prints = MeetingDiarize::prints(*segments, "Собеседник");
    ASSERT_EQ(prints.keys(), (QStringList{"Собеседник 1", "Собеседник 2"}));
    EXPECT_NEAR(MeetingVoiceID::similarity(prints["Собеседник 1"], prints["Собеседник 1"]), 1.0, 1e-9);
    EXPECT_LT(MeetingVoiceID::similarity(prints["Собеседник 1"], prints["Собеседник 2"]), MeetingVoiceID::THRESHOLD);
    double norm = 0;
    for (double v : prints["Собеседник 2"]) norm += v * v;
    EXPECT_NEAR(norm, 1.0, 1e-9);
}

TEST_F(DiarizeTool, AVoiceNamedInOneMeetingIsRecognisedInTheNext) {
    env.defaults().set("meetingVoiceID", true);
    test::ScopedEnv printsFolder{"MURMELO_VOICEPRINTS", env.root().toUtf8()};
    // First meeting: the low voice speaks most, the high one is "Собеседник 2" and gets a name.
    test::writeFile(wav, voices({{60, 150}, {1, 0}, {40, 700}}));
    const auto first = MeetingDiarize::run(wav);
    ASSERT_TRUE(first);
    const auto firstPrints = MeetingDiarize::prints(*first, "Собеседник");
    ASSERT_TRUE(firstPrints.contains("Собеседник 2"));
    MeetingVoiceID::remember("Мария", firstPrints["Собеседник 2"], "2026-12-01 Встреча");

    // Next meeting: the high voice speaks first and most, so it is numbered 1 now, and a third
    // voice nobody named joins.
    test::writeFile(wav, voices({{70, 700}, {1, 0}, {35, 150}, {1, 0}, {32, 2000}}));
    const auto next = MeetingDiarize::run(wav);
    ASSERT_TRUE(next);
    std::vector<MeetingVoiceID::Voice> unnamed;
    const auto nextPrints = MeetingDiarize::prints(*next, "Собеседник");
    EXPECT_EQ(nextPrints.size(), 3);
    for (auto it = nextPrints.cbegin(); it != nextPrints.cend(); ++it) unnamed.push_back({it.key(), it.value()});
    const auto assigned = MeetingVoiceID::assign(unnamed, MeetingVoiceID::load(), MeetingVoiceID::THRESHOLD);
    ASSERT_EQ(assigned.keys(), QStringList{"Собеседник 1"});
    EXPECT_EQ(assigned["Собеседник 1"].first, "Мария");
}

// The real sherpa-onnx library on two tiny models made here with the shapes and metadata of the
// real ones (tools/diarize/make-test-models.py): the engine's own segmentation, embedding and
// clustering run, only the networks are trivial.
TEST_F(DiarizeTool, TheRealEngineTellsTwoVoicesApartAndKnowsANamedOneAgain) {
    const QString real = QStringLiteral(MURMELO_SHERPA_RUNTIME_DIR) + "/libsherpa-onnx-c-api.so";
    if (!QFile::exists(real)) GTEST_SKIP() << "the sherpa-onnx library is not installed (scripts/setup)";
    QProcess make;
    make.start("/usr/bin/python3", QStringList{MURMELO_DIARIZE_TEST_MODELS_SCRIPT, models});
    if (!make.waitForFinished(60000) || make.exitCode() != 0)
        GTEST_SKIP() << "python3-onnx cannot make the models: " << make.readAllStandardError().toStdString();
    qputenv("MURMELO_SHERPA_LIBRARY", real.toUtf8());
    env.defaults().set("meetingVoiceID", true);
    test::ScopedEnv printsFolder{"MURMELO_VOICEPRINTS", env.root().toUtf8()};

    test::writeFile(wav, voices({{1, 0}, {40, 150}, {2, 0}, {40, 700}, {2, 0}, {20, 150}, {1, 0}}));
    const auto first = MeetingDiarize::run(wav);
    ASSERT_TRUE(first);
    const std::vector<MeetingWord> words{{"a", 10, 10.4, 0.9, std::nullopt},
                                         {"b", 60, 60.4, 0.9, std::nullopt},
                                         {"c", 95, 95.4, 0.9, std::nullopt}};
    EXPECT_EQ(MeetingDiarize::labels(words, *first, "Собеседник"),
              (QStringList{"Собеседник 1", "Собеседник 2", "Собеседник 1"}));
    const auto prints = MeetingDiarize::prints(*first, "Собеседник");
    ASSERT_EQ(prints.size(), 2);
    EXPECT_LT(MeetingVoiceID::similarity(prints["Собеседник 1"], prints["Собеседник 2"]), MeetingVoiceID::THRESHOLD);
    MeetingVoiceID::remember("Мария", prints["Собеседник 2"], "2026-12-01 Встреча");

    test::writeFile(wav, voices({{1, 0}, {70, 700}, {2, 0}, {35, 150}, {1, 0}}));
    const auto next = MeetingDiarize::run(wav);
    ASSERT_TRUE(next);
    std::vector<MeetingVoiceID::Voice> unnamed;
    const auto nextPrints = MeetingDiarize::prints(*next, "Собеседник");
    for (auto it = nextPrints.cbegin(); it != nextPrints.cend(); ++it) unnamed.push_back({it.key(), it.value()});
    const auto assigned = MeetingVoiceID::assign(unnamed, MeetingVoiceID::load(), MeetingVoiceID::THRESHOLD);
    ASSERT_EQ(assigned.keys(), QStringList{"Собеседник 1"});
    EXPECT_EQ(assigned["Собеседник 1"].first, "Мария");
    EXPECT_GT(assigned["Собеседник 1"].second, 0.95);
}

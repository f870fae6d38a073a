#include "meetings/MeetingVoiceID.h"

#include "ScopedEnv.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "platform/Folders.h"

#include <QDir>
#include <QTimeZone>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>

using namespace murmelo;
using namespace murmelo::MeetingVoiceID;

namespace {

// Embeddings whose cosine with UNIT is an exact binary fraction (or exactly 0.7).
const std::vector<double> UNIT{1, 0, 0, 0, 0};
const std::vector<double> AT_0_7{7, 5, 1, 5, 0};
const std::vector<double> AT_0_75{6, 5, 1, 1, 1};
const std::vector<double> AT_0_8125{13, 9, 2, 1, 1};
const std::vector<double> AT_0_875{7, 3, 2, 1, 1};
const std::vector<double> OTHER{0, 0, 0, 0, 1};

Print print(const QString& name, std::vector<double> e) {
    return {name, std::move(e), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC), QStringLiteral("m")};
}

QStringList namesOf(const std::vector<Print>& prints) {
    QStringList out;
    for (const Print& p : prints) out << p.name;
    return out;
}

}  // namespace

TEST(MeetingVoiceID, CosinesAndMatchesAtTheirBounds) {
    EXPECT_EQ(similarity(UNIT, AT_0_7), 0.7);
    EXPECT_EQ(similarity(UNIT, AT_0_875), 0.875);
    EXPECT_NEAR(similarity(AT_0_7, AT_0_7), 1, 1e-15);
    for (const auto& [a, b] : std::vector<std::pair<std::vector<double>, std::vector<double>>>{
             {UNIT, OTHER}, {UNIT, {1, 0}}, {{}, {}}, {{0, 0, 0, 0, 0}, UNIT}, {UNIT, {0, 0, 0, 0, 0}}})
        EXPECT_EQ(similarity(a, b), 0);

    struct Row {
        const char* name;
        std::vector<Print> prints;
        std::optional<QString> match;
    };
    const std::vector<Row> rows{
        {"exactly the threshold", {print("Иван", AT_0_7)}, "Иван"},
        {"a clear lead", {print("Мария", AT_0_75), print("Иван", AT_0_875)}, "Иван"},
        {"too close to two", {print("Иван", AT_0_875), print("Мария", AT_0_8125)}, std::nullopt},
        {"below the threshold", {print("Иван", OTHER)}, std::nullopt},
        {"another length still takes part", {print("Иван", AT_0_75), print("Мария", {1, 0})}, "Иван"},
        {"no prints", {}, std::nullopt},
    };
    for (const Row& r : rows) {
        const auto m = match(UNIT, r.prints, MeetingVoiceID::THRESHOLD);
        EXPECT_EQ(m ? std::optional<QString>(m->first) : std::nullopt, r.match) << r.name;
    }
    EXPECT_FALSE(match({}, {print("Иван", AT_0_7)}, MeetingVoiceID::THRESHOLD));

    // Two voices want the same name: the closer one gets it, the other nothing.
    const auto given = assign({{"С 1", AT_0_75}, {"С 2", AT_0_875}, {"С 3", OTHER}},
                              {print("Иван", UNIT), print("Пётр", {0, 0, 0, 1, 0})}, MeetingVoiceID::THRESHOLD);
    EXPECT_EQ(given, (QMap<QString, std::pair<QString, double>>{{"С 2", {"Иван", 0.875}}}));
}

TEST(MeetingVoiceID, LegacyNamesPairNumbersWithTheWordAfterThem) {
    struct Row {
        QString text;
        QMap<QString, QString> names;
    };
    const std::vector<Row> rows{
        {"Иван и Мария", {}},
        {"1 Иван, 2 мария", {{"С 1", "Иван"}, {"С 2", "Мария"}}},
        {"С 1 - Иван Петров; С 2: Анна", {{"С 1", "Иван"}, {"С 2", "Анна"}}},
        {"0 Иван", {}},
        {"1 я Иван", {{"С 1", "Иван"}}},
        {"12 Олег, 21 Пётр", {{"С 12", "Олег"}}},
        {"1 Иван 1 Олег", {{"С 1", "Олег"}}},
        {"1", {}},
    };
    for (const Row& r : rows) EXPECT_EQ(parseLegacyNames(r.text, "С"), r.names) << r.text.toStdString();
}

namespace {

struct VoicePrints : ::testing::Test {
    test::TestEnvironment env;
    QString folder = env.root() + "/prints";
    test::ScopedEnv place{FOLDER_ENVIRONMENT_KEY, folder.toUtf8()};
    QString file = folder + "/voiceprints.json";

    void SetUp() override {
        env.defaults().set("meetingVoiceID", true);
        env.clock().setNow(QDateTime(QDate(2026, 12, 11), QTime(10, 20, 30), Qt::UTC));
    }
    QStringList badCopies() const { return QDir(folder).entryList({"voiceprints.json.bad-*"}, QDir::Files); }
};

}  // namespace

TEST_F(VoicePrints, RememberKeepsOneVoicePerNameAndTheLastNameWins) {
    remember("  Иван \n", AT_0_7, "2026-12-01 звонок");
    const QByteArray written = test::readFile(file);
    EXPECT_EQ(written, "[\n    {\n        \"added\": \"2026-12-11T10:20:30Z\",\n        \"embedding\": [\n            7,\n"
                       "            5,\n            1,\n            5,\n            0\n        ],\n"
                       "        \"meeting\": \"2026-12-01 звонок\",\n        \"name\": \"Иван\"\n    }\n]\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(env.logContains("встреча/голоса: запомнил голос «Иван» (всего отпечатков 1)"));

    remember("Мария", OTHER, "m");
    remember("иван", {0, 1, 0, 0, 0}, "m");  // same name, another voice: replaced silently, appended
    EXPECT_EQ(namesOf(load()), (QStringList{"Мария", "иван"}));
    remember("Анна", {0, 0, 0, 0.1, 1}, "m");  // Мария's voice under a new name
    EXPECT_EQ(namesOf(load()), (QStringList{"иван", "Анна"}));
    EXPECT_TRUE(env.logContains("встреча/голоса: «Мария» и «Анна» - один голос, оставляю «Анна»"));

    forget("Пётр");
    forget("ИВАН");
    EXPECT_EQ(namesOf(load()), (QStringList{"Анна"}));
    EXPECT_TRUE(env.logContains("встреча/голоса: отпечаток «ИВАН» удалён"));
    EXPECT_FALSE(env.logContains("«Пётр»"));

    // Nothing to store: the file stays as it was.
    const QByteArray before = test::readFile(file);
    remember("   ", UNIT, "m");
    remember("Олег", {}, "m");
    env.defaults().remove("meetingVoiceID");
    remember("Олег", UNIT, "m");
    EXPECT_EQ(test::readFile(file), before);
}

TEST_F(VoicePrints, AFailedWriteIsNotReportedAsStored) {
    remember("Иван", UNIT, "m");
    const QByteArray before = test::readFile(file);
    remember("Мария", {std::numeric_limits<double>::quiet_NaN(), 1, 0, 0, 0}, "m");
    EXPECT_EQ(test::readFile(file), before);
    EXPECT_FALSE(env.logContains("«Мария»"));

    // A folder that cannot be made (a file stands in its way).
    test::writeFile(env.root() + "/blocker", "x");
    test::ScopedEnv blocked{FOLDER_ENVIRONMENT_KEY, (env.root() + "/blocker/prints").toUtf8()};
    remember("Пётр", OTHER, "m");
    EXPECT_TRUE(env.logContains("⚠ встреча/голоса: отпечатки не сохранились - "));
    EXPECT_FALSE(env.logContains("запомнил голос «Пётр»"));
}

TEST_F(VoicePrints, AnUnreadableFileIsKeptAsideBeforeItIsReplaced) {
    for (const QByteArray& bad : {QByteArray("[{\"name\":\"Иван\"}]"), QByteArray("not json")}) {
        test::writeFile(file, bad);
        EXPECT_TRUE(load().empty());
        remember("Анна", UNIT, "m");
        ASSERT_EQ(badCopies().size(), bad.startsWith('[') ? 1 : 2);
        EXPECT_EQ(test::readFile(folder + "/" + badCopies().last()), bad);
        EXPECT_EQ(namesOf(load()), QStringList{"Анна"});
    }
    EXPECT_TRUE(badCopies().first().startsWith("voiceprints.json.bad-20261211-"));
}

TEST_F(VoicePrints, TheFileLivesBesideTheMeetingsUnlessAFolderIsNamed) {
    EXPECT_EQ(storeURL(), file);
    {
        test::ScopedEnv home{FOLDER_ENVIRONMENT_KEY, QByteArray("~/vp")};
        EXPECT_EQ(storeURL(), Folders::home() + "/vp/voiceprints.json");
    }
    test::ScopedEnv none{FOLDER_ENVIRONMENT_KEY, std::nullopt};
    MeetingStore::setRootsForTesting(env.root() + "/Meetings");
    EXPECT_EQ(storeURL(), env.root() + "/Meetings/voiceprints.json");
    MeetingStore::setRootsForTesting(std::nullopt);
}

TEST_F(VoicePrints, LegacyNamesMoveIntoTheMetaOnce) {
    const QString root = env.root() + "/Meetings";
    MeetingStore::setRootsForTesting(root);
    const auto started = env.clock().now();
    const auto folder = MeetingStore::create(started, std::nullopt);
    ASSERT_TRUE(folder);
    MeetingStore::update(*folder, [](MeetingStore::Meta& m) { m.otherName = "1 Иван, 2 мария"; });
    EXPECT_EQ(migrateLegacyNames(*folder, "С"), (QMap<QString, QString>{{"С 1", "Иван"}, {"С 2", "Мария"}}));
    EXPECT_EQ(MeetingStore::read(*folder)->voiceNames, (QMap<QString, QString>{{"С 1", "Иван"}, {"С 2", "Мария"}}));
    EXPECT_EQ(MeetingStore::read(*folder)->otherName, "1 Иван, 2 мария");
    EXPECT_TRUE(env.logContains("встреча/голоса: старая разметка «1 Иван, 2 мария» разобрана в имена голосов - С 1 = Иван, С 2 = Мария"));
    // Named the new way already: left alone.
    MeetingStore::update(*folder, [](MeetingStore::Meta& m) { m.otherName = "3 Олег"; });
    EXPECT_TRUE(migrateLegacyNames(*folder, "С").isEmpty());
    EXPECT_TRUE(migrateLegacyNames(MeetingStore::Folder(root + "/none"), "С").isEmpty());
    MeetingStore::setRootsForTesting(std::nullopt);
}

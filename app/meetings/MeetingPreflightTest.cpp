#include "meetings/MeetingPreflight.h"

#include "LocalHttpServer.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "base/Localization.h"
#include "meetings/MeetingStore.h"
#include "platform/Service.h"
#include "sim/SimAudioInput.h"
#include "sim/SimKeyStore.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <future>

namespace murmelo {
namespace {

namespace Preflight = MeetingPreflight;

// Everything in place.
Preflight::Facts fine() {
    Preflight::Facts f;
    f.systemAudio = true;
    f.microphone = true;
    f.inputName = QStringLiteral("Встроенный микрофон");
    f.serverAnswers = true;
    f.freeGB = 120.4;
    f.untranscribed = 0;
    f.cloudAllowed = true;
    f.providerReady = true;
    return f;
}

TEST(MeetingPreflightReport, FailedChecksComeFirstWithTheirSymbolAndTheSummaryCounts) {
    struct Case {
        const char* name;
        std::function<void(Preflight::Facts&)> change;
        QString expected;
    };
    const QString header = QStringLiteral("=== готовность к записи встречи ===\n");
    const QString system = QStringLiteral("звук собеседника (монитор вывода): есть - собеседник пишется отдельным каналом\n");
    const QString mic = QStringLiteral("✓ микрофон: есть\n");
    const QString device = QStringLiteral("✓ устройство входа: Встроенный микрофон\n");
    const QString server = QStringLiteral("✓ распознавание (whisper): отвечает\n");
    const QString disk = QStringLiteral("✓ место на диске: 120 ГБ свободно (получас записи ≈ 0.11 ГБ)\n");
    const QString orphans = QStringLiteral("✓ записи без расшифровки: нет\n");
    const QString notes = QStringLiteral("✓ заметки облачной моделью: разрешены, ключ есть\n");
    const Case cases[] = {
        {"all in place", [](Preflight::Facts&) {},
         header + "✓ " + system + mic + device + server + disk + orphans + notes + "\nвсё на месте"},
        {"no microphone, server down",
         [](Preflight::Facts& f) {
             f.microphone = false;
             f.inputName = QStringLiteral("нет устройства");
             f.serverAnswers = false;
         },
         header + "✗ микрофон: НЕТ - записывать нечем\n✗ устройство входа: нет устройства\n"
                  "⚠ распознавание (whisper): молчит - запись сохранится, расшифровка будет позже\n" +
             "✓ " + system + disk + orphans + notes + "\nне в порядке: 3 из 7 (есть смертельное)"},
        {"0.9 GB free, no monitor, two waiting, notes without key",
         [](Preflight::Facts& f) {
             f.freeGB = 0.9;
             f.systemAudio = false;
             f.untranscribed = 2;
             f.providerReady = false;
         },
         header + "⚠ звук собеседника (монитор вывода): НЕТ - запись пойдёт только с микрофона, в наушниках собеседника не будет\n"
                  "✗ место на диске: 922 МБ свободно (получас записи ≈ 0.11 ГБ)\n"
                  "⚠ записи без расшифровки: 2 шт. - разговор на диске есть, текста нет\n" +
             mic + device + server + "✓ заметки облачной моделью: разрешены, НО КЛЮЧА НЕТ\n" +
             "\nне в порядке: 3 из 7 (есть смертельное)"},
        {"only degraded, notes off, no device name",
         [](Preflight::Facts& f) {
             f.serverAnswers = false;
             f.cloudAllowed = false;
         },
         header + "⚠ распознавание (whisper): молчит - запись сохранится, расшифровка будет позже\n" + "✓ " + system +
             mic + device + disk + orphans + "✓ заметки облачной моделью: выключены - наружу ничего не уйдёт\n" +
             "\nне в порядке: 1 из 7"},
    };
    for (const Case& c : cases) {
        Preflight::Facts f = fine();
        c.change(f);
        EXPECT_EQ(Preflight::format(Preflight::checks(f)), c.expected) << c.name;
    }
}

TEST(MeetingPreflightReport, AnEmptyDeviceNameAndLittleSpaceAreFatal) {
    Preflight::Facts f = fine();
    f.inputName.clear();
    f.freeGB = 0.999;
    const QList<Preflight::Check> checks = Preflight::checks(f);
    ASSERT_EQ(checks.size(), 7);
    EXPECT_EQ(checks[2], (Preflight::Check{"устройство входа", false, true, "не определено",
                                           "устройство входа: не определено"}));
    EXPECT_TRUE(checks[4].fatal);
    EXPECT_FALSE(checks[4].ok);
    f.freeGB = 1.0;
    EXPECT_TRUE(Preflight::checks(f)[4].ok);
    EXPECT_FALSE(Preflight::checks(f)[4].fatal);
    // A nearly full disk reads as what is left, never as an empty one nor as a tenth of a gigabyte.
    const struct {
        double gb;
        const char* detail;
    } rows[] = {
        {3.0 / 1024, "3 МБ свободно (получас записи ≈ 0.11 ГБ)"},
        {0.4 / 1024, "0.4 МБ свободно (получас записи ≈ 0.11 ГБ)"},
        {0.5, "512 МБ свободно (получас записи ≈ 0.11 ГБ)"},
        {0, "0 МБ свободно (получас записи ≈ 0.11 ГБ)"},
        {1.0, "1 ГБ свободно (получас записи ≈ 0.11 ГБ)"},
    };
    for (const auto& r : rows) {
        f.freeGB = r.gb;
        EXPECT_EQ(Preflight::checks(f)[4].detail, QString::fromUtf8(r.detail)) << r.gb;
    }
}

class MeetingPreflightTest : public ::testing::Test {
protected:
    MeetingPreflightTest() { MeetingStore::setRootsForTesting(env.root() + "/meetings"); }
    ~MeetingPreflightTest() override {
        MeetingStore::setRecordingFolder(std::nullopt);
        MeetingStore::setRootsForTesting(std::nullopt);
    }
    // Runs a blocking call on another thread while this one serves the test's server.
    template <class F>
    auto offMain(F f) {
        auto future = std::async(std::launch::async, std::move(f));
        EXPECT_TRUE(env.waitFor([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return future.get();
    }
    MeetingStore::Folder recorded(const char* at) {
        const auto folder = MeetingStore::create(QDateTime::fromString(QString::fromLatin1(at), Qt::ISODate), QString("Zoom"));
        test::writeFile(folder->mic(), QByteArray(44, '\0'));
        return *folder;
    }

    test::TestEnvironment env;
    sim::SimAudioInput audio;
    sim::SimKeyStore keys;
    ScopedService<AudioInput> audioScope{audio};
    ScopedService<KeyStore> keysScope{keys};
};

TEST_F(MeetingPreflightTest, AnyHttpAnswerCountsAndAClosedPortIsSilent) {
    test::LocalHttpServer server;
    server.set("/", {500, "broken"});
    EXPECT_TRUE(offMain([&] { return Preflight::ping(server.url("/")); }));
    EXPECT_EQ(server.requests(), 1);
    const test::RefusedPort closed;
    EXPECT_FALSE(offMain([&] { return Preflight::ping(closed.url()); }));

    // The server asked is the one a transcription will use: the one MURMELO_SERVER names.
    test::ScopedEnv named{"MURMELO_SERVER", server.url("/inference").toString().toUtf8()};
    EXPECT_EQ(Preflight::serverRoot().toString(), server.url("/").toString());
    EXPECT_TRUE(offMain([&] { return Preflight::gather().serverAnswers; }));
}

TEST_F(MeetingPreflightTest, TheMachineIsAskedAndTheFolderBeingRecordedIsNotWaitingForATranscript) {
    audio.device = std::nullopt;
    recorded("2026-12-01T10:00:00Z");
    const MeetingStore::Folder live = recorded("2026-12-11T10:00:00Z");
    MeetingStore::setRecordingFolder(live.url);

    const test::RefusedPort closed;
    const Preflight::Facts f = Preflight::gather(closed.url());
    EXPECT_TRUE(f.systemAudio);
    EXPECT_FALSE(f.microphone);
    EXPECT_EQ(f.inputName, "нет устройства");
    EXPECT_FALSE(f.serverAnswers);
    EXPECT_GT(f.freeGB, 0);
    EXPECT_EQ(f.untranscribed, 1);
    EXPECT_FALSE(f.cloudAllowed);

    audio.noServer = true;
    EXPECT_FALSE(Preflight::gather(closed.url()).systemAudio);
}

// What a start asks about: the fatal checks that answer at once, and only when they fail.
TEST_F(MeetingPreflightTest, AStartAsksOnlyAboutFatalChecksThatFailNow) {
    EXPECT_TRUE(Preflight::fatalNow().isEmpty());
    audio.device = std::nullopt;
    QStringList failed;
    for (const Preflight::Check& c : Preflight::fatalNow()) failed << c.name + ": " + c.detail;
    EXPECT_EQ(failed, (QStringList{"микрофон: НЕТ - записывать нечем", "устройство входа: нет устройства"}));
    bool fatal = false;
    Preflight::report(&fatal);
    EXPECT_TRUE(fatal);
}

TEST_F(MeetingPreflightTest, AfterAStartTheFailedChecksAreLoggedFromAWorker) {
    audio.device = std::nullopt;
    Preflight::runAfterStart();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(env.logContains("⚠ ВСТРЕЧА: микрофон - НЕТ - записывать нечем"));
    EXPECT_TRUE(env.logContains("⚠ ВСТРЕЧА: устройство входа - нет устройства"));
    EXPECT_FALSE(env.logContains("заметки облачной моделью"));
}

}  // namespace
}  // namespace murmelo

namespace murmelo {
namespace {

// The alert before a recording that cannot work speaks the interface's language; in Russian it
// reads as the log's line does.
TEST(MeetingPreflightAlert, TheFatalLinesAreInTheInterfaceLanguage) {
    Preflight::Facts f;
    f.microphone = false;
    f.freeGB = 0.4;
    const auto fatal = [&] {
        QList<Preflight::Check> out;
        for (const Preflight::Check& c : Preflight::checks(f))
            if (!c.ok && c.fatal) out << c;
        return out;
    };
    ASSERT_EQ(fatal().size(), 3);
    for (const Preflight::Check& c : fatal()) EXPECT_EQ(c.shown, c.name + QStringLiteral(": ") + c.detail);
    Localization::resetForTesting(QStringList{QStringLiteral("en")});
    f.microphone = true;  // a microphone whose name the route cannot tell
    for (const QList<Preflight::Check> checks = fatal(); const Preflight::Check& c : checks) {
        EXPECT_FALSE(c.shown.isEmpty());
        EXPECT_FALSE(std::any_of(c.shown.begin(), c.shown.end(), [](QChar ch) { return ch.script() == QChar::Script_Cyrillic; }))
            << c.shown.toStdString();
    }
    f.microphone = false;
    for (const QList<Preflight::Check> checks = fatal(); const Preflight::Check& c : checks)
        EXPECT_FALSE(std::any_of(c.shown.begin(), c.shown.end(), [](QChar ch) { return ch.script() == QChar::Script_Cyrillic; }))
            << c.shown.toStdString();
    Localization::resetForTesting(QStringList{QStringLiteral("ru")});
}

}  // namespace
}  // namespace murmelo

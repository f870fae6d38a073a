#include "shell/OneShotModes.h"

#include "TestEnvironment.h"
#include "shell/TestSeams.h"
#include "shell/AppDelegate.h"
#include "shell/AppQuit.h"
#include "ai/AIProvider.h"
#include "ai/OpenAIKeychain.h"
#include "meetings/MeetingStore.h"
#include "meetings/MeetingTranscriber.h"
#include "vocabulary/CorrectorManager.h"
#include "LocalHttpServer.h"
#include "MeetingFixtures.h"
#include "ScopedEnv.h"
#include "StandIns.h"
#include "TestFiles.h"
#include "sim/SimAudioInput.h"
#include "sim/SimKeyStore.h"
#include "sim/SimDesktop.h"
#include "sim/SimProcesses.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

class OneShotModesTest : public ::testing::Test, public test::TestSeams {
protected:
    OneShotModesTest() {
        OneShotModes::setOutput([this](const QString& line) { out << line; });
        fresh();
        meetings.meetingPreflightReport = [](bool*) { return QString("=== готовность к записи встречи ==="); };
        keepawake.report = [] { return QString("сторож: выкл"); };
        keepawake.isInstalled = [] { return false; };
    }
    ~OneShotModesTest() override {
        OneShotModes::setOutput(nullptr);
        AppQuit::resetForTesting();
    }

    // A new process: nothing quit yet.
    void fresh() {
        AppQuit::resetForTesting();
        AppQuit::setDialogRunner([this](const QuitConfirmation&) {
            ++dialogs;
            return QuitConfirmation::Button::cancel;
        });
        delegate = std::make_unique<AppDelegate>();
        delegate->setExitHandler([this](int status) { exits.push_back(status); });
        out.clear();
        exits.clear();
    }

    bool run(const QStringList& args, const QProcessEnvironment& environment = QProcessEnvironment()) {
        return OneShotModes::run(args, environment);
    }

    test::TestEnvironment env;
    std::unique_ptr<AppDelegate> delegate;
    QStringList out;
    std::vector<int> exits;
    int dialogs = 0;
};

TEST_F(OneShotModesTest, NoModeLeavesTheStartAlone) {
    QProcessEnvironment environment;
    environment.insert("MURMELO_SCREEN_CONTEXT_PROBE", "0");
    // Known before the start as well as by the start itself.
    EXPECT_FALSE(OneShotModes::willRun({"--onboarding-preview", "--meeting-notes-send-x"}, environment));
    EXPECT_FALSE(run({"--onboarding-preview", "--meeting-notes-send-x"}, environment));
    environment.insert("MURMELO_SCREEN_CONTEXT_PROBE", "yes");
    EXPECT_FALSE(OneShotModes::willRun({}, environment));
    EXPECT_FALSE(run({}, environment));
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(exits.empty());
    EXPECT_FALSE(AppQuit::isSilent());
}

TEST_F(OneShotModesTest, TheFirstMatchingModeInTableOrderRuns) {
    int probes = 0;
    reply.screenContextProbeRun = [&] { ++probes; };
    QProcessEnvironment probe;
    probe.insert("MURMELO_SCREEN_CONTEXT_PROBE", "2");

    struct Case {
        QStringList args;
        QProcessEnvironment environment;
        QString reason;
        QStringList printed;
    };
    const Case cases[] = {
        {{"--stay-awake-status", "--meeting-preflight"}, {}, "--meeting-preflight",
         {"=== готовность к записи встречи ==="}},
        {{"--meeting-preflight"}, probe, "--screen-context-probe", {}},
        {{"--migrate-autostart", "--stay-awake-status"}, {}, "--stay-awake-status", {"сторож: выкл"}},
        {{"--meeting-names"}, {}, "--meeting-names", {"никто не играет звук - звонилку не опознать"}},
        {{"--meeting-recover"}, {}, "--meeting-recover", {"брошенных записей нет", "расшифровано: 0"}},
        {{"--stay-awake-uninstall"}, {}, "--stay-awake-uninstall", {"сторож не установлен - снимать нечего"}},
    };
    for (const Case& c : cases) {
        fresh();
        EXPECT_TRUE(OneShotModes::willRun(c.args, c.environment)) << c.reason.toStdString();
        EXPECT_TRUE(run(c.args, c.environment));
        // The recovery answers from the transcription worker.
        env.waitFor([&] { return !exits.empty(); }, 10000);
        EXPECT_EQ(out, c.printed) << c.reason.toStdString();
        EXPECT_EQ(exits, std::vector<int>{0}) << c.reason.toStdString();
        EXPECT_TRUE(env.logLines().last().endsWith("выход служебный: " + c.reason));
    }
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(dialogs, 0);
}

TEST_F(OneShotModesTest, APreflightWithAFatalCheckEndsInFailure) {
    meetings.meetingPreflightReport = [](bool* fatal) {
        *fatal = true;
        return QString("✗ устройство входа: нет устройства");
    };
    EXPECT_TRUE(run({"--meeting-preflight"}));
    EXPECT_EQ(out, QStringList{"✗ устройство входа: нет устройства"});
    EXPECT_EQ(exits, std::vector<int>{1});
}

// The one way the blocked notice names to allow cloud notes: the setting in its own form.
TEST_F(OneShotModesTest, CloudNotesAreAllowedAndForbiddenFromTheCommandLine) {
    struct Case {
        QStringList args;
        int exit;
        std::optional<bool> stored;
        QString printed;
    };
    for (const Case& c : {Case{{"--meeting-notes-cloud", "on"}, 0, true,
                               "заметки облачной моделью разрешены: перед каждой встречей программа спросит"},
                          Case{{"--meeting-notes-cloud", "off"}, 0, false, "заметки облачной моделью выключены - наружу ничего не уйдёт"},
                          Case{{"--meeting-notes-cloud", "yes"}, 1, false, "укажите on или off"}}) {
        fresh();
        EXPECT_TRUE(run(c.args));
        EXPECT_EQ(out, QStringList{c.printed});
        EXPECT_EQ(exits, std::vector<int>{c.exit});
        EXPECT_EQ(env.defaults().realBool("meetingNotesCloud"), c.stored);
    }
}

TEST_F(OneShotModesTest, LoginItemMigrationWithNothingToMigrate) {
    EXPECT_TRUE(run({"--migrate-autostart"}));
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(out[0].startsWith("миграция не нужна: легаси-агента (")) << out[0].toStdString();
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(OneShotModesTest, MeetingNotesTakeAFolderAndAKind) {
    QStringList requests;
    meetings.meetingNotesDraft = [&](const QString& folder, const QString& kind, QString*) {
        requests << folder + " " + kind;
        return std::optional(MeetingsSeam::NotesDraft{1234});
    };
    meetings.meetingNotesModel = [] { return QString("gpt-x"); };
    ai.aiProviderIsReady = [] { return true; };
    const QString written = QDir(env.root()).filePath("notes.md");
    {
        QFile f(written);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString("Итоги: ё\r\n").toUtf8());
    }
    meetings.meetingNotesSend = [&](const QString&, const QString&, MeetingsSeam::NotesDone done) {
        env.clock().advance(7.4);
        done(written, {});
    };

    struct Case {
        QStringList args;
        QString kind;
    };
    const QString folder = env.root() + "/2026-01-15 call";
    QDir().mkpath(folder);
    const Case cases[] = {
        {{"--meeting-notes-send", folder, "summary"}, "summary"},
        {{"--meeting-notes-send", folder, "notes"}, "notes"},
        {{"--verbose", "--meeting-notes-send", folder}, "notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        requests.clear();
        fresh();
        EXPECT_TRUE(run(c.args));
        env.runPending();
        EXPECT_EQ(requests, QStringList{folder + " " + c.kind});
        // The CR LF pair is one character.
        EXPECT_EQ(out, (QStringList{"отправляю 1234 симв., модель gpt-x, ключ есть", "готово за 7 с, 9 симв.\n",
                                    "Итоги: ё\r\n"}));
        EXPECT_EQ(exits, std::vector<int>{0});
    }
}

// The meetings library's own sending, against the stand-in service: the request runs on a
// worker while the main queue keeps turning, and the mode ends from its completion.
TEST_F(OneShotModesTest, MeetingNotesAreSentOffTheMainThread) {
    const MeetingsSeam built;
    meetings.meetingNotesDraft = built.meetingNotesDraft;
    meetings.meetingNotesModel = built.meetingNotesModel;
    meetings.meetingNotesSend = built.meetingNotesSend;
    const AiSeam aiBuilt;
    ai.aiProviderIsReady = aiBuilt.aiProviderIsReady;
    sim::SimKeyStore keys;
    ScopedService<KeyStore> keysScope(keys);
    BundledKey::resetForTesting(env.root() + "/no-bundled-key.txt");
    keys.write("com.local.murmelo.openai", "api-key", "label", "sk-test-0123456789abcdef");
    OpenAIKeychain::shared().reloadForTesting();
    env.defaults().set("meetingNotesCloud", true);
    test::writeFile(env.root() + "/script.json", R"({"responses": [{"delay": 0.5, "text": "ЗАГОЛОВОК: Планёрка\nТекст"}]})");
    const auto service = test::startResponsesStandIn(env.root() + "/record.jsonl", env.root() + "/script.json");
    ASSERT_TRUE(service.running());
    test::ScopedEnv host(AIProvider::HOST_ENVIRONMENT, service.base().toUtf8());
    const QString folder = env.root() + "/2026-03-14 09-30";
    QDir().mkpath(folder);
    test::writeFile(folder + "/transcript.md", "Привет");

    EXPECT_TRUE(run({"--meeting-notes-send", folder}));
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(out[0].startsWith("отправляю ")) << out[0].toStdString();
    EXPECT_TRUE(out[0].endsWith(" симв., модель gpt-5.6-terra, ключ есть")) << out[0].toStdString();
    EXPECT_TRUE(exits.empty());
    bool turned = false;
    MainQueue::shared().post([&] { turned = true; });
    env.runPending();
    EXPECT_TRUE(turned);
    ASSERT_TRUE(env.waitFor([&] { return !exits.empty(); }, 20000));
    EXPECT_EQ(exits, std::vector<int>{0});
    ASSERT_EQ(out.size(), 3);
    EXPECT_TRUE(out[1].startsWith("готово за ")) << out[1].toStdString();
    // No record in this folder: the folder names the notes.
    EXPECT_TRUE(out[2].startsWith("# Заметки · 2026-03-14 09-30\n\n> ")) << out[2].toStdString();
    EXPECT_TRUE(out[2].endsWith("\n\nТекст\n"));
    OpenAIKeychain::shared().invalidateCache();
    BundledKey::resetForTesting();
}

TEST_F(OneShotModesTest, FailedModesSaySoAndExitNonZero) {
    struct Case {
        QStringList args;
        std::function<void()> arrange;
        QStringList printed;
    };
    const QString folder = env.root() + "/m/x";
    QDir().mkpath(folder);
    const QString nowhere = env.root() + "/nowhere";
    const QString file = env.root() + "/file.txt";
    test::writeFile(file, "x");
    // Nothing is asked of the meetings library for a folder that is not there.
    meetings.meetingNotesDraft = [](const QString&, const QString&, QString*) -> std::optional<MeetingsSeam::NotesDraft> {
        ADD_FAILURE() << "a draft was made";
        return std::nullopt;
    };
    meetings.meetingRetranscribe = [](const QString&, MeetingsSeam::TranscriptDone) { ADD_FAILURE() << "transcribed"; };
    const Case cases[] = {
        {{"--meeting-notes-send"}, [] {}, {"укажите папку встречи"}},
        {{"--meeting-retranscribe"}, [] {}, {"укажите папку встречи"}},
        {{"--meeting-notes-send", nowhere}, [] {}, {"нет такой папки: " + nowhere}},
        {{"--meeting-retranscribe", nowhere}, [] {}, {"нет такой папки: " + nowhere}},
        {{"--meeting-retranscribe", file}, [] {}, {"не папка: " + file}},
        {{"--meeting-notes-send", folder, "minutes"}, [] {}, {"--meeting-notes-send: неизвестный вид «minutes» — notes или summary"}},
        {{"--meeting-notes-send", folder},
         [this] {
             meetings.meetingNotesDraft = [](const QString&, const QString&, QString* error) {
                 *error = "нет транскрипта";
                 return std::optional<MeetingsSeam::NotesDraft>();
             };
         },
         {"не вышло: нет транскрипта"}},
        {{"--meeting-notes-send", folder},
         [this] {
             meetings.meetingNotesDraft = [](const QString&, const QString&, QString*) {
                 return std::optional(MeetingsSeam::NotesDraft{10});
             };
             meetings.meetingNotesSend = [](const QString&, const QString&, MeetingsSeam::NotesDone done) {
                 done(std::nullopt, "HTTP 401");
             };
         },
         {"отправляю 10 симв., модель gpt-5.6-terra, ключ прочитаю при отправке", "не вышло: HTTP 401"}},
        {{"--meeting-retranscribe", folder},
         [this] {
             meetings.meetingRetranscribe = [](const QString&, MeetingsSeam::TranscriptDone done) {
                 done(std::nullopt, "сервер не ответил");
             };
         },
         {"не вышло: сервер не ответил"}},
        {{"--meeting-recover"},
         [this] {
             meetings.meetingRecoveryPending = [] { return QStringList{"a", "b"}; };
             meetings.meetingRecoveryRun = [](int limit, MeetingsSeam::RecoveryDone done) { done(limit == 0 ? 1 : -1); };
         },
         {"брошенных записей: 2", "  a", "  b", "расшифровано: 1"}},
        {{"--meeting-names"},
         [this] {
             meetings.meetingCallAppPID = [] { return std::optional<qint64>(4242); };
             meetings.localizedApplicationName = [](qint64) { return QString("Zoom"); };
         },
         {"окно: Zoom [pid 4242]", "снимок не вышел: Не нашёл окно приложения на экране."}},
    };
    for (const Case& c : cases) {
        fresh();
        c.arrange();
        EXPECT_TRUE(run(c.args));
        env.runPending();
        EXPECT_EQ(out, c.printed) << c.args.join(' ').toStdString();
        EXPECT_EQ(exits, std::vector<int>{1}) << c.args.join(' ').toStdString();
    }
}

// The meetings library's own answers: the call application among the programs playing sound.
TEST_F(OneShotModesTest, CallWindowNamesFindTheCallApplicationPlaying) {
    const MeetingsSeam built;
    meetings.meetingCallAppPID = built.meetingCallAppPID;
    meetings.localizedApplicationName = built.localizedApplicationName;
    sim::SimDesktop desk;
    sim::SimProcesses processes;
    sim::SimAudioInput sound;
    ScopedService<Workspace> desk_(desk);
    ScopedService<Processes> processes_(processes);
    ScopedService<AudioInput> sound_(sound);
    const qint64 music = desk.addApp("org.gnome.rhythmbox3", "Rhythmbox").identity.pid;
    const qint64 teams = desk.addApp("teams-for-linux", "Teams").identity.pid;
    processes.add(qint32(music), 1, 0, "/usr/bin/rhythmbox");
    processes.add(qint32(teams), 1, 0, "/opt/teams/teams");
    processes.add(9100, qint32(teams), 0, "/opt/teams/teams");  // its audio helper
    reply.windowOCRRecognizeText = [](qint64, const QStringList&, auto completion) {
        completion(std::nullopt, QString("нет окна"));
    };

    sound.streams = {{music, "Rhythmbox", "rhythmbox"}};
    EXPECT_TRUE(run({"--meeting-names"}));
    EXPECT_EQ(out, QStringList{"никто не играет звук - звонилку не опознать"});

    fresh();
    sound.streams = {{music, "Rhythmbox", "rhythmbox"}, {9100, "teams", "teams"}};
    EXPECT_TRUE(run({"--meeting-names"}));
    EXPECT_EQ(out, QStringList({"окно: Teams [pid " + QString::number(teams) + "]", "снимок не вышел: нет окна"}));
}

TEST_F(OneShotModesTest, CallWindowNamesPrintTheTextAndCandidates) {
    meetings.meetingCallAppPID = [] { return std::optional<qint64>(77); };
    meetings.meetingCallWindowTitles = [] { return QStringList{"Zoom Meeting"}; };
    QStringList askedTitles;
    QString text;
    for (int i = 1; i <= 45; ++i) text += QString("строка %1\n\n").arg(i);
    reply.windowOCRRecognizeText = [&](qint64 pid, const QStringList& titles, auto completion) {
        EXPECT_EQ(pid, 77);
        askedTitles = titles;
        completion(text, QString());
    };
    meetings.meetingParticipantCandidates = [](const QString&) { return QStringList{"Анна", "Пётр"}; };
    EXPECT_TRUE(run({"--meeting-names"}));
    EXPECT_EQ(askedTitles, QStringList{"Zoom Meeting"});
    ASSERT_EQ(out.size(), 5);
    EXPECT_EQ(out[0], "окно: ? [pid 77]");
    EXPECT_EQ(out[1], "--- распознанный текст ---");
    EXPECT_EQ(out[2].split('\n').size(), 40);
    EXPECT_TRUE(out[2].endsWith("строка 40"));
    EXPECT_EQ(out[3], "--- имена-кандидаты ---");
    EXPECT_EQ(out[4], "Анна | Пётр");
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(OneShotModesTest, KeepAwakeRemovalEndsWhenItsCompletionArrives) {
    keepawake.isInstalled = [] { return true; };
    std::function<void(std::optional<QString>)> pending;
    keepawake.uninstall = [&](auto completion) { pending = completion; };

    EXPECT_TRUE(run({"--stay-awake-uninstall"}));
    EXPECT_TRUE(exits.empty());
    ASSERT_TRUE(pending);
    pending(QString("пользователь отказал"));
    env.runPending();
    EXPECT_EQ(out, QStringList{"не удалось снять: пользователь отказал"});
    EXPECT_EQ(exits, std::vector<int>{1});
}

TEST_F(OneShotModesTest, KeepAwakeRemovalPrintsTheFreshReport) {
    keepawake.isInstalled = [] { return true; };
    keepawake.uninstall = [](auto completion) { completion(std::nullopt); };
    EXPECT_TRUE(run({"--stay-awake-uninstall"}));
    env.runPending();
    EXPECT_EQ(out, QStringList{"сторож: выкл"});
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST(OneShotCommandLine, HelpUnknownOptionsAndWhatStartsNormally) {
    using Kind = OneShotModes::CommandLineAnswer::Kind;
    const OneShotModes::CommandLineAnswer help{Kind::help, {}};
    auto unknown = [](const char* option) { return OneShotModes::CommandLineAnswer{Kind::unknownOption, option}; };
    auto usage = [](const char* problem) { return OneShotModes::CommandLineAnswer{Kind::usageError, QString::fromUtf8(problem)}; };
    const OneShotModes::CommandLineAnswer version{Kind::version, {}};
    // The texts in the interface's default language.
    test::TestEnvironment env;
    struct Case {
        const char* name;
        QStringList args;
        std::optional<OneShotModes::CommandLineAnswer> answer;
    } const cases[] = {
        {"no arguments", {}, std::nullopt},
        {"long help", {"--help"}, help},
        {"short help", {"-h"}, help},
        {"help wins over a mode", {"--stay-awake-status", "--help"}, help},
        {"help wins after a mode's operands", {"--meeting-retranscribe", "/m", "--help"}, help},
        {"the version", {"--version"}, version},
        {"unknown option", {"--bogus"}, unknown("--bogus")},
        {"unknown option after a mode", {"--stay-awake-status", "-x"}, unknown("-x")},
        {"a flag's longer cousin", {"--meeting-notes-send-x"}, unknown("--meeting-notes-send-x")},
        {"start options together", {"--onboarding-preview", "--manual-input-release-gate"}, std::nullopt},
        {"a mode with its operands", {"--meeting-notes-send", "/m/2026-01-15 call", "summary"}, std::nullopt},
        {"a toolkit option before a mode", {"-style", "fusion", "--meeting-notes-send", "/m", "notes"}, std::nullopt},
        {"the cloud switch", {"--meeting-notes-cloud", "off"}, std::nullopt},
        {"toolkit option with a value", {"-platform", "offscreen", "--style=fusion", "--reverse"}, std::nullopt},
        {"toolkit flag given a value", {"-reverse=1"}, unknown("-reverse=1")},
        {"an operand no mode takes", {"foo"}, usage("лишний аргумент «foo»")},
        {"a dash", {"-"}, usage("лишний аргумент «-»")},
        {"a word after a mode without operands", {"--meeting-recover", "now"}, usage("лишний аргумент «now»")},
        {"two modes", {"--meeting-preflight", "--stay-awake-status"},
         usage("два режима сразу: --meeting-preflight и --stay-awake-status — можно только один")},
        {"a mode with a start option", {"--meeting-recover", "--onboarding-preview"},
         usage("--onboarding-preview меняет обычный запуск, а с режимом --meeting-recover его нет")},
        {"a start option before a mode", {"--manual-input-release-gate", "--stay-awake-status"},
         usage("--manual-input-release-gate меняет обычный запуск, а с режимом --stay-awake-status его нет")},
        {"a folder missing", {"--meeting-retranscribe"}, usage("--meeting-retranscribe: укажите папку встречи")},
        {"a second folder", {"--meeting-retranscribe", "/a", "/b"}, usage("лишний аргумент «/b»")},
        {"an unknown kind", {"--meeting-notes-send", "/m", "--summary"},
         usage("--meeting-notes-send: неизвестный вид «--summary» — notes или summary")},
        {"more than a kind", {"--meeting-notes-send", "/m", "summary", "x"}, usage("лишний аргумент «x»")},
        {"the cloud switch without a word", {"--meeting-notes-cloud"}, usage("--meeting-notes-cloud: укажите on или off")},
        {"the cloud switch with another word", {"--meeting-notes-cloud", "yes"}, usage("--meeting-notes-cloud: укажите on или off")},
        {"the cloud switch with two", {"--meeting-notes-cloud", "on", "off"}, usage("лишний аргумент «off»")},
    };
    for (const Case& c : cases) EXPECT_EQ(OneShotModes::checkCommandLine(c.args), c.answer) << c.name;
}

TEST(OneShotCommandLine, HelpHasOneLinePerModeThatItselfIsKnown) {
    test::TestEnvironment env;
    const QStringList lines = OneShotModes::helpText().split('\n');
    for (const char* flag : {"--meeting-preflight", "--meeting-names", "--meeting-notes-send", "--meeting-retranscribe",
                             "--meeting-recover", "--stay-awake-status", "--stay-awake-uninstall", "--migrate-autostart",
                             "--meeting-notes-cloud", "MURMELO_SCREEN_CONTEXT_PROBE=1", "--version", "--help"}) {
        EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^  ") + QRegularExpression::escape(flag) + "\\b")).size(), 1)
            << flag;
    }
    // Every option the help names is accepted.
    for (const QString& line : lines) {
        const QString flag = line.trimmed().section(' ', 0, 0).remove(',');
        if (!flag.startsWith("--")) continue;
        const auto answer = OneShotModes::checkCommandLine({flag});
        EXPECT_TRUE(!answer || answer->kind != OneShotModes::CommandLineAnswer::Kind::unknownOption) << flag.toStdString();
    }
}

TEST(OneShotProbeLevel, ParsesADecimalInteger) {
    const std::pair<const char*, int> cases[] = {{nullptr, 0}, {"", 0}, {"1", 1}, {"3", 3}, {"x", 0}, {"0x2", 0}};
    for (const auto& [value, level] : cases) {
        QProcessEnvironment environment;
        if (value) environment.insert("MURMELO_SCREEN_CONTEXT_PROBE", value);
        EXPECT_EQ(OneShotModes::screenContextProbeLevel(environment), level) << (value ? value : "(absent)");
    }
}

}  // namespace

// The meetings library's own recovery: orphans transcribed on the transcription worker with
// the corrector borrowed, which needs the main thread, while the mode waits for the end.
TEST_F(OneShotModesTest, MeetingRecoveryTranscribesEveryOrphanWhileTheMainQueueTurns) {
    const QString root = env.root() + "/Meetings";
    MeetingStore::setRootsForTesting(root, env.root() + "/legacy");
    QStringList names;
    for (const auto& [started, seconds] : {std::pair{QDateTime(QDate(2026, 3, 14), QTime(9, 30)), 300.0},
                                           std::pair{QDateTime(QDate(2026, 3, 14), QTime(11, 0)), 720.0}}) {
        const auto folder = MeetingStore::create(started, QString("Zoom"));
        ASSERT_TRUE(folder);
        test::writeFile(folder->mic(), test::meetingChannel(3, {{0, 3}}));
        MeetingStore::update(*folder, [&](MeetingStore::Meta& m) { m.seconds = seconds; });
        names.prepend(folder->name());
    }
    quint16 port = 0;
    test::StandIn recognition = test::startRecognition(
        env.root(), port,
        {test::recognitionReply({{"длинная встреча прошла хорошо", 0.1}}), test::recognitionReply({{"короткая встреча", 0.1}})});
    test::writeFile(env.root() + "/models/vudi_ct2_int8/model.bin", "weights");
    test::writeFile(env.root() + "/models/vudi_ct2_int8/tokenizer.json", "{}");
    CorrectorManager::Config config;
    config.port = test::freePort();
    config.modelsDir = env.root() + "/models";
    config.logPath = env.root() + "/corrector.log";
    const auto engine = CorrectorEngine::bundled(test::toolPath("murmelo-corrector-stand-in"));
    config.engine = [engine] { return std::optional<CorrectorEngine>(engine); };
    CorrectorManager corrector(config);
    env.defaults().set("polishEnabled", false);
    MeetingTranscriber::setStandardServicesForTesting(MeetingTranscriber::Services{
        {QUrl(QString("http://127.0.0.1:%1/inference").arg(port)), {}}, &corrector, std::nullopt, {}});
    const MeetingsSeam built;
    meetings.meetingRecoveryPending = built.meetingRecoveryPending;
    meetings.meetingRecoveryRun = built.meetingRecoveryRun;

    EXPECT_TRUE(run({"--meeting-recover"}));
    EXPECT_TRUE(exits.empty());
    EXPECT_TRUE(env.waitFor([&] { return !exits.empty(); }, 120000));
    EXPECT_EQ(out, (QStringList{"брошенных записей: 2", "  " + names[0], "  " + names[1], "расшифровано: 2"}));
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_TRUE(env.logContains("встреча/полировка: корректор готов"));
    EXPECT_TRUE(env.logContains("встреча/полировка: корректор погашен - брали его только на расшифровку"));
    for (const QString& name : names) EXPECT_TRUE(QFile::exists(root + "/" + name + "/transcript.md")) << name.toStdString();

    // A folder transcribed again, by path.
    fresh();
    meetings.meetingRetranscribe = built.meetingRetranscribe;
    EXPECT_TRUE(run({"--meeting-retranscribe", root + "/" + names[1]}));
    EXPECT_TRUE(env.waitFor([&] { return !exits.empty(); }, 120000));
    ASSERT_EQ(out.size(), 1);
    EXPECT_TRUE(QRegularExpression("^готово за \\d+ с$").match(out[0]).hasMatch()) << out[0].toStdString();
    EXPECT_EQ(exits, std::vector<int>{0});

    MeetingTranscriber::setStandardServicesForTesting(std::nullopt);
    MeetingStore::setRootsForTesting(std::nullopt);
}

// A spoken reply over a message in a real editor (scripts/desktop-session --app mousepad or
// featherpad): the program runs as the user starts it, the recognition and cloud stand-ins
// answer on 127.0.0.1, the key comes from the desktop's keyring. What the cloud was asked is
// read back from the cloud stand-in's record, what the editor holds through AT-SPI.
#include "DesktopHarness.h"
#include "RealApp.h"
#include "StandIns.h"
#include "TestFiles.h"
#include "linux/AtspiAccessibility.h"
#include "linux/SecretKeyStore.h"
#include "linux/X11Workspace.h"
#include "platform/Service.h"
#include "reply/AXTextHarvester.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace murmelo;

namespace {

constexpr unsigned kRightCtrl = 105, kLeftCtrl = 37, kA = 38;

// The message being answered: long enough that the window's text is a context of its own.
const QString MESSAGE = QStringLiteral(
    "Hello Anna, the quarterly report is almost ready. Could you send me the last sales figures "
    "by Thursday evening, so that the board gets the whole picture on Friday morning? "
    "Анна, пришли, пожалуйста, цифры продаж до вечера четверга — доклад правлению в пятницу утром.");
const QString REPLY = QStringLiteral("Хорошо, пришлю цифры в четверг до шести.");

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Three seconds of a voice-like sweep.
std::vector<qint16> speech() {
    std::vector<qint16> s(48000);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / 16000;
        s[i] = qint16(std::lround(9000 * std::sin(2 * M_PI * (180 + 40 * t) * t)));
    }
    return s;
}

qint64 recordedBytes(const QString& dir) {
    qint64 most = 0;
    for (QDirIterator it(dir, {"murmelo_rec_*.wav"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        most = std::max(most, it.nextFileInfo().size());
    return most;
}

struct RealAppReply : ::testing::Test {
    QTemporaryDir home;
    std::unique_ptr<test::RealApp> app;
    std::optional<test::StandIn> whisper;
    std::optional<test::ResponsesStandIn> cloud;
    QProcess program;
    Display* keyboard = nullptr;
    linuxdesktop::SecretKeyStore keys;
    linuxdesktop::AtspiAccessibility ax;
    linuxdesktop::X11Workspace workspace;
    std::unique_ptr<ScopedService<Accessibility>> axScope;
    std::unique_ptr<ScopedService<Workspace>> workspaceScope;
    // The editor's text view, found once with the focus on it and read whatever has the focus
    // later (the Quick Actions bar over a selection among others).
    AXElementPtr editor;
    QString editorText() { return editor ? ax.attribute(*editor, QStringLiteral("AXValue")).toString() : QString(); }

    QString logPath() const { return home.filePath(QStringLiteral("state/Murmelo/murmelo.log")); }
    QString log() const { return readAll(logPath()); }

    void SetUp() override {
        auto* bus = QDBusConnection::sessionBus().interface();
        if (!test::RealApp::available() || qEnvironmentVariableIsEmpty("MURMELO_MIC_FIFO") || !bus ||
            !bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            GTEST_SKIP() << "needs a test desktop with an application, the FIFO microphone and a keyring";
        ASSERT_TRUE(home.isValid());
        app = std::make_unique<test::RealApp>();
        ASSERT_TRUE(ax.isConnected());
        axScope = std::make_unique<ScopedService<Accessibility>>(ax);
        workspaceScope = std::make_unique<ScopedService<Workspace>>(workspace);
        keyboard = XOpenDisplay(nullptr);
        ASSERT_NE(keyboard, nullptr);
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(20000)) program.kill();
        }
        if (HasFailure()) {
            home.setAutoRemove(false);
            std::fprintf(stderr, "the program's home: %s\n", qPrintable(home.path()));
        }
        if (keyboard) XCloseDisplay(keyboard);
        keys.remove("com.local.murmelo.openai", "api-key");
        workspaceScope.reset();
        axScope.reset();
    }

    // The message alone in the editor, the caret after it, nothing selected. Written through
    // the editor's own accessibility: the test's set-up, not what is tested.
    void putMessage() {
        ASSERT_TRUE(app->focus()) << app->why().toStdString();
        const auto appElement = ax.applicationElement(qEnvironmentVariableIntValue("MURMELO_APP_PID"));
        ASSERT_TRUE(appElement);
        ASSERT_TRUE(test::waitUntil([&] { return (editor = ax.focusedElementOf(*appElement)) != nullptr; }, 10));
        ASSERT_EQ(ax.setAttribute(*editor, QStringLiteral("AXValue"), MESSAGE), AXError::success);
        ASSERT_EQ(ax.setAttribute(*editor, QStringLiteral("AXSelectedTextRange"), QVariant::fromValue(AXRange{MESSAGE.size(), 0})),
                  AXError::success);
        ASSERT_TRUE(test::waitUntil([&] { return editorText() == MESSAGE; }, 10)) << editorText().toStdString();
    }

    // The stand-ins, the key in the keyring and the program, with these settings.
    void startProgram(const QByteArray& defaultsJson, int replies) {
        ASSERT_EQ(keys.write("com.local.murmelo.openai", "api-key", "Ondrix - ключ OpenAI", "sk-desktop-test-0123456789abcdef"),
                  KeyStore::OK);
        test::writeFile(home.filePath("scripts/default.txt"), "ответь, что пришлю цифры в четверг\n");
        test::writeFile(home.filePath("model.bin"), "m");
        quint16 port = 0;
        whisper.emplace(test::startListening({test::toolPath("murmelo-whisper-stand-in"), "-m", home.filePath("model.bin"),
                                              "-l", "auto", "--script-dir", home.filePath("scripts")},
                                             port, {}, 30000));
        ASSERT_GT(port, 0);

        const QJsonObject result{{"action_title", "Ответ Анне"}, {"reply", REPLY}, {"output_language", "ru"},
                                 {"needs_confirmation", false},  {"warning", ""}, {"actions", QJsonArray{}}};
        QJsonArray answers;
        for (int i = 0; i < replies; ++i)
            answers.append(QJsonObject{{"text", QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact))}});
        test::writeFile(home.filePath("responses.json"), QJsonDocument(QJsonObject{{"responses", answers}}).toJson());
        cloud.emplace(test::startResponsesStandIn(home.filePath("record.jsonl"), home.filePath("responses.json")));
        ASSERT_TRUE(cloud->running());

        // Before the environment, which adds its own marks to the same file.
        test::writeFile(home.filePath("config/Murmelo/defaults.json"), defaultsJson);
        QProcessEnvironment env = test::programEnvironment(home.path());
        test::putRecognitionModel(home.path());
        env.insert("MURMELO_SERVER", QString("http://127.0.0.1:%1/inference").arg(port));
        env.insert("MURMELO_AI_HOST", cloud->base());
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QCoreApplication::applicationDirPath() + "/murmelo", {});
        ASSERT_TRUE(program.waitForStarted(30000));
        ASSERT_TRUE(test::waitUntil([&] { return log().contains("event-tap установлен"); }, 60)) << log().toStdString();
    }

    // A person's chord: the modifier down, the key held 30-120 ms, both up.
    void chord(unsigned modifier, unsigned key) {
        XTestFakeKeyEvent(keyboard, modifier, True, 0);
        XTestFakeKeyEvent(keyboard, key, True, 70);
        XTestFakeKeyEvent(keyboard, key, False, 90);
        XTestFakeKeyEvent(keyboard, modifier, False, 60);
        XSync(keyboard, False);
    }

    // Holds the dictation key over the speech, as a speaker would, and lets it go.
    void speakAReply() {
        const int starts = log().count("=== старт записи ===");
        XTestFakeKeyEvent(keyboard, kRightCtrl, True, 0);
        XFlush(keyboard);
        ASSERT_TRUE(test::waitUntil([&] { return log().count("=== старт записи ===") > starts; }, 30)) << log().toStdString();
        QElapsedTimer held;
        held.start();
        const std::vector<qint16> spoken = speech();
        const QString recordings = test::recordingsRoot(home.path());
        const qint64 before = recordedBytes(recordings);
        std::thread speaker(test::speakIntoMicrophone, spoken);
        test::waitUntil([&] { return recordedBytes(recordings) >= std::max<qint64>(before, 44 + spoken.size() * 2); }, 60);
        speaker.join();
        test::waitUntil([&] { return held.elapsed() >= 3500; }, 10);
        XTestFakeKeyEvent(keyboard, kRightCtrl, False, 0);
        XFlush(keyboard);
    }

    // The context of the n-th request to the cloud (its whole body as text).
    QString requestBody(int n) {
        const QList<QJsonObject> requests = cloud ? cloud->requests() : QList<QJsonObject>();
        if (requests.size() <= n) return {};
        const QJsonValue body = requests[n].value("body");
        return body.isString() ? body.toString() : QString::fromUtf8(QJsonDocument(body.toObject()).toJson());
    }
};

// The walk of the editor's window starts with the text a person reads: the message, not the
// labels of the menus around it.
TEST_F(RealAppReply, TheWindowHarvestStartsWithTheMessage) {
    putMessage();
    if (HasFatalFailure()) return;
    QElapsedTimer clock;
    clock.start();
    const auto harvest = AXTextHarvester::harvestWindow(qEnvironmentVariableIntValue("MURMELO_APP_PID"), AXTextHarvester::timeBudget);
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_FALSE(harvest.hitDeadline) << harvest.nodes << " elements";
    std::fprintf(stderr, "window walk: %d elements, %lld ms\n", harvest.nodes, static_cast<long long>(clock.elapsed()));
    ASSERT_TRUE(harvest.text);
    EXPECT_TRUE(harvest.text->startsWith(MESSAGE)) << harvest.text->left(400).toStdString();
    for (const char* menuLabel : {"New Window", "Save As", "About"})
        EXPECT_FALSE(harvest.text->contains(QString::fromLatin1(menuLabel))) << menuLabel;
}

// Nothing selected: the cloud is asked with the message from the window, and the reply goes in
// after it. Then the message selected: the reply goes after the selection, the message stays.
TEST_F(RealAppReply, ASpokenReplyAnswersTheMessageAndNeverReplacesIt) {
    startProgram("{}", 2);
    if (HasFatalFailure()) return;
    putMessage();
    if (HasFatalFailure()) return;

    speakAReply();
    ASSERT_TRUE(test::waitUntil([&] { return editorText().contains(REPLY); }, 60)) << log().toStdString();
    ASSERT_GE(cloud->requests().size(), 1);
    EXPECT_TRUE(requestBody(0).contains(QStringLiteral("quarterly report is almost ready"))) << requestBody(0).toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("Контекст экрана: текст окна, "))) << log().toStdString();
    EXPECT_EQ(editorText(), MESSAGE + REPLY);

    // The person selects everything and asks again.
    ASSERT_TRUE(app->focus()) << app->why().toStdString();
    chord(kLeftCtrl, kA);
    speakAReply();
    ASSERT_TRUE(test::waitUntil([&] { return editorText().count(REPLY) == 2; }, 60))
        << editorText().toStdString() << "\n" << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("Контекст экрана: выделение, "))) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("Ответ на экран: выделение оставлено, ответ встанет после него")));
    EXPECT_EQ(editorText(), MESSAGE + REPLY + REPLY);
}

// With the switch off the reply waits in the card: the editor keeps exactly what it had.
TEST_F(RealAppReply, WithAutoInsertOffTheReplyGoesToTheCard) {
    startProgram(R"({"screenReply.autoInsertIntoField": false})", 1);
    if (HasFatalFailure()) return;
    putMessage();
    if (HasFatalFailure()) return;
    speakAReply();
    ASSERT_TRUE(test::waitUntil([&] { return log().contains(QStringLiteral("Ответ на экран: предпросмотр — настройка выключена")); }, 60))
        << log().toStdString();
    EXPECT_EQ(cloud->requests().size(), 1);
    EXPECT_TRUE(requestBody(0).contains(QStringLiteral("quarterly report is almost ready")));
    EXPECT_EQ(editorText(), MESSAGE);
}

}  // namespace

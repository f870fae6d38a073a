// The whole dictation on the real desktop: the program runs as the user starts it, the
// dictation key (right Ctrl) is held through XTest, the speech comes through PulseAudio's
// FIFO microphone, the stand-in recognition server answers, and the text is typed into the
// tests' target window.
#include "DesktopHarness.h"
#include "LocalHttpServer.h"
#include "StandIns.h"
#include "TestFiles.h"

#include "linux/SecretKeyStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace murmelo;
using murmelo::test::writeFile;

namespace {

constexpr int kRightCtrlKeycode = 105;

// Three seconds of a voice-like sweep.
std::vector<qint16> speech() {
    std::vector<qint16> s(48000);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / 16000;
        s[i] = qint16(std::lround(9000 * std::sin(2 * M_PI * (180 + 40 * t) * t)));
    }
    return s;
}


QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The largest recording in the folder, in bytes.
qint64 recordedBytes(const QString& dir) {
    qint64 most = 0;
    for (QDirIterator it(dir, {"murmelo_rec_*.wav"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        most = std::max(most, it.nextFileInfo().size());
    return most;
}

// The user holds the dictation key and speaks as the take begins, into a microphone that
// delivers in real time; the key comes up once the speech is over, and the microphone goes
// on through the take's tail.
void holdAndSpeak(Display* keyboard, const QString& recordings, const QString& log) {
    const qsizetype started = readAll(log).count("=== старт записи ===");
    XTestFakeKeyEvent(keyboard, kRightCtrlKeycode, True, 0);
    XFlush(keyboard);
    EXPECT_TRUE(test::waitUntil([&] { return readAll(log).count("=== старт записи ===") > started; }, 30))
        << readAll(log).toStdString();
    QElapsedTimer held;
    held.start();
    const std::vector<qint16> spoken = speech();
    test::LiveMicrophone microphone(spoken);
    const bool heard = test::waitUntil([&] { return recordedBytes(recordings) >= qint64(44 + spoken.size() * 2); }, 60);
    test::waitUntil([&] { return held.elapsed() >= 3500; }, 10);
    XTestFakeKeyEvent(keyboard, kRightCtrlKeycode, False, 0);
    XFlush(keyboard);
    test::waitUntil([&] { return held.elapsed() >= 4000; }, 10);
    EXPECT_TRUE(heard) << readAll(log).toStdString();
}

}  // namespace

TEST(DesktopDictation, HoldingRightCtrlOverTheMicrophoneTypesTheRecognisedTextIntoTheTarget) {
    if (!test::DesktopTarget::available() || qEnvironmentVariableIsEmpty("MURMELO_MIC_FIFO"))
        GTEST_SKIP() << "needs the test desktop with its target window and FIFO microphone (scripts/desktop-session)";
    test::DesktopTarget target;
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());

    // The recognition server's stand-in, answering every recording with the phrase.
    writeFile(home.filePath("scripts/default.txt"), "привет мир\n");
    writeFile(home.filePath("model.bin"), "m");
    quint16 port = 0;
    test::StandIn server = test::startListening({test::toolPath("murmelo-whisper-stand-in"), "-m", home.filePath("model.bin"),
                                                 "-l", "auto", "--script-dir", home.filePath("scripts")},
                                                port, {}, 30000);
    ASSERT_NE(port, 0);

    // The program, in a home of its own.
    QProcessEnvironment env = test::programEnvironment(home.path());
    test::putRecognitionModel(home.path());
    env.insert("MURMELO_SERVER", QString("http://127.0.0.1:%1/inference").arg(port));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QCoreApplication::applicationDirPath() + "/murmelo", {});
    ASSERT_TRUE(app.waitForStarted(30000));
    const QString log = home.filePath("state/Murmelo/murmelo.log");
    auto logHas = [&](const QString& part) { return readAll(log).contains(part); };
    const bool ready = test::waitUntil([&] { return logHas("event-tap установлен"); }, 60);
    EXPECT_TRUE(ready) << readAll(log).toStdString();

    Display* keyboard = XOpenDisplay(nullptr);
    ASSERT_NE(keyboard, nullptr);
    if (ready) {
        ASSERT_TRUE(target.command("clear"));
        ASSERT_TRUE(target.command("focus line"));

        holdAndSpeak(keyboard, test::recordingsRoot(home.path()), log);

        const bool typed = test::waitUntil([&] { return target.line() == "привет мир"; }, 60);
        EXPECT_TRUE(typed) << "target holds: " << target.line().toStdString() << "\n" << readAll(log).toStdString();
        EXPECT_TRUE(logHas("распознано: "));
        EXPECT_TRUE(logHas("вставка: напечатано 10 симв. напрямую (без буфера)"));

        // The next dictations in the same line join it with one space each.
        for (const QString& line : {QString("привет мир привет мир"), QString("привет мир привет мир привет мир")}) {
            holdAndSpeak(keyboard, test::recordingsRoot(home.path()), log);
            const bool joined = test::waitUntil([&] { return target.line() == line; }, 60);
            EXPECT_TRUE(joined) << "target holds: " << target.line().toStdString() << "\n" << readAll(log).toStdString();
        }
        EXPECT_TRUE(logHas("вставка: напечатано 11 симв. напрямую (без буфера)"));
    }
    XCloseDisplay(keyboard);
    app.terminate();
    if (!app.waitForFinished(20000)) app.kill();
}

// A spoken reply command over the target window: the program reads the context, asks the
// Responses stand-in with the key from the desktop's keyring, and pastes the reply into the
// focused line at once, as the auto-insert setting (on when never written) asks.
TEST(DesktopDictation, ASpokenReplyCommandPastesTheReplyIntoTheTarget) {
    auto* bus = QDBusConnection::sessionBus().interface();
    if (!test::DesktopTarget::available() || qEnvironmentVariableIsEmpty("MURMELO_MIC_FIFO") || !bus ||
        !bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
        GTEST_SKIP() << "needs the test desktop with its target window, FIFO microphone and keyring";
    test::DesktopTarget target;
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    linuxdesktop::SecretKeyStore keys;
    ASSERT_EQ(keys.write("com.local.murmelo.openai", "api-key", "Ondrix - ключ OpenAI", "sk-desktop-test-0123456789abcdef"),
              KeyStore::OK);

    writeFile(home.filePath("scripts/default.txt"), "ответь, что приеду в 16:00\n");
    writeFile(home.filePath("model.bin"), "m");
    quint16 port = 0;
    test::StandIn server = test::startListening({test::toolPath("murmelo-whisper-stand-in"), "-m", home.filePath("model.bin"),
                                                 "-l", "auto", "--script-dir", home.filePath("scripts")},
                                                port, {}, 30000);
    ASSERT_NE(port, 0);
    const QString reply = QStringLiteral("Хорошо, приеду в 16:00.");
    const QJsonObject result{{"action_title", "Ответ Анне"}, {"reply", reply}, {"output_language", "ru"},
                             {"needs_confirmation", false},  {"warning", ""}, {"actions", QJsonArray{}}};
    writeFile(home.filePath("responses.json"),
              QJsonDocument(QJsonObject{{"responses", QJsonArray{QJsonObject{
                                                          {"text", QString::fromUtf8(QJsonDocument(result).toJson(
                                                                       QJsonDocument::Compact))}}}}})
                  .toJson());
    test::ResponsesStandIn cloud = test::startResponsesStandIn(home.filePath("record.jsonl"), home.filePath("responses.json"));
    ASSERT_TRUE(cloud.running());

    // The letter being answered is on the clipboard: the target's window says too little.
    ASSERT_TRUE(target.command("clear"));
    ASSERT_TRUE(target.command("copy Анна: приезжай завтра в 16:00, будем ждать тебя у входа."));
    ASSERT_TRUE(target.command("focus line"));

    QProcessEnvironment env = test::programEnvironment(home.path());
    test::putRecognitionModel(home.path());
    env.insert("MURMELO_SERVER", QString("http://127.0.0.1:%1/inference").arg(port));
    env.insert("MURMELO_AI_HOST", cloud.base());
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QCoreApplication::applicationDirPath() + "/murmelo", {});
    ASSERT_TRUE(app.waitForStarted(30000));
    const QString log = home.filePath("state/Murmelo/murmelo.log");
    const bool ready = test::waitUntil([&] { return readAll(log).contains("event-tap установлен"); }, 60);
    EXPECT_TRUE(ready) << readAll(log).toStdString();

    Display* keyboard = XOpenDisplay(nullptr);
    ASSERT_NE(keyboard, nullptr);
    if (ready) {
        ASSERT_TRUE(target.command("focus line"));
        holdAndSpeak(keyboard, test::recordingsRoot(home.path()), log);
        const bool pasted = test::waitUntil([&] { return target.line() == reply; }, 60);
        EXPECT_TRUE(pasted) << "target holds: " << target.line().toStdString() << "\n" << readAll(log).toStdString();
        EXPECT_TRUE(readAll(log).contains("Ответ на экран: намерение [18 симв.], reply, собираю контекст в "));
        EXPECT_TRUE(readAll(log).contains("Ответ на экран: вставляю сразу в поле — "));
        EXPECT_EQ(cloud.requests().size(), 1);
    }
    XCloseDisplay(keyboard);
    app.terminate();
    if (!app.waitForFinished(20000)) app.kill();
    keys.remove("com.local.murmelo.openai", "api-key");
}

// Ten four-second dictations whose sound server stands still (SIGSTOP) for half a second to
// two seconds right at their start (as the key goes down, or just after the take began),
// while the person speaks on (espeak-ng into a microphone that delivers in real time). Every
// take is typed; its recording holds the whole take where the device kept what the stalled
// server did not read, and where sound was lost the person is told, with how much.
TEST(DesktopStalledSoundServer, EveryTakeWhoseServerStandsStillAtItsStartIsTypedWhole) {
    if (!test::DesktopTarget::available() || qEnvironmentVariableIsEmpty("MURMELO_MIC_FIFO"))
        GTEST_SKIP() << "needs the test desktop with its target window and FIFO microphone (scripts/desktop-session)";
    const pid_t server = pid_t(test::soundServerPid());
    ASSERT_GT(server, 0);
    const std::vector<qint16> spoken = test::spokenSpeech("ru", "Проверка записи с микрофона");
    ASSERT_GT(spoken.size(), size_t(16000)) << "espeak-ng and sox make the speech";
    test::DesktopTarget target;
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    writeFile(home.filePath("scripts/default.txt"), "привет мир\n");
    writeFile(home.filePath("model.bin"), "m");
    quint16 port = 0;
    test::StandIn recognition = test::startListening({test::toolPath("murmelo-whisper-stand-in"), "-m", home.filePath("model.bin"),
                                                      "-l", "auto", "--script-dir", home.filePath("scripts")},
                                                     port, {}, 30000);
    ASSERT_NE(port, 0);
    QProcessEnvironment env = test::programEnvironment(home.path());
    test::putRecognitionModel(home.path());
    env.insert("MURMELO_SERVER", QString("http://127.0.0.1:%1/inference").arg(port));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QCoreApplication::applicationDirPath() + "/murmelo", {});
    ASSERT_TRUE(app.waitForStarted(30000));
    const QString log = home.filePath("state/Murmelo/murmelo.log");
    ASSERT_TRUE(test::waitUntil([&] { return readAll(log).contains("event-tap установлен"); }, 60)) << readAll(log).toStdString();
    // The server runs again whatever the test's end.
    const std::shared_ptr<void> resume(nullptr, [&](void*) { ::kill(server, SIGCONT); });

    Display* keyboard = XOpenDisplay(nullptr);
    ASSERT_NE(keyboard, nullptr);
    ASSERT_TRUE(target.command("clear"));
    ASSERT_TRUE(target.command("focus line"));
    QStringList typed;
    int whole = 0;
    for (int take = 0; take < 10; ++take) {
        const double stall = 0.5 + 1.5 * take / 9;
        // One take in three finds the server standing still as the key goes down, and its start
        // waits for it; the others see it stop within half a second of their start, at a
        // different moment each time. One in three speaks into a device that overruns: what the
        // server did not read is lost, and the person is told.
        const bool beforePress = take % 3 == 1;
        const auto buffer = take % 3 == 2 ? test::LiveMicrophone::Buffer::overruns : test::LiveMicrophone::Buffer::holds;
        const qsizetype started = readAll(log).count("=== старт записи ===");
        const qsizetype processed = readAll(log).count("обработка: ");
        const auto begun = [&] { return readAll(log).count("=== старт записи ===") > started; };
        QElapsedTimer held, stopped;
        if (beforePress) {
            ASSERT_EQ(::kill(server, SIGSTOP), 0);
            stopped.start();
        }
        held.start();
        XTestFakeKeyEvent(keyboard, kRightCtrlKeycode, True, 0);
        XFlush(keyboard);
        double releasedAt = 0;
        {
            test::LiveMicrophone microphone(spoken, buffer);
            if (!beforePress) {
                ASSERT_TRUE(test::waitUntil(begun, 30)) << readAll(log).toStdString();
                test::waitUntil([&] { return held.elapsed() >= 50 * take; }, 1);
                ASSERT_EQ(::kill(server, SIGSTOP), 0);
                stopped.start();
            }
            test::waitUntil([&] { return stopped.elapsed() >= stall * 1000; }, stall + 1);
            ::kill(server, SIGCONT);
            ASSERT_TRUE(test::waitUntil(begun, 30)) << readAll(log).toStdString();
            test::waitUntil([&] { return held.elapsed() >= 4000; }, 10);
            XTestFakeKeyEvent(keyboard, kRightCtrlKeycode, False, 0);
            XFlush(keyboard);
            releasedAt = double(held.elapsed()) / 1000;
            test::waitUntil([&] { return held.elapsed() >= 4500; }, 10);
        }
        typed << QStringLiteral("привет мир");
        const bool done = test::waitUntil([&] { return target.line() == typed.join(' '); }, 30);
        EXPECT_TRUE(done) << "take " << take << ", target holds: " << target.line().toStdString() << "\n"
                          << readAll(log).toStdString();
        if (!done) break;
        // What the take sent for recognition, and what it told of sound it did not get.
        const QString text = readAll(log);
        ASSERT_GT(text.count("обработка: "), processed);
        const QString tail = text.mid(text.lastIndexOf("=== старт записи ==="));
        const QRegularExpressionMatch sent = QRegularExpression("обработка: \\d+ мс на ([0-9.]+) с аудио").match(tail);
        ASSERT_TRUE(sent.hasMatch()) << tail.toStdString();
        const double seconds = sent.captured(1).toDouble();
        const QRegularExpressionMatch told = QRegularExpression("в записи нет звука ([0-9.]+) из").match(tail);
        const double missing = told.hasMatch() ? told.captured(1).toDouble() : 0;
        std::printf("desktop: server stopped %.2f s %s: key held %.2f s, %.1f s of audio sent, %s\n", stall,
                    beforePress ? "before the press" : qPrintable(QString("%1 ms into the take").arg(50 * take)), releasedAt,
                    seconds, told.hasMatch() ? qPrintable("told of " + told.captured(1) + " s missing") : "nothing missing");
        // The whole take, from the press to the release and its tail, less what the person was
        // told is missing (the press reaches the program a moment late).
        EXPECT_GE(seconds + missing, releasedAt - 0.25) << "take " << take << "\n" << tail.toStdString();
        // The device lost most of the stall (how much depends on when its writer got the CPU).
        if (buffer == test::LiveMicrophone::Buffer::overruns)
            EXPECT_TRUE(told.hasMatch()) << "take " << take << "\n" << tail.toStdString();
        if (seconds + missing >= releasedAt - 0.25) ++whole;
    }
    std::printf("desktop: %d of 10 takes typed whole\n", whole);
    XCloseDisplay(keyboard);
    app.terminate();
    if (!app.waitForFinished(20000)) app.kill();
}

// Meetings with the real program on the test desktop: participant names read off a call
// window, and a meeting recorded from a double press of right Ctrl through XTest, with the
// FIFO microphone and what the null sink plays, stopped by a second double press or by
// SIGTERM.
#include "AtspiReader.h"
#include "DesktopHarness.h"
#include "RealApp.h"
#include "StandIns.h"
#include "TestFiles.h"
#include "dictation/Wav.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <pulse/simple.h>
#include <pulse/timeval.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "X11Windows.h"
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace murmelo;

namespace {

constexpr int kRightCtrlKeycode = 105;

std::vector<qint16> tone(double hz, double seconds) {
    std::vector<qint16> s(size_t(16000 * seconds));
    for (size_t i = 0; i < s.size(); ++i) s[i] = qint16(std::lround(8000 * std::sin(2 * M_PI * hz * double(i) / 16000)));
    return s;
}

QByteArray wav(const std::vector<qint16>& samples) {
    QByteArray d = wavHeader(qint64(samples.size() * 2));
    for (qint16 v : samples) {
        char b[2];
        qToLittleEndian<qint16>(v, b);
        d.append(b, 2);
    }
    return d;
}

// The X server's own times of the right Ctrl's presses and releases, read on a connection of
// the test's own: what a person's taps really were, whatever the programs made of them.
class ServerKeyTimes {
public:
    ServerKeyTimes() : dpy_(XOpenDisplay(nullptr)) {
        int event = 0, error = 0, major = 2, minor = 2;
        if (!dpy_ || !XQueryExtension(dpy_, "XInputExtension", &opcode_, &event, &error) ||
            XIQueryVersion(dpy_, &major, &minor) != Success)
            return;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        XISelectEvents(dpy_, DefaultRootWindow(dpy_), &mask, 1);
        XSync(dpy_, False);
        ok_ = true;
    }
    ~ServerKeyTimes() {
        if (dpy_) XCloseDisplay(dpy_);
    }
    bool ok() const { return ok_; }
    // Every press (true) and release of the key since the last call, with its server time.
    std::vector<std::pair<bool, unsigned long>> take(int keycode) {
        std::vector<std::pair<bool, unsigned long>> out;
        XSync(dpy_, False);
        while (XPending(dpy_) > 0) {
            XEvent e;
            XNextEvent(dpy_, &e);
            if (e.xcookie.type != GenericEvent || e.xcookie.extension != opcode_ || !XGetEventData(dpy_, &e.xcookie))
                continue;
            const auto* raw = static_cast<const XIRawEvent*>(e.xcookie.data);
            if (raw->detail == keycode) out.emplace_back(raw->evtype == XI_RawKeyPress, raw->time);
            XFreeEventData(dpy_, &e.xcookie);
        }
        return out;
    }

private:
    Display* dpy_;
    int opcode_ = 0;
    bool ok_ = false;
};

// A second target window that names itself as a call program (desktop-file id "zoom").
class CallWindow {
public:
    explicit CallWindow(const QString& dir) : fifo_(dir + "/call.in"), state_(dir + "/call.json") {
        ::mkfifo(fifo_.toLocal8Bit().constData(), 0600);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MURMELO_TARGET_APP_ID", "zoom");
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        process_.setProcessEnvironment(env);
        process_.start(QCoreApplication::applicationDirPath() + "/murmelo_test_target", {fifo_, state_});
    }
    ~CallWindow() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) process_.kill();
    }
    qint64 pid() const { return process_.processId(); }
    int done() const {
        QFile f(state_);
        if (!f.open(QIODevice::ReadOnly)) return -1;
        return QJsonDocument::fromJson(f.readAll()).object().value("done").toInt(-1);
    }
    bool command(const QString& cmd) {
        if (!test::waitUntil([&] { return done() >= 0; }, 20)) return false;
        const int before = done();
        const int fd = ::open(fifo_.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) return false;
        const QByteArray line = (cmd + "\n").toUtf8();
        const bool written = ::write(fd, line.constData(), size_t(line.size())) == line.size();
        ::close(fd);
        return written && test::waitUntil([&] { return done() > before; }, 20);
    }

private:
    QString fifo_, state_;
    QProcess process_;
};

// Plays a WAV file into the default output (the null sink) for as long as this lives, as
// the given process: the sound server lists the stream under that process.
class Playing {
public:
    Playing(const QString& file, qint64 asProcess) {
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList args{"--property=application.process.id=" + QString::number(asProcess), file};
        process_.start("paplay", args);
    }
    ~Playing() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool started() { return process_.waitForStarted(10000); }

private:
    QProcess process_;
};

struct WavFile {
    qint64 size = 0;
    quint32 riff = 0, data = 0;
    qint16 peak = 0;
};

WavFile readWav(const QString& path) {
    QFile f(path);
    WavFile w;
    if (!f.open(QIODevice::ReadOnly)) return w;
    const QByteArray d = f.readAll();
    w.size = d.size();
    if (d.size() < 44) return w;
    w.riff = qFromLittleEndian<quint32>(d.constData() + 4);
    w.data = qFromLittleEndian<quint32>(d.constData() + 40);
    for (qsizetype at = 44; at + 1 < d.size(); at += 2)
        w.peak = std::max<qint16>(w.peak, qint16(std::abs(qFromLittleEndian<qint16>(d.constData() + at))));
    return w;
}

// The meeting folders of the program's home, newest name last.
QStringList meetingFolders(const QString& home) {
    QStringList out;
    QDirIterator it(home, {"meta.json"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QFileInfo(it.next()).absolutePath();
    out.sort();
    return out;
}

double metaSeconds(const QString& folder) {
    QFile f(folder + "/meta.json");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    return QJsonDocument::fromJson(f.readAll()).object().value("seconds").toDouble(-1);
}

// Two taps of 0.1 s whose releases are 0.25 s apart, timed by the X server.
void doublePress(Display* keyboard) {
    XTestFakeKeyEvent(keyboard, kRightCtrlKeycode, True, 0);
    XTestFakeKeyEvent(keyboard, kRightCtrlKeycode, False, 100);
    XTestFakeKeyEvent(keyboard, kRightCtrlKeycode, True, 150);
    XTestFakeKeyEvent(keyboard, kRightCtrlKeycode, False, 100);
    XFlush(keyboard);
}

// Speaks into the FIFO microphone as a person does, at the pace of the clock: what a pipe is
// handed all at once would stand for sound heard before the meeting began.
void speakAtPace(const std::vector<qint16>& samples) {
    const int fd = ::open(qgetenv("MURMELO_MIC_FIFO").constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    constexpr size_t kBlock = 320;
    auto due = std::chrono::steady_clock::now();
    for (size_t at = 0; at < samples.size(); at += kBlock) {
        const size_t n = std::min(kBlock, samples.size() - at);
        if (::write(fd, samples.data() + at, n * sizeof(qint16)) < 0 && errno != EINTR) break;
        due += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(due);
    }
    ::close(fd);
}

// Both sides of a call fed by one clock, 20 ms at a time from now on: silence into the FIFO
// microphone and into the speakers (a playback stream on the default output), until cue()
// puts a tone into both from the same block on. The speakers play it later by their stream's
// latency, which the sound server tells as the tone is handed over.
class BothSides {
public:
    BothSides() {
        ::signal(SIGPIPE, SIG_IGN);
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 16000, 1};
        // A tenth of a second queued: a busy machine never lets the speakers run dry.
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(pa_usec_to_bytes(100 * PA_USEC_PER_MSEC, &spec));
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        int error = 0;
        far_ = pa_simple_new(nullptr, "meeting test", PA_STREAM_PLAYBACK, nullptr, "far side", &spec, nullptr, &attr, &error);
        thread_ = std::thread([this] { run(); });
    }
    ~BothSides() {
        running_ = false;
        thread_.join();
        if (far_) pa_simple_free(far_);
    }
    bool ok() const { return far_ != nullptr; }
    void cue() { cued_ = true; }
    // How long the microphone has gone unread until now, by the blocks it had to hold back.
    double unreadSeconds() const { return unread_.load() * 0.02; }
    // How much later than the microphone the speakers play the tone; none before it was given.
    std::optional<double> farLatency() const {
        const double l = latency_.load();
        return l >= 0 ? std::optional(l) : std::nullopt;
    }

private:
    void run() {
        constexpr size_t kBlock = 320;
        const std::vector<qint16> silence(kBlock, 0), sound = tone(220, 0.4);
        const int mic = ::open(qgetenv("MURMELO_MIC_FIFO").constData(), O_WRONLY | O_CLOEXEC);
        int error = 0;
        for (int i = 0; far_ && i < 5; ++i) pa_simple_write(far_, silence.data(), kBlock * sizeof(qint16), &error);
        size_t at = sound.size();
        auto due = std::chrono::steady_clock::now();
        while (running_) {
            // A microphone keeps nothing of what nobody records: the pipe holds no more than a
            // block of silence while the sound server does not read it, and the tone starts
            // once it holds nothing.
            int held = 0;
            const bool full = mic >= 0 && ::ioctl(mic, FIONREAD, &held) == 0 && held > 0;
            // Speakers that a busy machine let run nearly dry may stop until they hold their
            // prebuffer again, later than their latency tells: the tone waits for a steady one.
            const pa_usec_t l = far_ && !full && cued_ ? pa_simple_get_latency(far_, &error) : pa_usec_t(-1);
            if (l != pa_usec_t(-1) && l >= 40 * PA_USEC_PER_MSEC && cued_.exchange(false)) {
                at = 0;
                latency_ = double(l) / 1e6;
            }
            const qint16* block = at < sound.size() ? sound.data() + at : silence.data();
            at += kBlock;
            unread_ = full ? unread_ + 1 : 0;
            if (mic >= 0 && !(full && block == silence.data()) && ::write(mic, block, kBlock * sizeof(qint16)) < 0 &&
                errno != EINTR)
                break;
            if (far_) pa_simple_write(far_, block, kBlock * sizeof(qint16), &error);
            due += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(due);
        }
        if (mic >= 0) ::close(mic);
    }

    pa_simple* far_ = nullptr;
    std::atomic<bool> running_{true}, cued_{false};
    std::atomic<int> unread_{0};
    std::atomic<double> latency_{-1};
    std::thread thread_;
};

// The samples of a meeting WAV and where in it sound first rises above half the tone's height.
struct ToneHeard {
    double seconds = 0;
    double onset = -1;
};

ToneHeard hear(const QString& path) {
    QFile f(path);
    ToneHeard h;
    if (!f.open(QIODevice::ReadOnly)) return h;
    const QByteArray d = f.readAll();
    h.seconds = double(std::max<qsizetype>(0, d.size() - 44) / 2) / 16000;
    for (qsizetype at = 44; at + 1 < d.size(); at += 2)
        if (std::abs(qFromLittleEndian<qint16>(d.constData() + at)) > 4000) {
            h.onset = double((at - 44) / 2) / 16000;
            break;
        }
    return h;
}

bool needsDesktop() {
    return !test::DesktopTarget::available() || qEnvironmentVariableIsEmpty("MURMELO_MIC_FIFO");
}

}  // namespace

TEST(DesktopMeetingNames, TheCallWindowsTilesBecomeTheParticipantNames) {
    if (needsDesktop()) GTEST_SKIP() << "needs the test desktop with its FIFO microphone (scripts/desktop-session)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CallWindow call(dir.path());
    ASSERT_TRUE(call.command("title Zoom Meeting"));
    ASSERT_TRUE(call.command("tiles Иван Петров | Мария"));
    test::writeFile(dir.filePath("call.wav"), wav(tone(440, 60)));
    Playing sound(dir.filePath("call.wav"), call.pid());
    ASSERT_TRUE(sound.started());

    QProcess names;
    names.setProcessEnvironment(test::programEnvironment(dir.filePath("home")));
    QString out;
    // The stream may take a moment to be listed.
    const bool read = test::waitUntil([&] {
        names.start(QCoreApplication::applicationDirPath() + "/murmelo", {"--meeting-names"});
        if (!names.waitForFinished(60000)) return false;
        out = QString::fromUtf8(names.readAllStandardOutput());
        return out.contains("--- имена-кандидаты ---");
    }, 90);
    ASSERT_TRUE(read) << out.toStdString();
    EXPECT_TRUE(out.startsWith("окно: ")) << out.toStdString();
    EXPECT_TRUE(out.contains("[pid " + QString::number(call.pid()) + "]")) << out.toStdString();
    EXPECT_TRUE(out.trimmed().endsWith("Иван Петров | Мария")) << out.toStdString();
}

// The first meeting's warning in the English interface: every line of it English, the states
// that need every party's consent among them. Declined, nothing records.
TEST(DesktopMeeting, TheFirstMeetingsWarningIsWhollyEnglishInTheEnglishInterface) {
    if (needsDesktop()) GTEST_SKIP() << "needs the test desktop with its FIFO microphone (scripts/desktop-session)";
    test::DesktopProgram program;
    ASSERT_TRUE(program.start(R"({"AppleLanguages": ["en"]})")) << program.log().toStdString();
    Display* keyboard = XOpenDisplay(nullptr);
    ASSERT_NE(keyboard, nullptr);
    // The person works in a window, as with every meeting.
    test::DesktopTarget target;
    ASSERT_TRUE(target.command("focus line"));
    ASSERT_TRUE(test::waitUntil([&] { return target.state().value("active").toBool(); }, 30));
    test::AtspiReader reader;
    QStringList heard;
    const auto warningShown = [&] {
        if (!reader.attach(program.pid())) return false;
        heard.clear();
        for (const test::Heard& h : reader.walk())
            if (!h.name.isEmpty()) heard << h.name;
        return heard.join(u'\n').contains(QStringLiteral("Understood, record"));
    };
    // A double press the program took for two short dictations (its start-up still busy) is
    // pressed again, as a person would.
    bool shown = false;
    for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
        doublePress(keyboard);
        shown = test::waitUntil(warningShown, 10);
    }
    ASSERT_TRUE(shown) << heard.join(u'\n').toStdString() << "\n" << program.log().toStdString();
    const QString all = heard.join(u'\n');
    for (const char* state : {"California", "Connecticut", "New Hampshire", "Washington"})
        EXPECT_TRUE(all.contains(QString::fromLatin1(state))) << state << " in:\n" << all.toStdString();
    EXPECT_FALSE(all.contains(QRegularExpression(QStringLiteral("\\p{Cyrillic}")))) << all.toStdString();
    ASSERT_TRUE(reader.act(QStringLiteral("push button"), QStringLiteral("Do not record"), QStringLiteral("Press")))
        << all.toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return !reader.attach(program.pid()) || [&] {
        for (const test::Heard& h : reader.walk())
            if (h.name == QStringLiteral("Do not record")) return false;
        return true;
    }(); }, 20));
    EXPECT_FALSE(program.log().contains(QStringLiteral("=== старт записи встречи ==="))) << program.log().toStdString();
    XCloseDisplay(keyboard);
}

TEST(DesktopMeeting, DoublePressesOfRightCtrlRecordBothChannelsAndSigtermFinishesAMeeting) {
    if (needsDesktop()) GTEST_SKIP() << "needs the test desktop with its FIFO microphone (scripts/desktop-session)";
    test::DesktopProgram program;
    // The recording warning was accepted before.
    ASSERT_TRUE(program.start(R"({"meetingConsentWarned": true})")) << program.log().toStdString();
    QTemporaryDir dir;
    test::writeFile(dir.filePath("far.wav"), wav(tone(330, 60)));
    Display* keyboard = XOpenDisplay(nullptr);
    ASSERT_NE(keyboard, nullptr);
    test::DesktopTarget target;
    ASSERT_TRUE(target.command("focus line"));
    ASSERT_TRUE(test::waitUntil([&] { return target.state().value("active").toBool(); }, 30));
    const auto logCount = [&](const QString& part) { return int(program.log().count(part)); };

    // A meeting of a few seconds: the far side plays into the speakers, the owner speaks.
    Playing far(dir.filePath("far.wav"), ::getpid());
    ASSERT_TRUE(far.started());
    {
        doublePress(keyboard);
        ASSERT_TRUE(test::waitUntil([&] { return logCount("=== старт записи встречи ===") == 1; }, 30)) << program.log().toStdString();
        EXPECT_TRUE(program.log().contains("», два канала")) << program.log().toStdString();
        std::thread speaker(speakAtPace, tone(220, 3));
        const QStringList folders = meetingFolders(program.home());
        ASSERT_EQ(folders.size(), 1);
        const bool heard = test::waitUntil([&] {
            return readWav(folders[0] + "/mic.wav").size > 44 + 16000 && readWav(folders[0] + "/system.wav").size > 44 + 32000;
        }, 60);
        speaker.join();
        EXPECT_TRUE(heard);
        doublePress(keyboard);
        ASSERT_TRUE(test::waitUntil([&] { return logCount("=== стоп записи встречи ===") == 1; }, 30)) << program.log().toStdString();
    }
    // The choice card comes up over the window in use and leaves it the keyboard.
    ASSERT_TRUE(test::waitUntil([&] { return test::shownWindow(keyboard, "Запись готова").has_value(); }, 30))
        << program.log().toStdString();
    // A key typed now still lands in the target's line.
    ASSERT_TRUE(target.command("clear"));
    const KeyCode q = XKeysymToKeycode(keyboard, XK_q);
    XTestFakeKeyEvent(keyboard, q, True, 0);
    XTestFakeKeyEvent(keyboard, q, False, 20);
    XFlush(keyboard);
    EXPECT_TRUE(test::waitUntil([&] { return target.line() == "q"; }, 20)) << target.line().toStdString();
    EXPECT_TRUE(target.state().value("active").toBool());
    const QStringList first = meetingFolders(program.home());
    ASSERT_EQ(first.size(), 1);
    for (const char* name : {"mic.wav", "system.wav"}) {
        const WavFile w = readWav(first[0] + "/" + name);
        EXPECT_EQ(qint64(w.data), w.size - 44) << name;
        EXPECT_EQ(qint64(w.riff), w.size - 8) << name;
        EXPECT_GT(w.peak, 1000) << name;
    }
    EXPECT_GT(metaSeconds(first[0]), 0.5);
    EXPECT_TRUE(program.log().contains("встреча остановлена по двойному нажатию клавиши встречи: "));

    // A third meeting, ended by the session's SIGTERM: the files still get their final
    // headers and the meta its duration.
    doublePress(keyboard);
    ASSERT_TRUE(test::waitUntil([&] { return logCount("=== старт записи встречи ===") == 2; }, 30)) << program.log().toStdString();
    std::thread speaker(speakAtPace, tone(220, 2));
    const bool recorded = test::waitUntil([&] {
        const QStringList all = meetingFolders(program.home());
        if (all.size() != 2) return false;
        const QString now = all[0] == first[0] ? all[1] : all[0];
        return readWav(now + "/mic.wav").size > 44 + 16000 && readWav(now + "/system.wav").size > 44 + 32000;
    }, 60);
    speaker.join();
    EXPECT_TRUE(recorded);
    program.terminate();
    ASSERT_TRUE(test::waitUntil([&] { return !program.running(); }, 30));
    const QStringList all = meetingFolders(program.home());
    ASSERT_EQ(all.size(), 2);
    const QString last = all[0] == first[0] ? all[1] : all[0];
    for (const char* name : {"mic.wav", "system.wav"}) {
        const WavFile w = readWav(last + "/" + name);
        EXPECT_GT(w.size, 44) << name;
        EXPECT_EQ(qint64(w.data), w.size - 44) << name;
    }
    EXPECT_GT(metaSeconds(last), 0.5) << program.log().toStdString();
    EXPECT_EQ(int(program.log().count("=== стоп записи встречи ===")), 2) << program.log().toStdString();
    EXPECT_TRUE(program.log().contains("встреча: программа закрывается во время записи - завершаю запись"));
    XCloseDisplay(keyboard);
}

// The channels as the sound server delivered them: the far side read to the stop, so that both
// files end at the same moment (the far side's late start, if any, kept in the meta); then the
// cloud switch turned by a one-shot mode while the program runs reaches the card it shows.
TEST(DesktopMeeting, BothChannelsEndAtTheStopAndAOneShotCloudSwitchReachesTheCard) {
    if (needsDesktop()) GTEST_SKIP() << "needs the test desktop with its FIFO microphone (scripts/desktop-session)";
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    test::DesktopProgram program;
    ASSERT_TRUE(program.start(R"({"meetingConsentWarned": true})")) << program.log().toStdString();
    QTemporaryDir dir;
    test::writeFile(dir.filePath("far.wav"), wav(tone(330, 60)));
    Display* keyboard = XOpenDisplay(nullptr);
    ASSERT_NE(keyboard, nullptr);
    test::DesktopTarget target;
    ASSERT_TRUE(target.command("focus line"));
    const auto logCount = [&](const QString& part) { return int(program.log().count(part)); };

    Playing far(dir.filePath("far.wav"), ::getpid());
    ASSERT_TRUE(far.started());
    // The FIFO microphone hears what is written as fast as it comes: the owner speaks in tenths
    // of a second on the clock, from before the start to after the stop.
    std::atomic<bool> speaking{true};
    std::thread speaker;
    // Stopped and joined however the test ends.
    const std::shared_ptr<void> quiet(nullptr, [&](void*) {
        speaking = false;
        if (speaker.joinable()) speaker.join();
    });
    speaker = std::thread([&] {
        const std::vector<qint16> tenth = tone(220, 0.1);
        const int fd = ::open(qgetenv("MURMELO_MIC_FIFO").constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        auto due = std::chrono::steady_clock::now();
        while (speaking) {
            if (::write(fd, tenth.data(), tenth.size() * sizeof(qint16)) < 0 && errno != EINTR) break;
            due += std::chrono::milliseconds(100);
            std::this_thread::sleep_until(due);
        }
        ::close(fd);
    });
    doublePress(keyboard);
    ASSERT_TRUE(test::waitUntil([&] { return logCount("=== старт записи встречи ===") == 1; }, 30)) << program.log().toStdString();
    const QStringList folders = meetingFolders(program.home());
    ASSERT_EQ(folders.size(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return readWav(folders[0] + "/mic.wav").size > 44 + 5 * 32000; }, 60));
    doublePress(keyboard);
    const bool stoppedInTime = test::waitUntil([&] { return logCount("=== стоп записи встречи ===") == 1; }, 30);
    speaking = false;
    speaker.join();
    ASSERT_TRUE(stoppedInTime) << program.log().toStdString();
    const QStringList stopped = meetingFolders(program.home());
    ASSERT_EQ(stopped.size(), 1);
    const double mic = double(readWav(stopped[0] + "/mic.wav").size - 44) / 32000;
    const double system = double(readWav(stopped[0] + "/system.wav").size - 44) / 32000;
    QFile metaFile(stopped[0] + "/meta.json");
    ASSERT_TRUE(metaFile.open(QIODevice::ReadOnly));
    const double offset = QJsonDocument::fromJson(metaFile.readAll()).object().value("systemOffset").toDouble(0);
    // Both end at the stop; the far side's stream may open later than the microphone's on a
    // busy machine, and by how much the meta keeps, so that its words keep their time.
    EXPECT_LE(system, mic + 0.1) << "microphone " << mic << " s, far side " << system << " s\n" << program.log().toStdString();
    EXPECT_NEAR(system + offset, mic, 0.1) << "a far side's late start not filled is what the meta keeps";

    // The card, with the cloud off, then turned on by a second copy of the program.
    ASSERT_TRUE(test::waitUntil([&] { return test::shownWindow(keyboard, "Запись готова").has_value(); }, 30))
        << program.log().toStdString();
    test::AtspiReader reader;
    const auto hint = [&](const QString& part) {
        if (!reader.attach(program.pid())) return false;
        for (const test::Heard& h : reader.walk())
            if (h.name.contains(part)) return true;
        return false;
    };
    ASSERT_TRUE(test::waitUntil([&] { return hint("Отправка в облако выключена"); }, 30)) << program.log().toStdString();
    QProcess oneShot;
    oneShot.setProcessEnvironment(test::programEnvironment(program.home()));
    oneShot.start(QCoreApplication::applicationDirPath() + "/murmelo", {"--meeting-notes-cloud", "on"});
    ASSERT_TRUE(oneShot.waitForFinished(60000));
    EXPECT_EQ(oneShot.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(oneShot.readAllStandardOutput()),
              "заметки облачной моделью разрешены: перед каждой встречей программа спросит\n");
    // A one-shot mode on a display sets up nothing of the key path and says nothing of it.
    const QString setUp = QString::fromUtf8(oneShot.readAllStandardError());
    EXPECT_FALSE(setUp.contains("scheduler:") || setUp.contains("input sources:")) << setUp.toStdString();
    QElapsedTimer seen;
    seen.start();
    EXPECT_TRUE(test::waitUntil([&] { return hint("Заметки и резюме делает облачная модель"); }, 2))
        << "after " << seen.elapsed() << " ms\n" << program.log().toStdString();
    EXPECT_FALSE(hint("Отправка в облако выключена"));

    // Every control of the card, and of the meetings window with this meeting's row, has a name
    // a screen reader says.
    std::vector<test::Heard> tree;
    const auto read = [&](const std::function<bool(const std::vector<test::Heard>&)>& ready) {
        return test::waitUntil([&] {
            if (!reader.attach(program.pid())) return false;
            tree = reader.walk();
            return ready(tree);
        }, 30);
    };
    ASSERT_TRUE(read([](const auto& t) { return test::find(t, {}, QStringLiteral("Запись готова")) != nullptr; }))
        << test::dump(tree).toStdString();
    EXPECT_EQ(test::unnamedControls(tree).join(u'\n').toStdString(), "") << test::dump(tree).toStdString();
    // The meetings window, through the settings' own button: a second start shows the settings.
    QProcess second;
    second.setProcessEnvironment(test::programEnvironment(program.home()));
    second.start(QCoreApplication::applicationDirPath() + "/murmelo", {});
    ASSERT_TRUE(second.waitForFinished(60000));
    ASSERT_TRUE(read([](const auto& t) { return test::find(t, QStringLiteral("page tab"), QStringLiteral("Встречи")) != nullptr; }))
        << test::dump(tree).toStdString();
    ASSERT_TRUE(reader.act(QStringLiteral("page tab"), QStringLiteral("Встречи"), QStringLiteral("Press")));
    ASSERT_TRUE(read([](const auto& t) { return test::find(t, QStringLiteral("push button"), QStringLiteral("Открыть встречи")) != nullptr; }))
        << test::dump(tree).toStdString();
    ASSERT_TRUE(reader.act(QStringLiteral("push button"), QStringLiteral("Открыть встречи"), QStringLiteral("Press")));
    // The rows of the meetings window: buttons that hold their lines, under its top-level element.
    const auto meetingsRows = [](const std::vector<test::Heard>& t) {
        int rows = 0;
        bool inWindow = false;
        for (const test::Heard& h : t) {
            if (h.path.count(QStringLiteral(" > ")) == 1) inWindow = h.name == QStringLiteral("Встречи");
            rows += inWindow && h.role == QStringLiteral("push button") && h.children > 0;
        }
        return rows;
    };
    ASSERT_TRUE(read([&](const auto& t) { return meetingsRows(t) >= 1; })) << test::dump(tree).toStdString();
    EXPECT_EQ(test::unnamedControls(tree).join(u'\n').toStdString(), "") << test::dump(tree).toStdString();
    XCloseDisplay(keyboard);
}

// The first meeting waits on the recording warning for as long as the person reads it. Once
// it is accepted, a tone played into both sides at once stands at the same moment of both
// files, and both files are equally long; as after a start with no warning. The sound
// server's latency counts a source's start-up in at first, and a busy machine holds
// deliveries up: neither may move a side.
TEST(DesktopMeeting, TheFirstMeetingsChannelsAreInStepAfterTheWarning) {
    if (needsDesktop()) GTEST_SKIP() << "needs the test desktop with its FIFO microphone (scripts/desktop-session)";
    for (const bool warned : {false, true}) {
        SCOPED_TRACE(warned ? "warned before" : "warning shown");
        test::DesktopProgram program;
        ASSERT_TRUE(program.start(warned ? R"({"meetingConsentWarned": true})" : "{}")) << program.log().toStdString();
        Display* keyboard = XOpenDisplay(nullptr);
        ASSERT_NE(keyboard, nullptr);
        const std::shared_ptr<void> closeKeyboard(nullptr, [&](void*) { XCloseDisplay(keyboard); });
        test::DesktopTarget target;
        ASSERT_TRUE(target.command("focus line"));
        ASSERT_TRUE(test::waitUntil([&] { return target.state().value("active").toBool(); }, 30));
        BothSides sides;
        ASSERT_TRUE(sides.ok());
        const auto started = [&] { return program.log().contains("=== старт записи встречи ==="); };
        if (warned) {
            doublePress(keyboard);
        } else {
            test::AtspiReader reader;
            const auto warningShown = [&] {
                if (!reader.attach(program.pid())) return false;
                for (const test::Heard& h : reader.walk())
                    if (h.name == QStringLiteral("Понятно, записывать")) return true;
                return false;
            };
            bool shown = false;
            for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
                doublePress(keyboard);
                shown = test::waitUntil(warningShown, 10);
            }
            ASSERT_TRUE(shown) << program.log().toStdString();
            // The person reads it first, the microphone unread meanwhile.
            ASSERT_TRUE(test::waitUntil([&] { return sides.unreadSeconds() >= 1.5; }, 30));
            ASSERT_TRUE(reader.act(QStringLiteral("push button"), QStringLiteral("Понятно, записывать"), QStringLiteral("Press")));
        }
        ASSERT_TRUE(test::waitUntil(started, 30)) << program.log().toStdString();
        const QStringList folders = meetingFolders(program.home());
        ASSERT_EQ(folders.size(), 1);
        ASSERT_TRUE(test::waitUntil([&] { return readWav(folders[0] + "/mic.wav").size > 44 + 2 * 32000; }, 30));
        sides.cue();
        ASSERT_TRUE(test::waitUntil([&] { return hear(folders[0] + "/mic.wav").onset >= 0; }, 30));
        ASSERT_TRUE(test::waitUntil([&] { return readWav(folders[0] + "/mic.wav").size > 44 + 5 * 32000; }, 30));
        doublePress(keyboard);
        ASSERT_TRUE(test::waitUntil([&] { return program.log().contains("=== стоп записи встречи ==="); }, 30))
            << program.log().toStdString();
        const QStringList done = meetingFolders(program.home());
        ASSERT_EQ(done.size(), 1);
        const ToneHeard mic = hear(done[0] + "/mic.wav"), far = hear(done[0] + "/system.wav");
        const double played = sides.farLatency().value_or(0);
        std::printf("desktop: %s: tone at %.3f s of the microphone, %.3f s of the far side (played %.3f s later); files "
                    "%.3f and %.3f s\n",
                    warned ? "warned before" : "warning shown", mic.onset, far.onset, played, mic.seconds, far.seconds);
        ASSERT_GE(far.onset, 0) << program.log().toStdString();
        ASSERT_TRUE(sides.farLatency());
        EXPECT_NEAR(far.onset - played, mic.onset, 0.03) << program.log().toStdString();
        EXPECT_NEAR(far.seconds, mic.seconds, 0.03) << program.log().toStdString();
    }
}

// The sound server restarted a few seconds into a meeting while both sides go on: the
// meeting follows its sources onto the new server, both files are as long as the meeting and
// in step, the stretch without sound written as silence, and the stop tells the real length.
TEST(DesktopMeeting, AMeetingGoesOnAcrossASoundServerRestart) {
    if (needsDesktop()) GTEST_SKIP() << "needs the test desktop with its FIFO microphone (scripts/desktop-session)";
    // The microphone's pipe breaks as its server goes: the speaker writes again into the new one.
    ::signal(SIGPIPE, SIG_IGN);
    test::DesktopProgram program;
    ASSERT_TRUE(program.start(R"({"meetingConsentWarned": true})")) << program.log().toStdString();
    QTemporaryDir dir;
    test::writeFile(dir.filePath("far.wav"), wav(tone(330, 60)));
    Display* keyboard = XOpenDisplay(nullptr);
    ASSERT_NE(keyboard, nullptr);
    test::DesktopTarget target;
    ASSERT_TRUE(target.command("focus line"));
    const auto logCount = [&](const QString& part) { return int(program.log().count(part)); };

    auto far = std::make_unique<Playing>(dir.filePath("far.wav"), ::getpid());
    ASSERT_TRUE(far->started());
    std::atomic<bool> speaking{true};
    std::thread speaker;
    const std::shared_ptr<void> quiet(nullptr, [&](void*) {
        speaking = false;
        if (speaker.joinable()) speaker.join();
    });
    doublePress(keyboard);
    ASSERT_TRUE(test::waitUntil([&] { return logCount("=== старт записи встречи ===") == 1; }, 30)) << program.log().toStdString();
    QElapsedTimer meeting;
    meeting.start();
    // The owner speaks from the start on: what a pipe holds from before would be heard at once.
    speaker = std::thread([&] {
        const std::vector<qint16> tenth = tone(220, 0.1);
        const QByteArray fifo = qgetenv("MURMELO_MIC_FIFO");
        auto due = std::chrono::steady_clock::now();
        int fd = -1;
        while (speaking) {
            if (fd < 0) {
                fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            }
            if (fd >= 0 && ::write(fd, tenth.data(), tenth.size() * sizeof(qint16)) < 0 && errno != EINTR) {
                ::close(fd);
                fd = -1;
            }
            due += std::chrono::milliseconds(100);
            std::this_thread::sleep_until(due);
        }
        if (fd >= 0) ::close(fd);
    });
    const QStringList folders = meetingFolders(program.home());
    ASSERT_EQ(folders.size(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return readWav(folders[0] + "/mic.wav").size > 44 + 4 * 32000; }, 60));
    ASSERT_TRUE(test::restartSoundServer());
    far = std::make_unique<Playing>(dir.filePath("far.wav"), ::getpid());
    ASSERT_TRUE(far->started());
    EXPECT_TRUE(test::waitUntil([&] { return logCount("встреча: потоки открыты заново") == 1; }, 30)) << program.log().toStdString();
    test::waitUntil([&] { return meeting.elapsed() >= 14000; }, 30);
    doublePress(keyboard);
    const bool stopped = test::waitUntil([&] { return logCount("=== стоп записи встречи ===") == 1; }, 30);
    const double length = double(meeting.elapsed()) / 1000;
    speaking = false;
    speaker.join();
    ASSERT_TRUE(stopped) << program.log().toStdString();
    const QStringList done = meetingFolders(program.home());
    ASSERT_EQ(done.size(), 1);
    const WavFile micFile = readWav(done[0] + "/mic.wav"), systemFile = readWav(done[0] + "/system.wav");
    const double mic = double(micFile.size - 44) / 32000, system = double(systemFile.size - 44) / 32000;
    std::printf("desktop: meeting %.2f s, microphone %.2f s, far side %.2f s, meta %.2f s\n", length, mic, system,
                metaSeconds(done[0]));
    // As long as the meeting, its stop read a little before the log was seen, and in step:
    // the new server's output gives nothing for its first block and the new pipe may hold what
    // was written before the stream reopened, yet each stream stands where it was heard.
    EXPECT_GT(mic, length - 0.6);
    EXPECT_LT(mic, length + 0.3);
    EXPECT_NEAR(system, mic, 0.1) << program.log().toStdString();
    QFile metaFile(done[0] + "/meta.json");
    ASSERT_TRUE(metaFile.open(QIODevice::ReadOnly));
    const QJsonObject meta = QJsonDocument::fromJson(metaFile.readAll()).object();
    EXPECT_FALSE(meta.contains("systemOffset")) << program.log().toStdString();
    EXPECT_FALSE(meta.contains("offeredSeconds"));
    EXPECT_NEAR(metaSeconds(done[0]), std::max(mic, system), 0.05);
    EXPECT_TRUE(program.log().contains("с без звука записано тишиной")) << program.log().toStdString();
    EXPECT_GT(micFile.peak, 1000);
    EXPECT_GT(systemFile.peak, 1000);
    XCloseDisplay(keyboard);
}

// A person's double presses of right Ctrl over a real application (mousepad, featherpad or
// xterm) while they speak and the machine is busy: each press held 30-120 ms, the second
// going down 60-150 ms after the first came up, the pace kept by the X server. Between the two
// taps the program stands still for half a second (SIGSTOP, as a stalled main thread does):
// it gets to the first tap at once and to the second one late, yet the taps are judged by the
// keys' own times. Meetings start and stop; nothing any tap recorded reaches the application,
// though the recognition server would answer every recording with text. A dictation tap of
// 80 ms through such a stall is still too short by its own length, and a hold of a second
// whose release is read late is dictated.
TEST(DesktopMeetingRealApp, DoublePressesTypeNothingIntoTheApplicationInUse) {
    if (!test::RealApp::available() || qEnvironmentVariableIsEmpty("MURMELO_MIC_FIFO"))
        GTEST_SKIP() << "needs a test desktop with an application and the FIFO microphone (scripts/desktop-session --app)";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    test::writeFile(home.filePath("scripts/default.txt"), "лишний текст из микрофона\n");
    test::writeFile(home.filePath("model.bin"), "m");
    quint16 port = 0;
    test::StandIn server = test::startListening({test::toolPath("murmelo-whisper-stand-in"), "-m", home.filePath("model.bin"),
                                                 "-l", "auto", "--script-dir", home.filePath("scripts")},
                                                port, {}, 30000);
    ASSERT_NE(port, 0);
    test::writeFile(home.filePath("config/Murmelo/defaults.json"), R"({"meetingConsentWarned": true})");
    QProcessEnvironment env = test::programEnvironment(home.path());
    test::putRecognitionModel(home.path());
    env.insert("MURMELO_SERVER", QString("http://127.0.0.1:%1/inference").arg(port));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QCoreApplication::applicationDirPath() + "/murmelo", {});
    ASSERT_TRUE(program.waitForStarted(30000));
    const pid_t pid = pid_t(program.processId());
    const QString logPath = home.filePath("state/Murmelo/murmelo.log");
    const auto log = [&] {
        QFile f(logPath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    ASSERT_TRUE(test::waitUntil([&] { return log().contains("event-tap установлен"); }, 60)) << log().toStdString();

    test::RealApp app;
    ASSERT_TRUE(app.focus()) << app.why().toStdString();
    Display* keyboard = XOpenDisplay(nullptr);
    ASSERT_NE(keyboard, nullptr);
    ServerKeyTimes serverTimes;
    ASSERT_TRUE(serverTimes.ok());
    const auto count = [&](const QString& part) { return int(log().count(part)); };
    // Polls the log as closely as a person's pace needs: the second tap goes down only once the
    // program has had the first.
    const auto closelyUntil = [&](const std::function<bool()>& seen) {
        QElapsedTimer t;
        t.start();
        while (!seen())
            if (t.elapsed() > 30000) return false;
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    };
    // The program stands still for about half a second, timed by the X server (a pointer step
    // of nothing, held back by XTest's delay); the keys pressed meanwhile wait for it.
    const auto standStillWhile = [&](const std::function<void()>& keys, unsigned ms) {
        kill(pid, SIGSTOP);
        keys();
        XTestFakeRelativeMotionEvent(keyboard, 0, 0, ms);
        XSync(keyboard, False);
        kill(pid, SIGCONT);
    };
    // The road is open: a press held as for dictation, with the owner speaking, types the phrase.
    XTestFakeKeyEvent(keyboard, kRightCtrlKeycode, True, 0);
    XSync(keyboard, False);
    ASSERT_TRUE(test::waitUntil([&] { return log().contains("=== старт записи ==="); }, 30)) << log().toStdString();
    test::speakIntoMicrophone(tone(220, 1.5));
    XTestFakeKeyEvent(keyboard, kRightCtrlKeycode, False, 600);
    XSync(keyboard, False);
    ASSERT_TRUE(test::waitUntil([&] { return app.text().contains("лишний текст из микрофона"); }, 30))
        << app.text().toStdString() << "\n" << log().toStdString();

    // Half the cores kept busy, as on a loaded machine (the other half is left to the desktop
    // tests that run beside this one).
    std::vector<std::unique_ptr<QProcess>> load;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency() / 2); ++i) {
        load.push_back(std::make_unique<QProcess>());
        load.back()->start("sh", {"-c", "while :; do :; done"});
    }
    // A dictation tap of 80 ms through a stall: both of its events are read late, together.
    serverTimes.take(kRightCtrlKeycode);
    const int shortBefore = count("слишком коротко (");
    standStillWhile([&] {
        XTestFakeKeyEvent(keyboard, kRightCtrlKeycode, True, 0);
        XTestFakeKeyEvent(keyboard, kRightCtrlKeycode, False, 80);
    }, 420);
    ASSERT_TRUE(test::waitUntil([&] { return count("слишком коротко (") > shortBefore; }, 30)) << log().toStdString();
    {
        const auto taps = serverTimes.take(kRightCtrlKeycode);
        ASSERT_EQ(taps.size(), 2u);
        const QString held = QString::number(double(taps[1].second - taps[0].second) / 1000.0);
        EXPECT_TRUE(log().contains("слишком коротко (" + held + "с) — пропуск")) << held.toStdString() << "\n"
                                                                                   << log().toStdString();
        std::fprintf(stderr, "a tap of %s s through a stall: too short\n", qPrintable(held));
    }
    // A hold of a second, its release read late: dictated and typed, cut at the release.
    const int recognisedBeforeHold = count("распознано: ");
    const int startsBeforeHold = count("=== старт записи ===");
    XTestFakeKeyEvent(keyboard, kRightCtrlKeycode, True, 0);
    XSync(keyboard, False);
    ASSERT_TRUE(test::waitUntil([&] { return count("=== старт записи ===") > startsBeforeHold; }, 30)) << log().toStdString();
    test::speakIntoMicrophone(tone(220, 1.5));
    // The person holds on (the server keeps the time, a pointer step of nothing held back),
    // then lets go while the program stands still: it reads the release late.
    XTestFakeRelativeMotionEvent(keyboard, 0, 0, 600);
    XSync(keyboard, False);
    standStillWhile([&] { XTestFakeKeyEvent(keyboard, kRightCtrlKeycode, False, 400); }, 100);
    ASSERT_TRUE(test::waitUntil([&] { return count("распознано: ") > recognisedBeforeHold; }, 30)) << log().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return app.text().count("лишний текст из микрофона") == 2; }, 30))
        << app.text().toStdString() << "\n" << log().toStdString();
    EXPECT_EQ(count("слишком коротко ("), shortBefore + 1);
    if (const auto hold = serverTimes.take(kRightCtrlKeycode); hold.size() == 2)
        std::fprintf(stderr, "a hold of %.3f s, its release read 0.5 s late: dictated (%s; %s)\n",
                     double(hold[1].second - hold[0].second) / 1000.0,
                     qPrintable(log().split('\n').filter("обработка: ").value(1)),
                     qPrintable(log().split('\n').filter("ждать ").value(1)));
    const QString before = app.text();
    const int recognised = count("распознано: ");

    const QByteArray fixed = qgetenv("MURMELO_PERSON_SEED");
    const unsigned seed = fixed.isEmpty() ? std::random_device{}() : fixed.toUInt();
    std::fprintf(stderr, "person: seed %u (MURMELO_PERSON_SEED=%u replays these presses)\n", seed, seed);
    std::mt19937 rng(seed);
    const auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // One double press, the program standing still between its taps. True when the server's
    // times make it one (the test itself may have been too slow to press in time: then it is
    // two taps, and the program must take it so).
    int taps = 0, spoiled = 0;
    const auto personDoublePress = [&] {
        const int shortTaps = count("слишком коротко (");
        XTestFakeKeyEvent(keyboard, kRightCtrlKeycode, True, 0);
        XTestFakeKeyEvent(keyboard, kRightCtrlKeycode, False, unsigned(between(30, 120)));
        XSync(keyboard, False);
        EXPECT_TRUE(closelyUntil([&] { return count("слишком коротко (") > shortTaps; })) << log().toStdString();
        const unsigned gap = unsigned(between(60, 150)), hold = unsigned(between(30, 120));
        standStillWhile([&] {
            XTestFakeKeyEvent(keyboard, kRightCtrlKeycode, True, gap);
            XTestFakeKeyEvent(keyboard, kRightCtrlKeycode, False, hold);
        }, 500 - gap - hold);
        taps += 2;
        const auto t = serverTimes.take(kRightCtrlKeycode);
        EXPECT_EQ(t.size(), 4u);
        if (t.size() != 4) return false;
        const bool twoTaps = t[1].second - t[0].second < 300 && t[3].second - t[2].second < 300;
        const bool one = twoTaps && t[3].second - t[1].second < 300;
        if (!one) ++spoiled;
        return one;
    };
    constexpr int kMeetings = 10;
    QElapsedTimer clock;
    clock.start();
    for (int m = 1; m <= kMeetings; ++m) {
        const QStringList before = meetingFolders(home.path());
        // A double press that came out as two lone taps toggles nothing: the program has said
        // so once both taps are let go as too short.
        const auto doublePress = [&](const QString& line, int expected) {
            for (int attempt = 0; attempt < 3; ++attempt) {
                if (personDoublePress()) return true;
                EXPECT_TRUE(test::waitUntil([&] { return count("слишком коротко (") >= taps; }, 30)) << log().toStdString();
                EXPECT_EQ(count(line), expected - 1) << log().toStdString();
            }
            return false;
        };
        ASSERT_TRUE(doublePress("=== старт записи встречи ===", m));
        // The owner goes on speaking: a tap still recording would hear it (the FIFO hands it
        // over at once to whatever records then).
        test::speakIntoMicrophone(tone(220, 0.5));
        ASSERT_TRUE(test::waitUntil([&] { return count("=== старт записи встречи ===") == m; }, 30)) << log().toStdString();
        // Spoken as a microphone delivers, in real time: a burst at once would stand for sound
        // from before the start, which a meeting leaves out.
        speakAtPace(tone(220, 1.5));
        QString folder;
        ASSERT_TRUE(test::waitUntil([&] {
            for (const QString& f : meetingFolders(home.path()))
                if (!before.contains(f)) folder = f;
            return !folder.isEmpty() && readWav(folder + "/mic.wav").size > 44 + 16000;
        }, 30)) << folder.toStdString();
        ASSERT_TRUE(doublePress("=== стоп записи встречи ===", m));
        test::speakIntoMicrophone(tone(220, 0.5));
        ASSERT_TRUE(test::waitUntil([&] { return count("=== стоп записи встречи ===") == m; }, 30)) << log().toStdString();
        // Each tap reached dictation and was let go.
        ASSERT_TRUE(test::waitUntil([&] { return count("слишком коротко (") >= shortBefore + 1 + taps; }, 30))
            << log().toStdString();
        ASSERT_TRUE(app.focus()) << app.why().toStdString();
        std::fprintf(stderr, "meeting %d done at %.1f s\n", m, double(clock.elapsed()) / 1000.0);
    }
    std::fprintf(stderr, "meetings: %d started and stopped, %d double presses too slow to be one\n", kMeetings, spoiled);
    for (auto& p : load) {
        p->kill();
        p->waitForFinished(5000);
    }
    // Every tap was let go as too short (waited for above), so none became a dictation that
    // could still be typed.
    EXPECT_EQ(count("распознано: "), recognised) << log().toStdString();
    EXPECT_EQ(count("слишком коротко ("), shortBefore + 1 + taps) << log().toStdString();
    EXPECT_EQ(app.text(), before);
    XCloseDisplay(keyboard);
    program.terminate();
    if (!program.waitForFinished(20000)) program.kill();
}

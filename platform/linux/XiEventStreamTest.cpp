#include "linux/XiEventStream.h"

#include "DesktopHarness.h"
#include "linux/KeyTable.h"
#include "linux/XTestKeyPoster.h"
#include "platform/MainQueue.h"
#include "platform/Service.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

#include <mutex>

using namespace murmelo;
using namespace murmelo::linuxdesktop;

namespace {

constexpr qint64 MARK = 0x54514D31;

struct DesktopEventStream : ::testing::Test {
    std::vector<StreamEvent> events;
    std::unique_ptr<XiEventStream> stream;

    void SetUp() override {
        if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
        stream = std::make_unique<XiEventStream>([this](const StreamEvent& e) { events.push_back(e); });
        ASSERT_TRUE(stream->isRunning());
    }
    bool waitFor(size_t n) { return test::waitUntil([&] { return events.size() >= n; }); }
};

}  // namespace

TEST_F(DesktopEventStream, AnotherClientsKeysAreTheUsersAndOursAreOwn) {
    // Another program types "a" through XTest: nothing of ours, so the user's.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XTestFakeKeyEvent(other, 38, True, 0);
    XTestFakeKeyEvent(other, 38, False, 0);
    XFlush(other);
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(events[0].kind, StreamEvent::Kind::KeyDown);
    EXPECT_EQ(events[0].keyCode, 0);
    EXPECT_FALSE(events[0].own);
    EXPECT_EQ(events[1].kind, StreamEvent::Kind::KeyUp);
    EXPECT_FALSE(events[1].own);

    // Our own Command-B: four events, all own, carrying the mark; the flags follow Ctrl.
    XTestKeyPoster poster;
    events.clear();
    for (const KeyEvent& e : {KeyEvent{55, true, KeyFlags::command, {}, MARK}, KeyEvent{11, true, KeyFlags::command, {}, MARK},
                              KeyEvent{11, false, KeyFlags::command, {}, MARK}, KeyEvent{55, false, 0, {}, MARK}})
        ASSERT_TRUE(poster.post(e));
    ASSERT_TRUE(waitFor(4));
    const StreamEvent::Kind kinds[] = {StreamEvent::Kind::FlagsChanged, StreamEvent::Kind::KeyDown,
                                       StreamEvent::Kind::KeyUp, StreamEvent::Kind::FlagsChanged};
    const quint64 flags[] = {KeyTable::FLAG_COMMAND, KeyTable::FLAG_COMMAND, KeyTable::FLAG_COMMAND, 0};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].kind, kinds[i]);
        EXPECT_TRUE(events[i].own);
        EXPECT_EQ(events[i].userData, MARK);
        EXPECT_EQ(events[i].flags, flags[i]);
    }
    EXPECT_EQ(events[1].keyCode, 11);

    // And the other program again, right after ours: still the user's.
    events.clear();
    XTestFakeKeyEvent(other, 105, True, 0);   // right Ctrl: the dictation key
    XTestFakeKeyEvent(other, 105, False, 0);
    XFlush(other);
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(events[0].keyCode, 54);
    EXPECT_EQ(events[0].kind, StreamEvent::Kind::FlagsChanged);
    EXPECT_EQ(events[0].flags, KeyTable::FLAG_COMMAND);
    EXPECT_FALSE(events[0].own);
    EXPECT_EQ(events[1].flags, 0u);
    XCloseDisplay(other);
}

// The keyboard's options as people set them (setxkbmap while the stream runs): Caps Lock's
// key is what the keymap makes of it, a modifier, Escape or the layout switch, and a letter's
// case is the server's Lock, whoever set it. After one, two and three presses of the key.
TEST_F(DesktopEventStream, TheCapsKeyIsWhatTheKeymapMakesOfIt) {
    if (QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty()) GTEST_SKIP() << "needs setxkbmap";
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const auto setOptions = [](const QString& option) {
        QStringList args{QStringLiteral("-layout"), QStringLiteral("us,ru"), QStringLiteral("-option"), QString()};
        if (!option.isEmpty()) args << QStringLiteral("-option") << option;
        return QProcess::execute(QStringLiteral("setxkbmap"), args) == 0;
    };
    // The next tests find the keyboard as the session set it up, whatever failed here.
    const auto restore = qScopeGuard([&] {
        setOptions(QString());
        XkbLockModifiers(other, XkbUseCoreKbd, LockMask, 0);
        XkbLockGroup(other, XkbUseCoreKbd, 0);
        XCloseDisplay(other);
    });
    struct Case {
        const char* option;
        StreamEvent::Kind kind;  // of the key's press
        int keyCode;
        quint64 flagWhileHeld;
        bool lockToggles;  // Caps Lock's own meaning: the letters' case follows the presses
    } cases[] = {
        {"", StreamEvent::Kind::FlagsChanged, 57, 0, true},
        {"grp:caps_toggle", StreamEvent::Kind::FlagsChanged, 57, 0, false},
        {"caps:escape", StreamEvent::Kind::KeyDown, 53, 0, false},
        {"ctrl:nocaps", StreamEvent::Kind::FlagsChanged, 55, KeyTable::FLAG_COMMAND, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        ASSERT_TRUE(setOptions(QString::fromLatin1(c.option)));
        XkbLockGroup(other, XkbUseCoreKbd, 0);
        XkbLockModifiers(other, XkbUseCoreKbd, LockMask, 0);
        XSync(other, False);
        for (int presses = 1; presses <= 3; ++presses) {
            SCOPED_TRACE(presses);
            events.clear();
            XTestFakeKeyEvent(other, 66, True, 0);
            XTestFakeKeyEvent(other, 66, False, 0);
            XTestFakeKeyEvent(other, 38, True, 0);  // the A key
            XTestFakeKeyEvent(other, 38, False, 0);
            XFlush(other);
            ASSERT_TRUE(waitFor(4));
            EXPECT_EQ(events[0].kind, c.kind);
            EXPECT_EQ(events[0].keyCode, c.keyCode);
            EXPECT_EQ(events[0].flags & ~KeyTable::FLAG_CAPS_LOCK, c.flagWhileHeld);
            EXPECT_EQ(events[1].flags & ~KeyTable::FLAG_CAPS_LOCK, 0u);
            ASSERT_EQ(events[2].kind, StreamEvent::Kind::KeyDown);
            const bool capitals = c.lockToggles && presses % 2 == 1;
            const QString a = events[2].text;
            ASSERT_EQ(a.size(), 1);
            EXPECT_EQ(a.at(0).isUpper(), capitals) << a.toStdString();
            EXPECT_EQ(bool(events[2].flags & KeyTable::FLAG_CAPS_LOCK), capitals);
        }
    }
    // With the key as the layout key, Shift and the key give Caps Lock there: the layout stays
    // and the letters after it are capitals.
    ASSERT_TRUE(setOptions(QStringLiteral("grp:caps_toggle")));
    XkbLockGroup(other, XkbUseCoreKbd, 0);
    XkbLockModifiers(other, XkbUseCoreKbd, LockMask, 0);
    XSync(other, False);
    events.clear();
    XTestFakeKeyEvent(other, 50, True, 0);  // the left Shift
    XTestFakeKeyEvent(other, 66, True, 0);
    XTestFakeKeyEvent(other, 66, False, 0);
    XTestFakeKeyEvent(other, 50, False, 0);
    XTestFakeKeyEvent(other, 38, True, 0);
    XTestFakeKeyEvent(other, 38, False, 0);
    XFlush(other);
    ASSERT_TRUE(waitFor(6));
    EXPECT_EQ(events[4].text, QStringLiteral("A"));
    EXPECT_TRUE(events[4].flags & KeyTable::FLAG_CAPS_LOCK);
    XkbStateRec state;
    XkbGetState(other, XkbUseCoreKbd, &state);
    EXPECT_EQ(state.locked_group, 0) << "Shift and the key switched the layout";
    // A Lock set by another program, no key of the user's: capitals all the same.
    ASSERT_TRUE(setOptions(QString()));
    XkbLockGroup(other, XkbUseCoreKbd, 0);
    XkbLockModifiers(other, XkbUseCoreKbd, LockMask, LockMask);
    events.clear();
    XTestFakeKeyEvent(other, 38, True, 0);
    XTestFakeKeyEvent(other, 38, False, 0);
    XFlush(other);
    ASSERT_TRUE(waitFor(2));
    EXPECT_EQ(events[0].text, QStringLiteral("A"));
}

// A key read late keeps the time the server gave it. The server holds the release back
// 250 ms while the main thread, which reads the keys, waits for it and reads nothing: both
// events are read together afterwards, yet they stand 250 ms apart, and no earlier than
// they happened.
TEST_F(DesktopEventStream, AnEventReadLateKeepsTheServersTime) {
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const double before = Clock::shared().uptime();
    XTestFakeKeyEvent(other, 38, True, 0);
    XTestFakeKeyEvent(other, 38, False, 250);
    XSync(other, False);
    const double synced = Clock::shared().uptime();
    ASSERT_TRUE(waitFor(2));
    const quint32 serverHeld = events[1].serverTime - events[0].serverTime;
    EXPECT_GE(serverHeld, 250u);
    EXPECT_NEAR(events[1].at - events[0].at, serverHeld / 1000.0, 0.0015);
    EXPECT_GE(events[0].at, before - 0.002);
    EXPECT_LE(events[1].at, synced + 0.05);
    XCloseDisplay(other);
}

namespace {

// How many times the stream's own thread went to sleep and was woken; -1 when it is not found.
long streamThreadWakeUps() {
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(t + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "key stream") continue;
        QFile status(tasks.filePath(t + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:")) return line.mid(line.indexOf(':') + 1).trimmed().toLong();
    }
    return -1;
}

}  // namespace

// While the main thread waits in its event loop it reads the keys itself: typing wakes the
// stream's own thread for none of them, and every key still comes, in order.
TEST_F(DesktopEventStream, KeysAreReadOnTheMainThreadWithoutWakingTheStreamsThread) {
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const long before = streamThreadWakeUps();
    ASSERT_GE(before, 0);
    const int keys[] = {38, 56, 54, 40, 26, 41, 42, 43, 44, 45};  // a b c d e f g h j k
    for (int round = 0; round < 4; ++round)
        for (int kc : keys) {
            XTestFakeKeyEvent(other, kc, True, 0);
            XTestFakeKeyEvent(other, kc, False, 0);
            XFlush(other);
            // One key at a time, as typed: each reaches an idle main thread on its own.
            ASSERT_TRUE(waitFor(events.size() + 2));
        }
    ASSERT_EQ(events.size(), 80u);
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].xKeycode, keys[(i / 2) % 10]);
        EXPECT_EQ(events[i].kind, i % 2 ? StreamEvent::Kind::KeyUp : StreamEvent::Kind::KeyDown);
    }
    // Was woken once per event before; a few stray wake-ups (the start) may remain.
    EXPECT_LT(streamThreadWakeUps() - before, 10);
    // The target window types them too: shown before the case ends, else a loaded target
    // types the last of them into a later case's cleared field.
    const test::DesktopTarget target;
    const QString typed = QStringLiteral("abcdefghjk");
    EXPECT_TRUE(test::waitUntil([&] { return target.line().endsWith(typed) || target.text().endsWith(typed); }))
        << target.line().toStdString() << " / " << target.text().toStdString();
    XCloseDisplay(other);
}

// A client that holds the server learns from the fence the layout group the keyboard is in,
// as another program locked it just before the grab: it types in that group without asking.
TEST_F(DesktopEventStream, TheFenceTellsTheGroupLockedJustBeforeTheGrab) {
    Display* other = XOpenDisplay(nullptr);
    Display* holder = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(holder, nullptr);
    unsigned long window = 0, type = 0;
    ASSERT_TRUE(stream->fenceTarget(window, type));
    // The stream's start (its own window's creation, whose focus it watches) asks the server
    // things; a hold meanwhile would stall the fence, which this case is not about.
    bool started = false;
    stream->afterPendingEvents([&] { started = true; });
    ASSERT_TRUE(test::waitUntil([&] { return started; }));
    long mark = 0;
    for (int group : {1, 0, 1, 0}) {
        SCOPED_TRACE(group);
        XkbLockGroup(other, XkbUseCoreKbd, unsigned(group));
        XSync(other, False);
        XGrabServer(holder);
        XClientMessageEvent message{};
        message.type = ClientMessage;
        message.window = window;
        message.message_type = type;
        message.format = 32;
        message.data.l[0] = ++mark;
        XSendEvent(holder, window, False, NoEventMask, reinterpret_cast<XEvent*>(&message));
        XFlush(holder);
        int seen = -1;
        const auto read = stream->waitForFence(quint64(mark), 10.0, seen);
        XUngrabServer(holder);
        XFlush(holder);
        ASSERT_EQ(read, XiEventStream::Fence::read);
        EXPECT_EQ(seen, group);
    }
    XCloseDisplay(holder);
    XCloseDisplay(other);
}

// The stream's thread waits for the reply to a round trip of its own (here its sentinel's)
// while another client holds the server: no mark can be read before the hold ends. The fence
// says so as soon as the thread waits, not after its time, and tells when the thread has its
// reply; a mark sent under the hold is read then.
TEST_F(DesktopEventStream, AFenceTheStreamCannotReadWhileItWaitsForAReplySaysSoAtOnce) {
    Display* holder = XOpenDisplay(nullptr);
    ASSERT_NE(holder, nullptr);
    unsigned long window = 0, type = 0;
    ASSERT_TRUE(stream->fenceTarget(window, type));
    XGrabServer(holder);
    XSync(holder, False);
    bool sentinel = false;
    stream->afterPendingEvents([&] { sentinel = true; });
    int group = -1;
    // The mark is not sent yet: only the stall ends this wait.
    EXPECT_EQ(stream->waitForFence(1, 10.0, group), XiEventStream::Fence::stalled);
    XClientMessageEvent message{};
    message.type = ClientMessage;
    message.window = window;
    message.message_type = type;
    message.format = 32;
    message.data.l[0] = 1;
    XSendEvent(holder, window, False, NoEventMask, reinterpret_cast<XEvent*>(&message));
    XUngrabServer(holder);
    XFlush(holder);
    EXPECT_TRUE(stream->waitForOwnReplies(10.0));
    EXPECT_EQ(stream->waitForFence(1, 10.0, group), XiEventStream::Fence::read);
    EXPECT_TRUE(test::waitUntil([&] { return sentinel; }));
    XCloseDisplay(holder);
}

TEST_F(DesktopEventStream, AChordAnotherProgramHoldsIsRefusedAndReported) {
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XGrabKey(other, 44, ControlMask, DefaultRootWindow(other), True, GrabModeAsync, GrabModeAsync);  // Ctrl+J
    XSync(other, False);
    {
        test::LoggedWarnings warnings;
        EXPECT_FALSE(stream->grabKey(44, ControlMask));
        EXPECT_TRUE(warnings.contains("BadAccess")) << warnings.lines().join('\n').toStdString();
    }
    XUngrabKey(other, 44, ControlMask, DefaultRootWindow(other));
    XSync(other, False);
    // Nothing of the refused grab was left half in place, and the chord can be had now.
    EXPECT_TRUE(stream->grabKey(44, ControlMask));
    stream->ungrabKey(44, ControlMask);
    XCloseDisplay(other);
}

namespace {

// Holds what the reader thread posts until the test runs it: the main thread looks busy.
class HeldQueue : public MainQueue {
public:
    void post(std::function<void()> fn) override {
        std::lock_guard lock(mutex_);
        posts_.push_back(std::move(fn));
    }
    TimerHandle after(double, std::function<void()>) override { return {}; }
    bool isMainThread() const override { return false; }
    size_t size() {
        std::lock_guard lock(mutex_);
        return posts_.size();
    }
    void runAll() {
        std::vector<std::function<void()>> posts;
        {
            std::lock_guard lock(mutex_);
            posts.swap(posts_);
        }
        for (auto& fn : posts) fn();
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> posts_;
};

}  // namespace

// Keys read while the main thread is busy wait for it together: one wake-up for the burst,
// in the order typed, and still ahead of a sentinel asked for after them.
TEST(DesktopEventStreamBurst, KeysReadWhileTheMainThreadIsBusyComeInOneDrainInOrder) {
    if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
    HeldQueue queue;
    ScopedService<MainQueue> installed(queue);
    std::vector<StreamEvent> events;
    XiEventStream stream([&](const StreamEvent& e) { events.push_back(e); });
    ASSERT_TRUE(stream.isRunning());
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const int keys[] = {38, 56, 54, 40, 26};  // a b c d e
    for (int kc : keys) {
        XTestFakeKeyEvent(other, kc, True, 0);
        XTestFakeKeyEvent(other, kc, False, 0);
    }
    XSync(other, False);
    bool sentinel = false;
    size_t handledAtSentinel = 0;
    stream.afterPendingEvents([&] {
        sentinel = true;
        handledAtSentinel = events.size();
    });
    // The sentinel's post comes after every event was read and handed on.
    ASSERT_TRUE(test::waitUntil([&] { return queue.size() >= 2; }));
    EXPECT_EQ(queue.size(), 2u);
    queue.runAll();
    ASSERT_TRUE(sentinel);
    EXPECT_EQ(handledAtSentinel, 10u);
    ASSERT_EQ(events.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[size_t(i)].xKeycode, keys[i / 2]);
        EXPECT_EQ(events[size_t(i)].kind, i % 2 ? StreamEvent::Kind::KeyUp : StreamEvent::Kind::KeyDown);
    }
    XCloseDisplay(other);
}

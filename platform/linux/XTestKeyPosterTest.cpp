#include "linux/XTestKeyPoster.h"

#include "DesktopHarness.h"
#include "linux/KeyTwinRecord.h"
#include "linux/OwnEventLedger.h"
#include "linux/QtPasteboard.h"
#include "linux/XkbInputSources.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTextBoundaryFinder>
#include <cstdio>
#include <set>
#include <unistd.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

// Last: Xlib's macros would break the headers above.
#include "CoreKeyMap.h"

using namespace murmelo;
using namespace murmelo::linuxdesktop;

namespace {

constexpr qint64 MARK = 0x54514D31;

// Types text the way the delivery does: one marked key down and key up per user-perceived
// character, the character as the event's Unicode string, key code 0.
void typeUnicode(KeyEventPoster& poster, const QString& text) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (f.toNextBoundary() != -1) {
        const QString g = text.mid(start, f.position() - start);
        start = f.position();
        ASSERT_TRUE(poster.post({0, true, 0, g, MARK}));
        ASSERT_TRUE(poster.post({0, false, 0, g, MARK}));
    }
}

int lockedGroup() {
    Display* d = XOpenDisplay(nullptr);
    XkbStateRec st{};
    XkbGetState(d, XkbUseCoreKbd, &st);
    XCloseDisplay(d);
    return st.locked_group;
}

struct DesktopKeys : ::testing::Test {
    test::DesktopTarget target;
    std::unique_ptr<XTestKeyPoster> poster;

    void SetUp() override {
        if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
        poster = std::make_unique<XTestKeyPoster>();
        ASSERT_TRUE(poster->isConnected());
        ASSERT_TRUE(target.command("clear"));
    }
    void focus(const char* which) {
        ASSERT_TRUE(target.command(QStringLiteral("focus ") + QLatin1String(which)));
        ASSERT_TRUE(test::waitUntil([&] {
            return target.state().value("focus").toString() == QLatin1String(which) &&
                   target.state().value("active").toBool();
        }));
    }
    // The field cleared and the layout selected, its group locked (the Russian layout is the second).
    void clearIn(XkbInputSources& sources, const QString& layout) {
        ASSERT_TRUE(target.command("clear"));
        ASSERT_TRUE(sources.select(layout));
        const int group = layout == QLatin1String("com.apple.keylayout.US") ? 0 : 1;
        ASSERT_TRUE(test::waitUntil([&] { return lockedGroup() == group; }));
    }
};

}  // namespace

// With Caps Lock on or off (the server's Lock, however it was set), the letters keep their case.
TEST_F(DesktopKeys, TypesRussianAndEnglishIntoTheLineEdit) {
    focus("line");
    const QString text = QStringLiteral("Привет, мир! Hello");
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    for (const bool capsLock : {false, true}) {
        SCOPED_TRACE(capsLock ? "Caps Lock on" : "Caps Lock off");
        ASSERT_TRUE(target.command("clear"));
        XkbLockModifiers(other, XkbUseCoreKbd, LockMask, capsLock ? LockMask : 0);
        XSync(other, False);
        typeUnicode(*poster, text);
        EXPECT_TRUE(test::waitUntil([&] { return target.line() == text; })) << target.line().toStdString();
        // The Russian group was borrowed for the Cyrillic run and given back.
        EXPECT_TRUE(test::waitUntil([&] { return lockedGroup() == 0; }));
    }
    XkbLockModifiers(other, XkbUseCoreKbd, LockMask, 0);
    XCloseDisplay(other);
}

// The groups the typing borrows are no choice of the user's: input-source listeners hear
// nothing of them and the current source stays the user's while the run is typed.
TEST_F(DesktopKeys, BorrowedGroupsAreNoSelectionOfTheUsers) {
    XkbInputSources sources;
    ASSERT_TRUE(sources.isConnected());
    std::vector<QString> heard;
    sources.setSelectionHandler([&](const InputSource& s) { heard.push_back(s.id); });
    focus("line");
    const QString us = QStringLiteral("com.apple.keylayout.US"), ru = QStringLiteral("com.apple.keylayout.Russian");
    typeUnicode(*poster, QStringLiteral("привет"));
    EXPECT_EQ(sources.currentSource()->id, us) << "asked inside the run";
    typeUnicode(*poster, QStringLiteral(" hi ещё"));
    ASSERT_TRUE(test::waitUntil([&] { return target.line() == QStringLiteral("привет hi ещё"); }))
        << target.line().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return lockedGroup() == 0; }));
    // A selection after the typing is heard, and is the first thing heard.
    ASSERT_TRUE(sources.select(ru));
    ASSERT_TRUE(test::waitUntil([&] { return !heard.empty(); }, 30.0));
    EXPECT_EQ(heard, std::vector<QString>{ru});
    sources.select(us);
    EXPECT_TRUE(test::waitUntil([&] { return heard.size() == 2; }, 30.0));
}

// A switch of ours made while the typing still has a group borrowed (its text written, its
// lock back not yet sent) is where the lock back goes: our typing never undoes a switch.
TEST_F(DesktopKeys, ASwitchMadeWhileAGroupIsBorrowedIsKept) {
    const QString us = QStringLiteral("com.apple.keylayout.US"), ru = QStringLiteral("com.apple.keylayout.Russian");
    struct Case {
        QString from, text, to;
        int group;  // locked at the end
    };
    const Case cases[] = {
        {us, QStringLiteral("п"), ru, 1},  // to the borrowed group
        {ru, QStringLiteral("h"), us, 0},
        {us, QStringLiteral("п"), us, 0},  // to the user's own group
    };
    XkbInputSources sources;
    ASSERT_TRUE(sources.isConnected());
    focus("line");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " then " + c.to.toStdString());
        ASSERT_NO_FATAL_FAILURE(clearIn(sources, c.from));
        typeUnicode(*poster, c.text);
        ASSERT_TRUE(sources.select(c.to));  // before the event loop turns: the borrow is on
        EXPECT_EQ(sources.currentSource()->id, c.to);
        ASSERT_TRUE(test::waitUntil([&] { return OwnEventLedger::shared().borrowedFrom() < 0; })) << "lock back sent";
        // A character of the group switched to, which borrows nothing: once it has landed, so
        // has the lock back sent before it.
        const QString next = c.group == 0 ? QStringLiteral("x") : QStringLiteral("ч");
        typeUnicode(*poster, next);
        ASSERT_TRUE(test::waitUntil([&] { return target.line() == c.text + next; })) << target.line().toStdString();
        EXPECT_EQ(lockedGroup(), c.group);
        EXPECT_EQ(sources.currentSource()->id, c.to);
    }
    sources.select(us);
    EXPECT_TRUE(test::waitUntil([&] { return lockedGroup() == 0; }));
}

// A key of the user's that the server serves right after ours (as it does under load, when
// our main thread gets its next turn late) comes in the user's layout, never in the one our
// typing borrowed: the group is locked back with our keys, not on a later turn.
TEST_F(DesktopKeys, AUsersKeyRightAfterOursComesInTheUsersLayout) {
    const QString us = QStringLiteral("com.apple.keylayout.US"), ru = QStringLiteral("com.apple.keylayout.Russian");
    struct Case {
        QString layout, ours, usersKey;  // the user's layout, what we type, what the user's key gives
    };
    const Case cases[] = {
        {us, QStringLiteral("п"), QStringLiteral("a")},
        {ru, QStringLiteral("h"), QStringLiteral("ф")},
        {us, QStringLiteral("ok, да"), QStringLiteral("a")},
    };
    XkbInputSources sources;
    ASSERT_TRUE(sources.isConnected());
    Display* user = XOpenDisplay(nullptr);
    ASSERT_NE(user, nullptr);
    const KeyCode a = XKeysymToKeycode(user, XK_a);  // «ф» in the Russian group
    focus("line");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ours.toStdString() + " in " + c.layout.toStdString());
        ASSERT_NO_FATAL_FAILURE(clearIn(sources, c.layout));
        typeUnicode(*poster, c.ours);
        // Until our text is in the field, without a turn of this thread's event loop: a lock
        // back left for a later turn is still unsent when the user's key is served.
        QElapsedTimer waited;
        waited.start();
        while (target.line() != c.ours && waited.elapsed() < 10000) QThread::msleep(1);
        ASSERT_EQ(target.line(), c.ours);
        XTestFakeKeyEvent(user, a, True, 0);
        XTestFakeKeyEvent(user, a, False, 0);
        XSync(user, False);
        EXPECT_TRUE(test::waitUntil([&] { return target.line() == c.ours + c.usersKey; }))
            << target.line().toStdString();
        EXPECT_EQ(lockedGroup(), c.layout == us ? 0 : 1);
    }
    XCloseDisplay(user);
    sources.select(us);
    EXPECT_TRUE(test::waitUntil([&] { return lockedGroup() == 0; }));
}

TEST_F(DesktopKeys, CharactersNoLayoutHasAreTypedThroughSpareKeys) {
    focus("text");
    const QString text = QStringLiteral("Ёлка № 5 — café ✓ 😀\nend");
    typeUnicode(*poster, text.left(text.indexOf('\n')));
    poster->post({36, true, 0, {}, MARK});
    poster->post({36, false, 0, {}, MARK});
    typeUnicode(*poster, QStringLiteral("end"));
    EXPECT_TRUE(test::waitUntil([&] { return target.text() == text; })) << target.text().toStdString();
}

TEST_F(DesktopKeys, FlagsOfAKeyArePressedAroundIt) {
    focus("line");
    typeUnicode(*poster, QStringLiteral("old words"));
    ASSERT_TRUE(test::waitUntil([&] { return target.line() == "old words"; }));
    // Command-A (Ctrl+A here) selects all; the next character replaces the selection.
    ASSERT_TRUE(poster->post({0, true, KeyFlags::command, {}, MARK}));
    ASSERT_TRUE(poster->post({0, false, KeyFlags::command, {}, MARK}));
    typeUnicode(*poster, QStringLiteral("new"));
    EXPECT_TRUE(test::waitUntil([&] { return target.line() == "new"; })) << target.line().toStdString();
}

TEST_F(DesktopKeys, PasteFiresTheReadCanaryAndTheOldClipboardComesBack) {
    QtPasteboard board;
    // Another client owns the clipboard with the user's text.
    ASSERT_TRUE(target.command("copy the user's words"));
    ASSERT_TRUE(test::waitUntil([&] { return board.string() == QStringLiteral("the user's words"); }));
    const QList<PasteboardItem> saved = board.items();
    ASSERT_EQ(saved.size(), 1);
    const qint64 before = board.changeCount();

    // Our promise: the canary fires only when a client fetches the text.
    int reads = 0;
    PasteboardItem marker;
    marker.setData(QStringLiteral("org.nspasteboard.TransientType"), QByteArray());
    ASSERT_TRUE(board.writePromised(marker, Pasteboard::plainTextType, [&] {
        ++reads;
        return QStringLiteral("Вставка из буфера").toUtf8();
    }));
    EXPECT_GT(board.changeCount(), before);
    EXPECT_TRUE(board.types().contains(QStringLiteral("org.nspasteboard.TransientType")));
    EXPECT_EQ(reads, 0) << "listing the types must not fetch the data";

    focus("line");
    // Command-V: the core's left Command (left Ctrl here), V, releases.
    for (const KeyEvent& e : {KeyEvent{55, true, KeyFlags::command, {}, MARK}, KeyEvent{9, true, KeyFlags::command, {}, MARK},
                              KeyEvent{9, false, KeyFlags::command, {}, MARK}, KeyEvent{55, false, 0, {}, MARK}})
        ASSERT_TRUE(poster->post(e));
    ASSERT_TRUE(test::waitUntil([&] { return target.line() == QStringLiteral("Вставка из буфера"); }))
        << target.line().toStdString();
    EXPECT_GE(reads, 1);

    // The user's clipboard is written back, and we own it: another client reads it.
    ASSERT_TRUE(board.writeItems(saved));
    ASSERT_TRUE(target.command("read clipboard"));
    EXPECT_EQ(target.state().value("clipboard").toString(), QStringLiteral("the user's words"));
    Display* d = XOpenDisplay(nullptr);
    const Window owner = XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False));
    XCloseDisplay(d);
    EXPECT_NE(owner, static_cast<Window>(target.windowId()));
    EXPECT_NE(owner, static_cast<Window>(None));
}

namespace {

std::vector<KeySym> keymapNow(Display* d) { return test::coreKeyMap(d); }

std::vector<int> emptyKeycodes(Display* d) {
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(d, &min, &max);
    KeySym* syms = XGetKeyboardMapping(d, KeyCode(min), max - min + 1, &per);
    std::vector<int> out;
    for (int kc = min; kc <= max; ++kc) {
        bool empty = true;
        for (int i = 0; i < per; ++i) empty = empty && syms[(kc - min) * per + i] == NoSymbol;
        if (empty && kc > 8) out.push_back(kc);
    }
    XFree(syms);
    return out;
}

QString twinRecord(Display* d) { return test::rootText(d, "_MURMELO_KEY_TWINS"); }

// The changes of the key map another client hears of, as the range of key codes each covers
// (the server may tell one change once per keyboard device: the same range).
class MapChangeWatch {
public:
    MapChangeWatch() : d_(XOpenDisplay(nullptr)) {
        int error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (!d_ || !XkbQueryExtension(d_, nullptr, &xkbEvent_, &error, &major, &minor)) return;
        XkbSelectEvents(d_, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
        XSync(d_, False);
    }
    ~MapChangeWatch() {
        if (d_) XCloseDisplay(d_);
    }
    // What was heard since the last call.
    std::set<std::pair<int, int>> heard() {
        std::set<std::pair<int, int>> out;
        if (!d_) return out;
        XSync(d_, False);
        while (XPending(d_)) {
            XEvent e;
            XNextEvent(d_, &e);
            const auto* x = reinterpret_cast<const XkbEvent*>(&e);
            if (e.type == xkbEvent_ && x->any.xkb_type == XkbMapNotify && (x->map.changed & XkbKeySymsMask))
                out.insert({x->map.first_key_sym, x->map.num_key_syms});
        }
        return out;
    }

private:
    Display* d_;
    int xkbEvent_ = -1;
};

}  // namespace

// The twins are the poster's only while its key stream runs: a poster that only sends maps
// none, a kept set is written down on the root window with our process, and giving them back
// leaves the server's key map as it was and no line of ours; a second poster gets its twins.
// Taking and giving back are one change of the map each: every client reads the map again at
// each change, and a window manager busy with a burst of them held back the user's click.
TEST_F(DesktopKeys, TwinsLastAsLongAsThePosterKeepsThem) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    MapChangeWatch watch;
    const auto before = keymapNow(d);
    EXPECT_EQ(keymapNow(d), before) << "a poster that only sends maps nothing";
    EXPECT_FALSE(poster->keyTwinsReady());
    const QString pid = QString::number(QCoreApplication::applicationPid());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        watch.heard();
        poster->keepTwins();
        EXPECT_EQ(watch.heard().size(), 1u) << "the twins taken in one change";
        EXPECT_TRUE(test::waitUntil([&] { return poster->keyTwinsReady() && poster->spaceTwinReady(); }));
        EXPECT_NE(keymapNow(d), before);
        EXPECT_TRUE(twinRecord(d).contains(QLatin1Char(' ') + pid + QLatin1Char(' '))) << twinRecord(d).toStdString();
        poster->releaseTwins();
        EXPECT_EQ(watch.heard().size(), 1u) << "the twins given back in one change";
        EXPECT_EQ(keymapNow(d), before);
        EXPECT_FALSE(twinRecord(d).contains(QLatin1Char(' ') + pid + QLatin1Char(' ')));
        poster = std::make_unique<XTestKeyPoster>();
    }
    XCloseDisplay(d);
}

// A copy that was killed left its twins mapped and its line on the root window: the next
// start takes back those that still give what the dead copy gave them (and leaves one that
// another program has given something else since), then maps its own; when it ends the key
// map holds only that other program's key.
TEST_F(DesktopKeys, TwinsADeadCopyLeftAreTakenBackAtTheNextStart) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const auto before = keymapNow(d);
    const std::vector<int> spare = emptyKeycodes(d);
    ASSERT_GE(spare.size(), 4u);
    const int space = spare[spare.size() - 1], e = spare[spare.size() - 2], taken = spare[spare.size() - 3];
    KeySym sym = XK_space;
    XChangeKeyboardMapping(d, space, 1, &sym, 1);
    KeySym twin[] = {XK_e, XK_E, XK_Cyrillic_u, XK_Cyrillic_U};
    XChangeKeyboardMapping(d, e, 4, twin, 1);
    sym = XK_F20;  // another program's since the dead copy mapped it
    XChangeKeyboardMapping(d, taken, 1, &sym, 1);
    // A process id that no process has now.
    const QByteArray dead = QStringLiteral("%1 %2 12345 1 %3:20 %4:65 %5:20\n")
                                .arg(KeyTwinRecord::self(0).host)
                                .arg(0x3ffffff0)
                                .arg(space)
                                .arg(e)
                                .arg(taken)
                                .toLatin1();
    XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_MURMELO_KEY_TWINS", False), XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(dead.constData()), int(dead.size()));
    XSync(d, False);

    poster->keepTwins();
    EXPECT_FALSE(twinRecord(d).contains(QStringLiteral("12345"))) << "the dead copy's line is gone";
    EXPECT_TRUE(test::waitUntil([&] { return poster->keyTwinsReady(); }));
    poster->releaseTwins();
    auto expected = keymapNow(d);
    sym = NoSymbol;
    XChangeKeyboardMapping(d, taken, 1, &sym, 1);
    XSync(d, False);
    EXPECT_EQ(keymapNow(d), before);
    EXPECT_NE(expected, before) << "the other program's key was left alone";
    EXPECT_TRUE(twinRecord(d).isEmpty()) << twinRecord(d).toStdString();
    XCloseDisplay(d);
}

// Any client of the display may write the record: a line that names the person's own keys (the
// «a/ф» key, right Ctrl) or a spare key code another program gave a symbol of its own, each with
// what it gives now, takes nothing from them; the line itself goes.
TEST_F(DesktopKeys, ARecordNamingKeysThatAreNotSpareTwinsTakesNothing) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const std::vector<int> spare = emptyKeycodes(d);
    ASSERT_GE(spare.size(), 1u);
    const int others = spare.back();
    KeySym sym = XK_F20;
    XChangeKeyboardMapping(d, others, 1, &sym, 1);
    XSync(d, False);
    const auto before = keymapNow(d);
    struct Planted {
        const char* what;
        int code;
        unsigned long sym;
    };
    const Planted planted[] = {{"the a key", 38, XK_a}, {"right Ctrl", 105, XK_Control_R}, {"another program's", others, XK_F20}};
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.what);
        const QByteArray line = QStringLiteral("%1 %2 12345 1 %3:%4\n")
                                    .arg(KeyTwinRecord::self(0).host)
                                    .arg(0x3ffffff0)
                                    .arg(p.code)
                                    .arg(qulonglong(p.sym), 0, 16)
                                    .toLatin1();
        XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_MURMELO_KEY_TWINS", False), XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(line.constData()), int(line.size()));
        XSync(d, False);
        poster->keepTwins();
        poster->releaseTwins();
        EXPECT_EQ(keymapNow(d), before);
        EXPECT_FALSE(twinRecord(d).contains(QStringLiteral("12345"))) << twinRecord(d).toStdString();
        poster = std::make_unique<XTestKeyPoster>();
    }
    sym = NoSymbol;
    XChangeKeyboardMapping(d, others, 1, &sym, 1);
    XCloseDisplay(d);
}

// The other side of the test below, run as a process of its own: keeps its twins, says so,
// and at a byte on its input gives them back as the crash handler does and ends at once.
TEST(DyingPosterChild, GivesItsTwinsBackAsACrashDoes) {
    if (qEnvironmentVariableIsEmpty("MURMELO_TEST_DYING_POSTER")) GTEST_SKIP() << "run by the test below";
    XTestKeyPoster poster;
    ASSERT_TRUE(poster.isConnected());
    poster.keepTwins();
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char byte = 0;
    if (::read(0, &byte, 1) != 1) std::_Exit(2);
    std::fputs("dying\n", stdout);
    std::fflush(stdout);
    XTestKeyPoster::releaseTwinsAtDeath();
    std::_Exit(0);
}

// A crash gives the twins back even though the process is gone a moment after: the server
// drops what a client wrote once it sees the client gone, and another client may hold the
// server right then (here the test holds it until the dying copy has ended or waits).
TEST_F(DesktopKeys, TwinsComeBackWhenTheProcessDiesRightAfterGivingThemBack) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const auto before = keymapNow(d);
    // The server's order of reading and closing varies: a few rounds of each.
    for (int round = 0; round < 8; ++round) {
        const bool held = round % 2;
        SCOPED_TRACE(testing::Message() << "round " << round << (held ? ", the server held by another client" : ""));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MURMELO_TEST_DYING_POSTER"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=DyingPosterChild.*")});
        const auto line = [&child](const char* want) {  // past the test framework's own lines
            for (;;) {
                while (!child.canReadLine())
                    if (!child.waitForReadyRead(10000)) return false;
                if (child.readLine().trimmed() == want) return true;
            }
        };
        ASSERT_TRUE(line("ready")) << child.readAllStandardError().toStdString();
        ASSERT_NE(keymapNow(d), before) << "the child mapped nothing";
        if (held) {
            XGrabServer(d);
            XSync(d, False);
        }
        child.write("x");
        ASSERT_TRUE(line("dying"));
        // Let go once the child has either ended or sleeps waiting for the server's answer.
        // Polled without the event loop: this process's own connection to the held server
        // would wait for a reply.
        const auto endedOrWaits = [&child] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(child.processId()));
            if (!stat.open(QIODevice::ReadOnly)) return true;
            const QByteArray text = stat.readAll();
            const qsizetype close = text.lastIndexOf(')');
            const char state = close > 0 && close + 2 < text.size() ? text[close + 2] : 'Z';
            if (state == 'Z' || state == 'X') return true;
            // Asleep in a poll (an ending process may sleep too, in the kernel's exit).
            QFile wchan(QStringLiteral("/proc/%1/wchan").arg(child.processId()));
            return state == 'S' && wchan.open(QIODevice::ReadOnly) && wchan.readAll().contains("poll");
        };
        // What the poll saw is kept: asked again, a child the server answered meanwhile is running.
        QElapsedTimer polled;
        polled.start();
        bool settled = false;
        while (!(settled = endedOrWaits()) && polled.elapsed() < 5000) QThread::yieldCurrentThread();
        EXPECT_TRUE(settled);
        if (held) {
            XUngrabServer(d);
            XSync(d, False);
        }
        ASSERT_TRUE(child.state() == QProcess::NotRunning || child.waitForFinished(10000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        EXPECT_TRUE(test::waitUntil([&] { return keymapNow(d) == before; }, 5)) << "twins left mapped";
        // The record's line stays for the next start, which finds the key codes free.
        XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "_MURMELO_KEY_TWINS", False));
        XSync(d, False);
    }
    XCloseDisplay(d);
}

// The program's keys as a person meets them in a real application (scripts/desktop-session
// --app: mousepad, featherpad or xterm), the person typing from another X client
// (PersonKeyboard):
// - a double right Shift while the application is stopped (busy) never costs the word, nor
//   the person's clipboard;
// - the key codes the program maps for its own keys are the server's again after every end,
//   a killed copy's included, and every start gets them;
// - only the chosen key of a pair (left or right Ctrl, Alt, Shift) dictates;
// - right Alt, the command key, held and let go alone leaves the focus in the text.
#include "RealAppTest.h"
#include "TrayHost.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <functional>
#include <optional>
#include <vector>

// Last: Xlib's macros would break the headers above.
#include "CoreKeyMap.h"
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace murmelo;
using test::PersonStep;

namespace {

constexpr unsigned kRightCtrl = 105, kLeftCtrl = 37, kRightAlt = 108, kLeftAlt = 64, kRightShift = 62,
                   kLeftShift = 50, kEscape = 9, kRightArrow = 114;

std::vector<KeySym> keymapNow(Display* d) { return test::coreKeyMap(d); }

// How many key codes the record on the root window gives the process.
int twinsOf(Display* d, qint64 pid) {
    const QString text = test::rootText(d, "_MURMELO_KEY_TWINS");
    int codes = 0;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char(' '));
        if (parts.value(1).toLongLong() == pid) codes += int(parts.size()) - 4;
    }
    return codes;
}

// A window of the process (any, mapped or not, framed by the window manager or not), by its
// _NET_WM_PID; 0 when none. A status item sits a few levels down in its tray host.
unsigned long windowOf(Display* d, qint64 pid, Window under = 0, int depth = 0) {
    const Atom wmPid = XInternAtom(d, "_NET_WM_PID", False);
    Window rootRet, parent;
    Window* kids = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (XQueryTree(d, under ? under : DefaultRootWindow(d), &rootRet, &parent, &kids, &count) && kids)
        for (unsigned int i = 0; i < count && !found; ++i) {
            Atom type = None;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(d, kids[i], wmPid, 0, 1, False, AnyPropertyType, &type, &format, &n, &after, &data) ==
                    Success &&
                data && n == 1 && format == 32 && qint64(*reinterpret_cast<const long*>(data)) == pid)
                found = kids[i];
            if (data) XFree(data);
            if (!found && depth < 6) found = windowOf(d, pid, kids[i], depth + 1);
        }
    if (kids) XFree(kids);
    return found;
}

struct RealAppKeys : test::RealAppTest {
    Display* d = nullptr;

    void SetUp() override {
        test::RealAppTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
    }
    void TearDown() override {
        test::RealAppTest::TearDown();
        if (d) XCloseDisplay(d);
    }

    void start(const QByteArray& defaults = "{}") {
        ASSERT_TRUE(program.start(defaults)) << program.log().toStdString();
        ASSERT_TRUE(app->focus()) << app->why().toStdString();
    }
    int twinsOf(qint64 pid) const { return ::twinsOf(d, pid); }
    qint64 appPid() const { return qEnvironmentVariable("MURMELO_APP_PID").toLongLong(); }

    // Waits until the text after `before` is one of `expected`, or stops changing.
    QString settle(const QString& before, const QStringList& expected, int stillMs = 700) {
        const QString last = app->settledText(
            [&](const QString& now, qint64 still) {
                return (now.startsWith(before) && expected.contains(now.mid(before.size()))) || still > stillMs;
            },
            10);
        return last.startsWith(before) ? last.mid(before.size()) : QStringLiteral("[changed before the line] ") + last;
    }
    void type(const QString& text) {
        QList<PersonStep> steps;
        for (QChar c : text) steps.append({PersonStep::Kind::key, *person->keyFor(c, 0), 0});
        person->perform(steps);
    }
    // A key held for a while (the server keeps the time) and let go.
    void hold(unsigned keycode, unsigned long ms) {
        XTestFakeKeyEvent(d, keycode, True, CurrentTime);
        XTestFakeKeyEvent(d, keycode, False, ms);
        XSync(d, False);
    }
    void doubleRightShift() {
        person->perform({{PersonStep::Kind::key, {kRightShift, false}, 0}, {PersonStep::Kind::key, {kRightShift, false}, 0}});
    }
    // Rounds over «hello», each with a person's copy of its own on the clipboard, copied from
    // another program before: the word is typed on the English layout, and `round` gets the
    // round's name, the text before the word and the log's length; it gives back the line it
    // saw, or none when it has nothing more to check. Return then ends the line, and the
    // clipboard must be the person's copy again. Stops at the first round that cannot start.
    // How many rounds kept the person's copy.
    using Round = std::function<std::optional<QString>(const QString& row, const QString& before, qsizetype from)>;
    int roundsOverHello(int count, unsigned seed, const Round& round);
    void report() {
        EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failed (person seed " << person->seed() << "):\n"
                                        << failures.join(QLatin1Char('\n')).toStdString();
    }
};

// Another program's copy on the clipboard for as long as it lives (ClipboardOwner).
class ClipboardOwner {
public:
    explicit ClipboardOwner(const QString& text) {
        process_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/murmelo_clipboard_owner"), {text});
        // Only its own start is waited for: nobody else needs this process's events meanwhile.
        ready_ = process_.waitForStarted(20000) && process_.waitForReadyRead(20000) &&
                 process_.readAllStandardOutput().startsWith("ready");
    }
    ~ClipboardOwner() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool ready() const { return ready_; }

private:
    QProcess process_;
    bool ready_ = false;
};

// The clipboard's text as a pasting client reads it from its owner, whoever that is.
QString clipboardText() { return QGuiApplication::clipboard()->text(); }

int RealAppKeys::roundsOverHello(int count, unsigned seed, const Round& round) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        person->beginTake(seed + unsigned(i));
        const QString row = QStringLiteral("[%1] round %2").arg(app->name()).arg(i);
        const QString copied = QStringLiteral("the person's copy %1").arg(i);
        ClipboardOwner owner(copied);
        if (!owner.ready()) {
            failures << row + QStringLiteral(": the clipboard owner did not start");
            break;
        }
        person->lockGroup(0);
        const QString before = settle(QString(), {}, 700);
        type(QStringLiteral("hello"));
        if (const QString typed = settle(before, {QStringLiteral("hello")}); typed != QStringLiteral("hello")) {
            failures << row + QStringLiteral(": «hello» did not arrive, the line is «%1»").arg(typed);
            break;
        }
        const std::optional<QString> shown = round(row, before, program.log().size());
        if (!shown) continue;
        person->tap(test::PersonKeyboard::kReturn);
        settle(before, {*shown + QLatin1Char('\n')});
        QString now;
        if (test::waitUntil([&] { return (now = clipboardText()) == copied; }, 5)) ++kept;
        else failures << row + QStringLiteral(": the clipboard holds «%1», not the person's copy").arg(now);
    }
    return kept;
}

// The application stops (SIGSTOP, as a loaded machine holds it) right after the double
// Shift, for 0.5 to 1.5 s: the conversion may finish or give up, but the word is never lost,
// the person's Return after it ends the line instead of replacing a selection, and the
// person's clipboard, copied from another program before, is theirs afterwards although the
// application answers our copy keys only once it runs again.
TEST_F(RealAppKeys, ADoubleShiftWhileTheApplicationIsStoppedNeverCostsTheWord) {
    start();
    ASSERT_FALSE(HasFatalFailure());
    const qint64 pid = appPid();
    ASSERT_GT(pid, 0);
    int clipboardKept = 0;
    // MURMELO_APP_STOP_MS holds every round's stop at one length (to measure one case ten times).
    const int fixedStopMs = qEnvironmentVariableIntValue("MURMELO_APP_STOP_MS");
    for (int round = 0; round < 10; ++round) {
        person->beginTake(unsigned(4000 + round));
        const int stopMs = fixedStopMs > 0 ? fixedStopMs : 500 + round * 111;
        const QString row = QStringLiteral("[%1] round %2, stopped %3 ms").arg(app->name()).arg(round).arg(stopMs);
        const QString copied = QStringLiteral("the person's copy %1").arg(round);
        ClipboardOwner owner(copied);
        if (!owner.ready()) {
            failures << row + QStringLiteral(": the clipboard owner did not start");
            break;
        }
        person->lockGroup(0);
        const QString before = settle(QString(), {}, 700);  // the text once it is still
        type(QStringLiteral("hello"));
        if (const QString typed = settle(before, {QStringLiteral("hello")}); typed != QStringLiteral("hello")) {
            failures << row + QStringLiteral(": «hello» did not arrive, the line is «%1»").arg(typed);
            break;
        }
        const qsizetype attempts = program.log().count(QStringLiteral("layout: двойной Shift → ручной конвертер"));
        const qsizetype ends = program.log().count(QStringLiteral("layout: ручная конвертация"));
        person->perform({{PersonStep::Kind::key, {kRightShift, false}, 0}, {PersonStep::Kind::key, {kRightShift, false}, 0}});
        ::kill(pid_t(pid), SIGSTOP);
        QElapsedTimer stopped;
        stopped.start();
        test::waitUntil([&] { return stopped.elapsed() >= stopMs; }, 3);
        ::kill(pid_t(pid), SIGCONT);
        // Two presses 80-150 ms apart are the gesture, whatever the machine's load.
        if (!test::waitUntil([&] {
                return program.log().count(QStringLiteral("layout: двойной Shift → ручной конвертер")) > attempts;
            }, 10))
            failures << row + QStringLiteral(": the double Shift was never seen");
        // The attempt ends (pasted, or given up) before the person goes on.
        else if (!test::waitUntil([&] { return program.log().count(QStringLiteral("layout: ручная конвертация")) > ends; },
                                  10))
            failures << row + QStringLiteral(": the attempt never ended");
        const QString shown = settle(before, {QStringLiteral("руддщ")}, 1500);
        person->tap(test::PersonKeyboard::kReturn);
        const QString line = settle(before, {QStringLiteral("hello\n"), QStringLiteral("руддщ\n")});
        if (line != QStringLiteral("hello\n") && line != QStringLiteral("руддщ\n"))
            failures << row + QStringLiteral(": the line is «%1» (before Return «%2»)").arg(line, shown);
        // The Return is in the line: every key of ours before it reached the application, its
        // late copy included. The program gives the person's copy back once it hears of that.
        QString now;
        if (test::waitUntil([&] { return (now = clipboardText()) == copied; }, 5)) ++clipboardKept;
        else failures << row + QStringLiteral(": the clipboard holds «%1», not the person's copy").arg(now);
    }
    const int givenUp = int(program.log().count(QStringLiteral("наше выделение снято")));
    const int converted = int(program.log().count(QStringLiteral("layout: ручная конвертация [")));
    const int late = int(program.log().count(QStringLiteral("ответило на наше копирование уже после отказа")));
    RecordProperty("given_up", givenUp);
    RecordProperty("clipboard_kept", clipboardKept);
    std::fprintf(stderr,
                 "[%s] 10 double Shifts with the application stopped: %d converted, %d given up with the selection "
                 "taken back, %d late copies given back, the clipboard kept %d of 10; %d failures\n",
                 qPrintable(app->name()), converted, givenUp, late, clipboardKept, int(failures.size()));
    report();
}

// A double Shift on a running application beside whatever load the machine has: the log says
// a word is converted exactly when the field shows it converted (a paste the field never read is
// logged unconfirmed, and one it read late says so), and the person's clipboard is theirs after.
TEST_F(RealAppKeys, ADoubleShiftIsLoggedAsTheFieldShowsIt) {
    if (app->isTerminal()) GTEST_SKIP() << "a terminal's word is typed again from the record, not pasted";
    start(R"({"logUserText": true})");
    ASSERT_FALSE(HasFatalFailure());
    int converted = 0, kept = 0;
    const int clipboardKept = roundsOverHello(10, 5000, [&](const QString& row, const QString& before, qsizetype from) {
        doubleRightShift();
        // The attempt's verdict, then the clipboard's give-back, both as the program reports them.
        QString verdict;
        test::waitUntil([&] {
            for (const QString& line : program.log().mid(from).split(QLatin1Char('\n')))
                if (line.contains(QStringLiteral("layout: ручная конвертация"))) verdict = line;
            return !verdict.isEmpty();
        }, 15);
        if (verdict.contains(QStringLiteral(" -> ")))
            test::waitUntil([&] { return program.log().mid(from).contains(QStringLiteral("восстановлен")); }, 10);
        const bool done = verdict.contains(QStringLiteral("[hello] -> [руддщ]")) && !verdict.contains(QStringLiteral("не подтверждена"));
        const bool late = program.log().mid(from).contains(QStringLiteral("пришло к нашему Ctrl+V уже после отказа"));
        const QString shown = settle(before, {done || late ? QStringLiteral("руддщ") : QStringLiteral("hello")}, 1500);
        if (shown == QStringLiteral("руддщ")) ++converted;
        else if (shown == QStringLiteral("hello")) ++kept;
        if (verdict.isEmpty()) failures << row + QStringLiteral(": the attempt never ended");
        else if ((shown == QStringLiteral("руддщ")) != (done || late))
            failures << row + QStringLiteral(": the field shows «%1», the log says «%2»%3")
                                  .arg(shown, verdict, late ? QStringLiteral(" and a late paste") : QString());
        return std::optional<QString>(shown);
    });
    std::fprintf(stderr, "[%s] 10 double Shifts: %d converted, %d kept, the clipboard kept %d of 10; %d failures\n",
                 qPrintable(app->name()), converted, kept, clipboardKept, int(failures.size()));
    report();
}

// The application stops right after our Ctrl+V and runs again only once the program has given
// the clipboard back unread: its late paste must not put the person's copy into the field. It
// gets the converted word (the program says so), or nothing, and the clipboard is the person's.
TEST_F(RealAppKeys, APasteTheStoppedApplicationMakesLateNeverPastesThePersonsCopy) {
    if (app->isTerminal()) GTEST_SKIP() << "a terminal's word is typed again from the record, not pasted";
    // The write trace names the paste as it begins, 70 ms before its Ctrl+V.
    start(R"({"logUserText": true, "textWriteTrace": true})");
    ASSERT_FALSE(HasFatalFailure());
    const qint64 pid = appPid();
    ASSERT_GT(pid, 0);
    int late = 0, readFirst = 0, kept = 0;
    const int clipboardKept = roundsOverHello(5, 6000, [&](const QString& row, const QString& before, qsizetype from) {
        auto logged = [&](const QString& part) { return program.log().mid(from).contains(part); };
        doubleRightShift();
        if (!test::waitUntil([&] { return logged(QStringLiteral(" BEGIN origin=layout route=clipboard")); }, 15)) {
            failures << row + QStringLiteral(": no paste began");
            return std::optional<QString>();
        }
        ::kill(pid_t(pid), SIGSTOP);
        // Held until the program reports the clipboard given back, read or not.
        const bool gaveBack = test::waitUntil([&] { return logged(QStringLiteral("восстановлен")); }, 10);
        ::kill(pid_t(pid), SIGCONT);
        if (!gaveBack) {
            failures << row + QStringLiteral(": the clipboard was never given back");
            return std::optional<QString>();
        }
        const bool confirmed = logged(QStringLiteral("(чтение подтверждено)"));
        // A refused or lost paste changes nothing: the field's stillness ends that wait.
        const QString shown = settle(before, {QStringLiteral("руддщ")}, 1500);
        bool servedLate = logged(QStringLiteral("пришло к нашему Ctrl+V уже после отказа"));
        // The field may show the paste a moment before the program's line about it is written.
        if (!confirmed && !servedLate && shown == QStringLiteral("руддщ"))
            servedLate = test::waitUntil([&] { return logged(QStringLiteral("пришло к нашему Ctrl+V уже после отказа")); }, 5);
        if (confirmed) ++readFirst;
        else if (servedLate) ++late;
        else if (shown == QStringLiteral("hello")) ++kept;
        if (shown != ((confirmed || servedLate) ? QStringLiteral("руддщ") : QStringLiteral("hello")))
            failures << row + QStringLiteral(": the field shows «%1»; read before the stop: %2, served late: %3")
                                  .arg(shown)
                                  .arg(confirmed)
                                  .arg(servedLate);
        if (!confirmed && !logged(QStringLiteral("ручная конвертация не подтверждена")))
            failures << row + QStringLiteral(": an unread paste was not logged unconfirmed");
        person->tap(kRightArrow);  // a paste refused leaves the word selected
        return std::optional<QString>(shown);
    });
    std::fprintf(stderr,
                 "[%s] 5 pastes with the application stopped after Ctrl+V: %d read before the stop, %d served late, "
                 "%d kept the word, the clipboard kept %d of 5; %d failures\n",
                 qPrintable(app->name()), readFirst, late, kept, clipboardKept, int(failures.size()));
    report();
}

// The key codes the program maps for its own keys are the server's again after SIGTERM, after
// its display connection was lost and after a crash, and after a kill -9 the next start takes
// them back: the key map reads as it did before the
// first start. Each start maps its own (the key map differs while it runs).
TEST_F(RealAppKeys, TheKeyMapIsTheSameAfterEveryEnd) {
    const std::vector<KeySym> before = keymapNow(d);
    start();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(test::waitUntil([&] { return keymapNow(d) != before; }, 10)) << "the first start mapped nothing";
    EXPECT_TRUE(program.end());
    EXPECT_TRUE(keymapNow(d) == before) << "after SIGTERM";

    // The program's connection to the display broken by another client (the server stays):
    // the key codes go back on the key poster's own connection before it ends. Killing a
    // client takes one of its windows: without a compositor and a tray host the program shows
    // none, so a tray host gives its status item one for this start.
    test::TrayHost tray;
    ASSERT_TRUE(tray.start());
    ASSERT_TRUE(test::waitUntil([&] { return XGetSelectionOwner(d, XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False)) != 0; }, 10));
    ASSERT_TRUE(program.startAgain()) << program.log().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return keymapNow(d) != before; }, 10)) << "the start mapped nothing";
    unsigned long window = 0;
    test::waitUntil([&] { return (window = windowOf(d, program.pid())) != 0; }, 15);
    ASSERT_NE(window, 0u) << "no window of the program";
    XKillClient(d, window);
    XSync(d, False);
    ASSERT_TRUE(test::waitUntil([&] { return !program.running(); }, 10));
    EXPECT_TRUE(test::waitUntil([&] { return program.log().contains(QStringLiteral("X-сервер пропал")); }, 5))
        << program.log().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return keymapNow(d) == before; }, 5)) << "after its display was lost";

    // A crash: the death handler gives them back on a connection kept for it.
    ASSERT_TRUE(program.startAgain()) << program.log().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return keymapNow(d) != before; }, 10)) << "the second start mapped nothing";
    ::kill(pid_t(program.pid()), SIGSEGV);
    ASSERT_TRUE(test::waitUntil([&] { return !program.running(); }, 10));
    EXPECT_TRUE(program.log().contains(QStringLiteral("SIGSEGV")));
    EXPECT_TRUE(test::waitUntil([&] { return keymapNow(d) == before; }, 5)) << "after a crash";

    ASSERT_TRUE(program.startAgain()) << program.log().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return keymapNow(d) != before; }, 10)) << "the third start mapped nothing";
    ::kill(pid_t(program.pid()), SIGKILL);
    ASSERT_TRUE(test::waitUntil([&] { return !program.running(); }, 10));
    EXPECT_TRUE(keymapNow(d) != before) << "a killed copy cannot give its key codes back";

    ASSERT_TRUE(program.startAgain()) << program.log().toStdString();
    // Its twins on the key codes the killed copy left (taken back first), not on none: its
    // line on the root window names them.
    EXPECT_TRUE(test::waitUntil([&] { return twinsOf(program.pid()) > 10; }, 10))
        << "the start after the kill mapped " << twinsOf(program.pid()) << " key codes";
    EXPECT_TRUE(program.end());
    EXPECT_TRUE(keymapNow(d) == before) << "after the kill, a new start and its SIGTERM";
}

// Each offered key against the other key of its pair: the other one held 2.5 s starts
// nothing; the chosen one then starts exactly one dictation.
TEST_F(RealAppKeys, OnlyTheChosenKeyOfAPairDictates) {
    struct Case {
        int chosen;  // the program's code of the key
        unsigned key, other;
        const char* name;
    };
    const Case cases[] = {
        {55, kLeftCtrl, kRightCtrl, "left Ctrl chosen, right Ctrl held"},
        {54, kRightCtrl, kLeftCtrl, "right Ctrl chosen, left Ctrl held"},
        {60, kRightShift, kLeftShift, "right Shift chosen, left Shift held"},
        {61, kRightAlt, kLeftAlt, "right Alt chosen, left Alt held"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(program.end());
        start(QStringLiteral(R"({"murmelo.hotkeyCode": %1})").arg(c.chosen).toUtf8());
        ASSERT_FALSE(HasFatalFailure());
        const qsizetype starts = program.log().count(QStringLiteral("=== старт записи ==="));
        hold(c.other, 2500);
        // A lone left Alt is the application's own: a Qt editor's menu bar takes the keys.
        if (c.other == kLeftAlt) person->tap(kEscape);
        hold(c.key, 1200);
        if (!test::waitUntil([&] { return program.log().count(QStringLiteral("=== старт записи ===")) > starts; }, 20))
            failures << QStringLiteral("[%1] %2: the chosen key started nothing").arg(app->name(), QLatin1String(c.name));
        // Once the chosen key's start is there, the other's would be too.
        const qsizetype now = program.log().count(QStringLiteral("=== старт записи ==="));
        if (now != starts + 1)
            failures << QStringLiteral("[%1] %2: %3 starts").arg(app->name(), QLatin1String(c.name)).arg(now - starts);
    }
    report();
}

// Right Alt, the command key, held and let go alone: the application does not take it for a
// lone Alt (a Qt editor would put the focus on its menu bar), and the person's next letters
// land in the text.
TEST_F(RealAppKeys, RightAltHeldAloneLeavesTheFocusInTheText) {
    if (app->isTerminal()) GTEST_SKIP() << "a terminal has no menu bar";
    start();
    ASSERT_FALSE(HasFatalFailure());
    for (int round = 0; round < 5; ++round) {
        person->beginTake(unsigned(5000 + round));
        person->lockGroup(0);
        const QString before = app->text();
        type(QStringLiteral("ab"));
        settle(before, {QStringLiteral("ab")});
        hold(kRightAlt, 300 + 150 * round);
        // The command's own end (a take with nothing said) before the next letters.
        test::waitUntil([&] { return !program.log().endsWith(QStringLiteral("=== старт записи ===\n")); }, 3);
        type(QStringLiteral("cd"));
        const QString line = settle(before, {QStringLiteral("abcd")});
        if (line != QStringLiteral("abcd"))
            failures << QStringLiteral("[%1] round %2: the text is «%3», not «abcd» (the focus left it)")
                            .arg(app->name())
                            .arg(round)
                            .arg(line);
        person->tap(test::PersonKeyboard::kReturn);
        settle(before, {QStringLiteral("abcd\n")});
        if (!failures.isEmpty()) {
            // Out of the menu bar for the rounds after.
            person->tap(kEscape);
            person->tap(kEscape);
            app->focus();
        }
    }
    report();
}

}  // namespace

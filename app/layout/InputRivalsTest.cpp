#include "layout/InputRivals.h"

#include "OffMainThread.h"
#include "TestEnvironment.h"
#include "layout/LayoutMenuSections.h"
#include "input/OwnedChords.h"
#include "platform/KeyEventPoster.h"
#include "sim/SimDesktop.h"
#include "sim/SimEventTap.h"
#include "sim/SimProcesses.h"
#include "ui/AppState.h"
#include "ui/StatusMenu.h"

#include <QAction>
#include <thread>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

const QString WARNING = QStringLiteral("⚠ РЯДОМ РАБОТАЕТ ЧУЖОЙ ПЕРЕХВАТЧИК: ");
const QString NOBODY = QStringLiteral("перехватчики ввода: кроме нас никого");

struct Rivals : ::testing::Test {
    Rivals() {
        InputRivals::resetForTesting();
        // Every process of the table is of this login session unless a test says otherwise.
        processes.setDefaultLoginSession(7);
        processes.add(500, 1, 10, "/usr/bin/murmelo");
    }
    ~Rivals() override { InputRivals::resetForTesting(); }

    test::TestEnvironment env;
    sim::SimProcesses processes{500};
    ScopedService<Processes> processesScope{processes};
};

// The status menu with its rival line, as the program builds it.
struct MenuWithRivalLine {
    RivalMenuSection section;
    StatusMenuRegistration registration{StatusMenuPlace::rival, &section};
    StatusMenu menu;
    QAction* line = nullptr;
    MenuWithRivalLine() {
        menu.build();
        line = menu.action("rivalItem");
    }
};

TEST_F(Rivals, KnownSwitchersAndRemappersAreFoundByProcessName) {
    struct Case {
        const char* what;
        QString executable;
        QStringList arguments;
        std::optional<QString> name;
    } cases[] = {
        {"a switcher by its executable", "/usr/bin/gxneur", {}, "X Neural Switcher"},
        {"a remapper daemon", "/usr/bin/keyd", {"keyd"}, "keyd"},
        {"a script under its interpreter", "/usr/bin/python3.11",
         {"/usr/bin/python3", "-u", "/usr/bin/input-remapper-service"}, "Input Remapper"},
        {"an executable no longer readable", "", {"kmonad", "/home/u/.config/kmonad.kbd"}, "KMonad"},
        {"a name that only contains one", "/usr/bin/keydb-server", {}, std::nullopt},
        {"an editor with a rival's name as argument", "/usr/bin/vim", {"vim", "/etc/keyd/default.conf"}, std::nullopt},
        {"a script of another program", "/usr/bin/python3", {"python3", "/usr/bin/xkeysnail-config"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessRow row;
        row.executable = c.executable;
        row.arguments = c.arguments.isEmpty() ? QStringList{c.executable} : c.arguments;
        EXPECT_EQ(InputRivals::rivalName(row), c.name);
    }
}

TEST_F(Rivals, TheListIsSortedWithoutDuplicatesOrOurselves) {
    processes.add(500, 1, 10, "/usr/bin/keyd");  // our own process, whatever its name
    processes.add(610, 1, 10, "/usr/bin/xneur");
    processes.add(611, 1, 10, "/usr/bin/gxneur");
    processes.add(612, 1, 10, "/usr/bin/kanata");
    processes.add(613, 1, 10, "/usr/bin/bash");
    EXPECT_EQ(InputRivals::running(), QStringList({"Kanata", "X Neural Switcher"}));
    processes.setReadable(false);
    EXPECT_EQ(InputRivals::running(), QStringList());
}

// Only an interceptor of this session edits this session's keys: one on another display,
// or of another login session where its display cannot be read, is named in the log with
// where it runs and never announced here.
TEST_F(Rivals, OnlyRivalsOfThisSessionAreAnnouncedOthersAreNamedWithTheirDisplay) {
    processes.setEnvironment(500, "DISPLAY", ":0");
    struct Case {
        const char* what;
        qint32 pid;
        QString executable;
        std::optional<QString> display;
        int session;  // -1: the table's own, 0: none (a system service)
        quint32 uid;
        bool here;
    };
    const Case cases[] = {
        {"a switcher on our display", 610, "/usr/bin/xneur", ":0", -1, 1000, true},
        {"our display with a screen number", 611, "/usr/bin/xxkb", ":0.0", 8, 1000, true},
        {"a switcher on another user's display", 612, "/usr/bin/kbdd", ":1", -1, 1001, false},
        {"a switcher of another login session, display unreadable", 613, "/usr/bin/xcape", {}, 8, 1001, false},
        {"a remapper of this user in another session", 614, "/usr/bin/kanata", {}, 9, 1000, false},
        {"a device remapper run as a system service", 615, "/usr/bin/keyd", {}, 0, 0, true},
        {"a device remapper a user runs outside any session", 616, "/usr/bin/evremap", {}, 0, 1000, false},
    };
    for (const Case& c : cases) {
        processes.add(c.pid, 1, 10, c.executable).uid = c.uid;
        if (c.display) processes.setEnvironment(c.pid, "DISPLAY", *c.display);
        if (c.session == 0) processes.setLoginSession(c.pid, std::nullopt);
        if (c.session > 0) processes.setLoginSession(c.pid, quint32(c.session));
    }
    const InputRivals::Scan scan = InputRivals::scan(processes);
    for (const Case& c : cases) {
        const QString name = *InputRivals::rivalName(*processes.row(c.pid));
        EXPECT_EQ(scan.here.contains(name), c.here) << c.what;
    }
    EXPECT_EQ(scan.here, QStringList({"X Neural Switcher", "keyd", "xxkb"}));
    EXPECT_EQ(scan.elsewhere, QStringList({"Kanata (другой сеанс)", "evremap (другой сеанс)", "kbdd (дисплей :1)",
                                           "xcape (другой сеанс)"}));

    InputRivals::report();
    EXPECT_TRUE(env.logContains("перехватчики ввода в других сеансах (не наши, не объявляю): Kanata (другой сеанс), "
                                "evremap (другой сеанс), kbdd (дисплей :1), xcape (другой сеанс)"));
    EXPECT_TRUE(env.logContains(WARNING + "X Neural Switcher, keyd, xxkb. "));
    EXPECT_EQ(InputRivals::menuLine(), QStringLiteral("Рядом работает X Neural Switcher, keyd, xxkb — правки могут спорить"));
}

TEST_F(Rivals, EachChangeIsLoggedOnceAndTheFirstReportAlways) {
    InputRivals::start();
    EXPECT_EQ(env.logLines().filter(NOBODY).size(), 1);
    env.advance(InputRivals::checkInterval);
    EXPECT_EQ(env.logLines().filter(NOBODY).size(), 1);

    processes.add(700, 1, 10, "/usr/bin/xcape");
    env.advance(InputRivals::checkInterval);
    EXPECT_TRUE(env.logContains(WARNING + QStringLiteral(
                                    "xcape. Обе программы правят одни и те же клавиши: возможны дубли букв, "
                                    "недоконвертированные слова и правки, спорящие друг с другом. Прежде чем "
                                    "разбирать жалобу на текст, спроси, работает ли он")));
    EXPECT_EQ(InputRivals::menuLine(), QStringLiteral("Рядом работает xcape — правки могут спорить"));
    env.advance(2 * InputRivals::checkInterval);
    EXPECT_EQ(env.logLines().filter(WARNING).size(), 1);

    processes.remove(700);
    env.advance(InputRivals::checkInterval);
    EXPECT_EQ(env.logLines().filter(NOBODY).size(), 2);
    EXPECT_EQ(InputRivals::menuLine(), std::nullopt);
}

// Every check, the first one too, reads the process table where the runner puts it (a pool
// thread in the program); what it found is reported on the main thread, and not at all once
// the state was reset meanwhile.
TEST_F(Rivals, ChecksReadTheTableOffTheMainThread) {
    std::vector<std::function<void()>> handed;
    InputRivals::start([&handed](std::function<void()> job) { handed.push_back(std::move(job)); });
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_FALSE(test::ranOnMainThread(handed.front()));
    EXPECT_TRUE(env.logLines().filter(NOBODY).isEmpty());  // nothing said off the main thread
    env.advance(0);
    EXPECT_EQ(env.logLines().filter(NOBODY).size(), 1);  // the first report, unchanged or not

    processes.add(700, 1, 10, "/usr/bin/xcape");
    env.advance(InputRivals::checkInterval);
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_FALSE(test::ranOnMainThread(handed.back()));
    EXPECT_TRUE(env.logLines().filter(WARNING).isEmpty());
    env.advance(0);
    EXPECT_EQ(env.logLines().filter(WARNING).size(), 1);
    EXPECT_EQ(InputRivals::menuLine(), QStringLiteral("Рядом работает xcape — правки могут спорить"));

    env.advance(InputRivals::checkInterval);
    ASSERT_EQ(handed.size(), 3u);
    std::thread late([&] { handed.back()(); });
    late.join();
    InputRivals::resetForTesting();
    env.advance(0);
    // The finding of the check before the reset is dropped.
    EXPECT_EQ(env.logLines().filter(WARNING).size(), 1);
    EXPECT_EQ(InputRivals::menuLine(), std::nullopt);
}

// Opening the menu looks again off the main thread: the line shows what is known at once and
// the new finding when it comes; menus opened while a look is under way wait for that one.
TEST_F(Rivals, OpeningTheMenuLooksAgainOffTheMainThread) {
    std::vector<std::function<void()>> handed;
    InputRivals::start([&handed](std::function<void()> job) { handed.push_back(std::move(job)); });
    handed.front()();
    env.advance(0);
    MenuWithRivalLine m;
    StatusMenu& menu = m.menu;
    QAction* line = m.line;
    ASSERT_TRUE(line);

    processes.add(800, 1, 10, "/usr/bin/kanata");
    menu.refreshChecks();
    menu.refreshChecks();
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_FALSE(line->isVisible());
    EXPECT_FALSE(test::ranOnMainThread(handed.back()));
    env.advance(0);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Рядом работает Kanata — правки могут спорить"));
    menu.refreshChecks();
    EXPECT_EQ(handed.size(), 3u);
}

TEST_F(Rivals, TheStatusMenuLineShowsARivalFoundWhenTheMenuOpens) {
    MenuWithRivalLine m;
    StatusMenu& menu = m.menu;
    QAction* line = m.line;
    ASSERT_TRUE(line);
    EXPECT_EQ(AppState::shared().rivalItem, line);
    EXPECT_FALSE(line->isVisible());

    processes.add(800, 1, 10, "/usr/local/bin/kmonad");
    processes.add(801, 1, 10, "/usr/bin/udevmon");
    menu.refreshChecks();  // the menu is opening
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), QStringLiteral("Рядом работает Interception Tools, KMonad — правки могут спорить"));
    EXPECT_FALSE(line->isEnabled());

    processes.remove(800);
    processes.remove(801);
    InputRivals::report();  // the next check
    EXPECT_FALSE(line->isVisible());
}

// X11 does not say which client holds a grab: a chord of ours that another program holds
// makes that program a rival named by the chord.
TEST_F(Rivals, AProgramHoldingOurRevertChordIsARival) {
    sim::SimDesktop desktop;
    sim::SimEventTap tap(desktop);
    ScopedService<EventTap> tapScope(tap);
    tap.heldByOthers = {{6, KeyFlags::command | KeyFlags::option}};
    OwnedChords::grab();
    processes.add(800, 1, 10, "/usr/bin/kanata");
    EXPECT_EQ(InputRivals::running(), QStringList({"Kanata", QStringLiteral("программа с Ctrl+Alt+Z")}));
    InputRivals::report();
    EXPECT_EQ(InputRivals::menuLine(),
              QStringLiteral("Рядом работает Kanata, программа с Ctrl+Alt+Z — правки могут спорить"));
    tap.heldByOthers.clear();
    OwnedChords::grab();
    EXPECT_EQ(InputRivals::running(), QStringList({"Kanata"}));
    OwnedChords::resetForTesting();
}

}  // namespace

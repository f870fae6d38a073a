// The onboarding window, the quick panel and the settings window of the real program as a
// screen reader reads them over AT-SPI, page by page: every control that takes the focus or
// offers an action has a name and a role that says what it is; the settings pages are a list
// of page tabs named by their pages, their pickers named by what they set; the model's status
// card is there; buttons drawn into a card or the panel are buttons that press.
#include "AtspiReader.h"
#include "DesktopHarness.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace murmelo;
using namespace murmelo::test;

namespace {

// The session's accessibility switch, as the launcher of the accessibility bus keeps it.
std::optional<bool> accessibilitySwitch() {
    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool setAccessibilitySwitch(bool on) {
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(on));
    return QDBusConnection::sessionBus().call(set, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

class DesktopAccessibilityTree : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
        // Qt speaks on the bus only when asked to; a screen reader's session asks the same way.
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }
    // Reads the program's shown windows until they are what is awaited and have settled: two
    // readings in a row name the same elements (a page that slides in changes between them).
    bool readUntil(qint64 pid, const std::function<bool(const std::vector<Heard>&)>& ready, std::vector<Heard>* tree,
                   double seconds = 60) {
        QSet<QString> last;
        int same = 0;
        return test::waitUntil([&] {
            if (!reader.attach(pid)) return false;
            *tree = reader.walk();
            if (!ready(*tree)) return same = 0, false;
            const QSet<QString> now = names(*tree);
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 3;
        }, seconds);
    }

    AtspiReader reader;
};

TEST_F(DesktopAccessibilityTree, EveryControlOfTheOnboardingPagesHasANameAndARole) {
    const char* fresh = R"({"onboarding.firstRun.completed.v1": false, "onboarding.firstRun.shown.v1": false})";
    test::DesktopProgram program;
    ASSERT_TRUE(program.start(fresh, test::DesktopProgram::Model::onDisk, {QStringLiteral("--onboarding-preview")}))
        << program.log().toStdString();
    const qint64 pid = program.pid();
    std::vector<Heard> tree;
    // The voice page first.
    ASSERT_TRUE(readUntil(pid, [](const std::vector<Heard>& t) { return names(t).contains(QStringLiteral("1 из 5")); }, &tree))
        << dump(tree).toStdString();
    for (int page = 0; page < 5; ++page) {
        SCOPED_TRACE("core page " + std::to_string(page + 1));
        const QStringList unnamed = unnamedControls(tree);
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString() << "\n\n" << dump(tree).toStdString();
        if (page == 4) break;
        // The footer's primary button leads on; a screen reader presses it by its action.
        const Heard* primary = nullptr;
        for (const Heard& h : tree)
            for (const QString& title : {QStringLiteral("Дальше"), QStringLiteral("Разрешить")})
                if (h.role == QStringLiteral("push button") && h.name.startsWith(title)) primary = &h;
        ASSERT_NE(primary, nullptr) << dump(tree).toStdString();
        ASSERT_TRUE(reader.act(primary->role, primary->name, QStringLiteral("Press"))) << primary->name.toStdString();
        const QString indicator = QString::number(page + 2) + QStringLiteral(" из 5");
        ASSERT_TRUE(readUntil(pid, [&](const std::vector<Heard>& t) { return names(t).contains(indicator); }, &tree))
            << dump(tree).toStdString();
    }
    // The ready page: the model's status card is there, and each option's switch is named.
    EXPECT_TRUE(names(tree).contains(QStringLiteral("Голосовой ввод готов"))) << dump(tree).toStdString();
    EXPECT_NE(find(tree, {}, QStringLiteral("Исправление ошибок")), nullptr) << dump(tree).toStdString();
    // The polish side page, through its link: the ready page's indicator goes.
    ASSERT_TRUE(reader.act({}, QStringLiteral("Как работает"), QStringLiteral("Press"), 1))
        << dump(tree).toStdString();
    ASSERT_TRUE(readUntil(pid, [&](const std::vector<Heard>& t) { return !names(t).contains(QStringLiteral("5 из 5")); },
                          &tree))
        << dump(tree).toStdString();
    const QStringList unnamed = unnamedControls(tree);
    EXPECT_TRUE(unnamed.isEmpty()) << "polish page\n" << unnamed.join(u'\n').toStdString() << "\n\n" << dump(tree).toStdString();
    if (HasFailure()) program.keepHome();
}

// The introduction's buttons that are drawn into their cards: the key's "Изменить" and, after
// a failed download, the status card's "Повторить" are buttons in the Tab order, and pressing
// them does what a click does.
TEST_F(DesktopAccessibilityTree, TheIntroductionsDrawnButtonsAreFocusableButtonsThatPress) {
    const char* fresh = R"({"onboarding.firstRun.completed.v1": false, "onboarding.firstRun.shown.v1": false})";
    test::DesktopProgram program;
    // No model and no network: the download fails.
    ASSERT_TRUE(program.start(fresh, test::DesktopProgram::Model::none)) << program.log().toStdString();
    const qint64 pid = program.pid();
    std::vector<Heard> tree;
    const auto button = [](const std::vector<Heard>& t, const QString& name) {
        const Heard* h = find(t, QStringLiteral("push button"), name);
        return h && h->focusable && h->actions.contains(QStringLiteral("Press")) ? h : nullptr;
    };
    ASSERT_TRUE(readUntil(pid, [&](const std::vector<Heard>& t) {
        return names(t).contains(QStringLiteral("1 из 5")) && button(t, QStringLiteral("Изменить")) &&
               button(t, QStringLiteral("Повторить"));
    }, &tree)) << dump(tree).toStdString() << "\n" << program.log().toStdString();
    const QStringList unnamed = unnamedControls(tree);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString() << "\n\n" << dump(tree).toStdString();

    ASSERT_TRUE(reader.act(QStringLiteral("push button"), QStringLiteral("Повторить"), QStringLiteral("Press")));
    EXPECT_TRUE(test::waitUntil([&] { return program.log().contains(QStringLiteral("модель: повторная попытка скачать")); }, 30))
        << program.log().toStdString();
    // The key's menu opens: a new window on the screen (the bus lists no pop-up menus among an
    // application's windows), gone with Escape.
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const auto viewable = [d] {
        int count = 0;
        Window root, parent, *kids = nullptr;
        unsigned int n = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n) && kids)
            for (unsigned int i = 0; i < n; ++i) {
                XWindowAttributes a;
                if (XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable) ++count;
            }
        if (kids) XFree(kids);
        return count;
    };
    const int before = viewable();
    ASSERT_TRUE(reader.act(QStringLiteral("push button"), QStringLiteral("Изменить"), QStringLiteral("Press")));
    EXPECT_TRUE(test::waitUntil([&] { return viewable() == before + 1; }, 10)) << "no menu of keys";
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), True, CurrentTime);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), False, CurrentTime);
    XFlush(d);
    EXPECT_TRUE(test::waitUntil([&] { return viewable() == before; }, 10)) << "the menu went with Escape";
    XCloseDisplay(d);
    if (HasFailure()) program.keepHome();
}

// A real first run (no model, the download failing) in each language: the first two pages
// hold no control without a name, shown or hidden, whatever the download's state draws on them.
TEST_F(DesktopAccessibilityTree, TheFirstTwoPagesOfARealFirstRunHaveNoUnnamedControlInEitherLanguage) {
    struct Language {
        const char* defaults;
        QString next, first, second;
    };
    const Language languages[] = {
        {R"({"onboarding.firstRun.completed.v1": false, "onboarding.firstRun.shown.v1": false})", QStringLiteral("Дальше"),
         QStringLiteral("1 из 5"), QStringLiteral("2 из 5")},
        {R"({"onboarding.firstRun.completed.v1": false, "onboarding.firstRun.shown.v1": false, "AppleLanguages": ["en"]})",
         QStringLiteral("Next"), QStringLiteral("1 of 5"), QStringLiteral("2 of 5")},
    };
    for (const Language& language : languages) {
        SCOPED_TRACE(language.next.toStdString());
        test::DesktopProgram program;
        ASSERT_TRUE(program.start(language.defaults, test::DesktopProgram::Model::none)) << program.log().toStdString();
        const qint64 pid = program.pid();
        std::vector<Heard> tree;
        for (const QString& indicator : {language.first, language.second}) {
            SCOPED_TRACE(indicator.toStdString());
            if (indicator == language.second) {
                const Heard* next = nullptr;
                for (const Heard& h : tree)
                    if (h.role == QStringLiteral("push button") && h.name.startsWith(language.next)) next = &h;
                ASSERT_NE(next, nullptr) << dump(tree).toStdString();
                ASSERT_TRUE(reader.act(next->role, next->name, QStringLiteral("Press"))) << next->name.toStdString();
            }
            ASSERT_TRUE(readUntil(pid, [&](const std::vector<Heard>& t) { return names(t).contains(indicator); }, &tree))
                << dump(tree).toStdString() << "\n" << program.log().toStdString();
            // Hidden controls too: a screen reader's review of the window lists them.
            const std::vector<Heard> all = reader.walk(true);
            const QStringList unnamed = unnamedControls(all);
            EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString() << "\n\n" << dump(all).toStdString();
        }
        if (HasFailure()) program.keepHome();
    }
}

// The permissions window a later start shows while the desktop's accessibility is off: a screen
// reader (which Qt serves anyway here, as it does for a reader started later) hears every control
// by its name. The session's switch is turned off for the test and back on after it.
TEST_F(DesktopAccessibilityTree, ThePermissionsWindowOfALaterStartHasNoUnnamedControl) {
    ASSERT_EQ(accessibilitySwitch(), std::optional<bool>(true));
    struct Restore {
        ~Restore() { setAccessibilitySwitch(true); }
    } restore;
    ASSERT_TRUE(setAccessibilitySwitch(false));
    test::DesktopProgram program;
    ASSERT_TRUE(program.start(R"({"onboarding.firstRun.completed.v1": true, "onboarding.firstRun.shown.v1": true})",
                              test::DesktopProgram::Model::onDisk))
        << program.log().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return program.log().contains(QStringLiteral("онбординг: решение=permissionsOnly")); }, 60))
        << program.log().toStdString();
    std::vector<Heard> tree;
    ASSERT_TRUE(readUntil(program.pid(), [](const std::vector<Heard>& t) {
        return std::any_of(t.begin(), t.end(), [](const Heard& h) {
            return h.role == QStringLiteral("push button") && h.name.startsWith(QStringLiteral("Разрешить"));
        });
    }, &tree)) << dump(tree).toStdString() << "\n" << program.log().toStdString();
    const std::vector<Heard> all = reader.walk(true);
    const QStringList unnamed = unnamedControls(all);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString() << "\n\n" << dump(all).toStdString();
    if (HasFailure()) program.keepHome();
}

// The quick panel, opened by the pointer resting on the top zone: a named window whose places
// are buttons named by their titles and texts; pressing a clipboard row pastes it into the
// application, as a click does.
TEST_F(DesktopAccessibilityTree, TheQuickPanelsRowsAndButtonsArePressableButtons) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
    // The drop and its hover zone want a compositor, and hang under a desktop's top panel: its
    // strip of 28, as a window manager announces it.
    const Window root = DefaultRootWindow(d);
    Atom supported = XInternAtom(d, "_NET_WORKAREA", False);
    XChangeProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&supported), 1);
    long area[4] = {0, 28, width, height - 28};
    XChangeProperty(d, root, supported, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(area), 4);
    XSync(d, False);
    QProcess compositor;
    compositor.start(QStringLiteral("xcompmgr"), {});
    ASSERT_TRUE(compositor.waitForStarted(10000));
    ASSERT_TRUE(test::waitUntil([&] { return XGetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False)) != 0; }, 10));
    const auto pointer = [d](int x, int y) {
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XFlush(d);
    };
    test::DesktopTarget target;
    const QString copied = QStringLiteral("строка из буфера");
    {
        test::DesktopProgram program;
        // The write trace says when the panel's windows are gone.
        ASSERT_TRUE(program.start(R"({"presenceStyle":"drop","quickPanel.shortcutHintDismissed":true,"textWriteTrace":true})"))
            << program.log().toStdString();
        ASSERT_TRUE(target.command(QStringLiteral("copy ") + copied));
        ASSERT_TRUE(target.command(QStringLiteral("clear")));
        ASSERT_TRUE(target.command(QStringLiteral("focus line")));
        const qint64 pid = program.pid();
        std::vector<Heard> tree;
        const auto panelButtons = [](const std::vector<Heard>& t) {
            std::vector<Heard> out;
            for (const Heard& h : t)
                if (h.path.startsWith(QStringLiteral("application > frame > ")) && h.role == QStringLiteral("push button"))
                    out.push_back(h);
            return out;
        };
        const auto opened = [&] { return program.log().count(QStringLiteral("панель: открыта ")); };
        ASSERT_TRUE(test::waitUntil([&] { return program.log().contains(QStringLiteral("панель: зон наведения 1")); }, 30))
            << program.log().toStdString();
        // The program's clipboard poll may not have seen the copy by the first opening: again.
        bool row = false;
        for (int attempt = 0; attempt < 5 && !row; ++attempt) {
            // Away first, until the panel has closed, so that the next rest opens it afresh.
            pointer(width / 2, height - 5);
            ASSERT_TRUE(test::waitUntil([&] {
                const QString log = program.log();
                const qsizetype open = log.lastIndexOf(QStringLiteral("панель: открыта "));
                return open < 0 || log.lastIndexOf(QStringLiteral("панель/закрытие: окна убраны")) > open;
            }, 20)) << program.log().toStdString();
            const int before = opened();
            pointer(width / 2, 10);
            ASSERT_TRUE(test::waitUntil([&] { return opened() > before; }, 10)) << program.log().toStdString();
            const QStringList lines = program.log().split(u'\n').filter(QStringLiteral("панель: открыта "));
            if (!lines.last().contains(QRegularExpression(QStringLiteral("буфер [1-9]")))) continue;
            row = readUntil(pid, [&](const std::vector<Heard>& t) {
                const auto buttons = panelButtons(t);
                return std::any_of(buttons.begin(), buttons.end(), [&](const Heard& h) { return h.name == copied; });
            }, &tree, 20);
        }
        ASSERT_TRUE(row) << dump(tree).toStdString() << "\n" << program.log().toStdString();
        const Heard* window = find(tree, QStringLiteral("frame"), QStringLiteral("Ondrix"));
        ASSERT_NE(window, nullptr) << dump(tree).toStdString();
        EXPECT_GE(window->children, 4);
        const auto buttons = panelButtons(tree);
        for (const char* title : {"Настройки…", "Выйти из Ondrix"})
            EXPECT_TRUE(std::any_of(buttons.begin(), buttons.end(), [&](const Heard& h) {
                return h.name == QString::fromUtf8(title) && h.actions.contains(QStringLiteral("Press"));
            })) << title << "\n" << dump(tree).toStdString();
        const QStringList unnamed = unnamedControls(tree);
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString() << "\n\n" << dump(tree).toStdString();
        // No recognition server answers here: the panel's notice line says so, as an alert that
        // a screen reader speaks when it shows, and as the panel's first text.
        const Heard* notice = nullptr;
        for (const Heard& h : tree)
            if (!notice && h.role == QStringLiteral("alert") && h.path.startsWith(QStringLiteral("application > frame > ")))
                notice = &h;
        ASSERT_NE(notice, nullptr) << dump(tree).toStdString();
        EXPECT_TRUE(notice->name.contains(QStringLiteral("Распознавание")) || notice->name.contains(QStringLiteral("модел")))
            << notice->name.toStdString();

        // Opened by the pointer's rest, the panel left the keyboard with the application. A
        // click on the card between its two footer buttons brings the keyboard to it; Tab walks
        // its buttons in the order they are drawn, Shift+Tab back, as a screen reader hears.
        EXPECT_TRUE(target.state().value("active").toBool()) << "a hover never takes the keyboard";
        // Only what the unfold has uncovered takes clicks, and the footer is uncovered last: a click
        // before the card's last frame goes through to the window below, and on a loaded machine
        // the tree can be read before that frame. The footer's place is read again once it stands.
        ASSERT_TRUE(test::waitUntil([&] {
            const QString log = program.log();
            return log.lastIndexOf(QStringLiteral("панель/раскрытие: окончено")) > log.lastIndexOf(QStringLiteral("панель: открыта "));
        }, 20)) << program.log().toStdString();
        ASSERT_TRUE(readUntil(pid, [&](const std::vector<Heard>& t) {
            return find(t, QStringLiteral("push button"), QStringLiteral("Выйти из Ondrix")) != nullptr;
        }, &tree, 20)) << dump(tree).toStdString();
        const Heard* settings = find(tree, QStringLiteral("push button"), QStringLiteral("Настройки…"));
        const Heard* quit = find(tree, QStringLiteral("push button"), QStringLiteral("Выйти из Ondrix"));
        ASSERT_TRUE(settings && quit && settings->extents.isValid() && quit->extents.isValid()) << dump(tree).toStdString();
        const QPoint between((settings->extents.right() + quit->extents.left()) / 2, settings->extents.center().y());
        pointer(between.x(), between.y());
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, 90);
        XFlush(d);
        ASSERT_TRUE(test::waitUntil([&] { return program.log().contains(QStringLiteral("панель: клавиатура у панели")); }, 10))
            << "clicked at " << between.x() << "," << between.y() << "\n" << dump(tree).toStdString() << "\n"
            << program.log().toStdString();
        const auto key = [d](KeySym sym, bool shift) {
            const KeyCode shiftKey = XKeysymToKeycode(d, XK_Shift_L), code = XKeysymToKeycode(d, sym);
            if (shift) XTestFakeKeyEvent(d, shiftKey, True, CurrentTime);
            XTestFakeKeyEvent(d, code, True, shift ? 45 : CurrentTime);
            XTestFakeKeyEvent(d, code, False, 70);
            if (shift) XTestFakeKeyEvent(d, shiftKey, False, 35);
            XFlush(d);
        };
        const auto focusedButton = [&](const std::vector<Heard>& t) -> QString {
            for (const Heard& h : panelButtons(t))
                if (h.focused) return h.name;
            return {};
        };
        struct Step {
            bool shift;
            size_t expected;  // the index among the panel's buttons
        };
        const size_t count = buttons.size();
        for (const Step step : {Step{false, 0}, Step{false, 1}, Step{false, 2}, Step{true, 1}, Step{true, 0},
                                Step{true, count - 1}}) {
            const int walked = program.log().count(QStringLiteral("панель: клавиатура на "));
            key(XK_Tab, step.shift);
            ASSERT_TRUE(test::waitUntil([&] { return program.log().count(QStringLiteral("панель: клавиатура на ")) > walked; }, 10))
                << (step.shift ? "Shift+Tab " : "Tab ") << step.expected << "\n" << program.log().toStdString();
            const QString wanted = buttons[step.expected].name;
            EXPECT_TRUE(readUntil(pid, [&](const std::vector<Heard>& t) { return focusedButton(t) == wanted; }, &tree, 20))
                << "on " << wanted.toStdString() << ", heard " << focusedButton(tree).toStdString() << "\n"
                << dump(tree).toStdString();
        }

        // Pressed with the keyboard at the panel, the row still goes into the application, which
        // gets the keyboard back.
        ASSERT_TRUE(reader.act(QStringLiteral("push button"), copied, QStringLiteral("Press")));
        EXPECT_TRUE(test::waitUntil([&] { return target.line() == copied; }, 10))
            << "the row pasted: '" << target.line().toStdString() << "'\n" << program.log().toStdString();
        EXPECT_TRUE(program.log().contains(QStringLiteral("панель: клавиатура возвращена в"))) << program.log().toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return target.state().value("active").toBool(); }, 10))
            << "the application has the keyboard again";
        pointer(width / 2, height - 5);
        if (HasFailure()) program.keepHome();
    }
    compositor.terminate();
    compositor.waitForFinished(10000);
    XDeleteProperty(d, root, XInternAtom(d, "_NET_WORKAREA", False));
    XDeleteProperty(d, root, XInternAtom(d, "_NET_SUPPORTED", False));
    XCloseDisplay(d);
}

TEST_F(DesktopAccessibilityTree, EveryControlOfTheSettingsPagesHasANameAndTheRailIsAListOfPages) {
    test::DesktopProgram program;
    ASSERT_TRUE(program.start()) << program.log().toStdString();
    // A second start shows the settings of the running program and ends.
    QProcess second;
    second.setProcessEnvironment(test::programEnvironment(program.home()));
    second.start(QCoreApplication::applicationDirPath() + QStringLiteral("/murmelo"), {});
    ASSERT_TRUE(second.waitForFinished(60000));
    const qint64 pid = program.pid();
    std::vector<Heard> tree;
    ASSERT_TRUE(readUntil(pid, [](const std::vector<Heard>& t) { return find(t, QStringLiteral("page tab list")) != nullptr; },
                          &tree))
        << dump(tree).toStdString();
    QStringList pages;
    for (const Heard& h : tree)
        if (h.role == QStringLiteral("page tab")) pages << h.name;
    EXPECT_EQ(pages, (QStringList{QStringLiteral("Основное"), QStringLiteral("Диктовка"), QStringLiteral("История"),
                                  QStringLiteral("Встречи"), QStringLiteral("Оформление"), QStringLiteral("Приложение")}))
        << dump(tree).toStdString();
    for (const QString& page : pages) {
        SCOPED_TRACE(page.toStdString());
        ASSERT_TRUE(reader.act(QStringLiteral("page tab"), page, QStringLiteral("Press"))) << dump(tree).toStdString();
        ASSERT_TRUE(readUntil(pid, [&](const std::vector<Heard>& t) {
            const Heard* tab = find(t, QStringLiteral("page tab"), page);
            return tab && tab->selected;
        }, &tree)) << "the pressed tab is not selected\n" << dump(tree).toStdString();
        // The dictation page's cards that open: their text fields and pickers are heard too.
        if (page == QStringLiteral("Диктовка")) {
            for (const QString& card : {QStringLiteral("Слова"), QStringLiteral("Стиль ответа")}) {
                ASSERT_TRUE(reader.act(QStringLiteral("push button"), card, QStringLiteral("Press"))) << dump(tree).toStdString();
                ASSERT_TRUE(readUntil(pid, [&](const std::vector<Heard>& t) {
                    return names(t).contains(card == QStringLiteral("Слова") ? QStringLiteral("Мои слова")
                                                                              : QStringLiteral("Своё правило"));
                }, &tree)) << card.toStdString() << " did not open\n" << dump(tree).toStdString();
            }
            // Each field by its caption, each picker by what it sets, whatever it shows now.
            for (const char* field : {"Свои термины", "Замены слов", "Мои слова", "Подпись в письмах", "Своё правило", "Подпись"}) {
                const Heard* h = find(tree, QStringLiteral("text"), QString::fromUtf8(field));
                EXPECT_TRUE(h && h->focusable) << field << "\n" << dump(tree).toStdString();
            }
            for (const char* picker : {"Язык", "Модель распознавания", "Обработка диктовки", "Словарь", "Профиль ответа",
                                       "Жанр", "Тон", "Длина"})
                EXPECT_NE(find(tree, QStringLiteral("combo box"), QString::fromUtf8(picker)), nullptr)
                    << picker << "\n" << dump(tree).toStdString();
        }
        if (page == QStringLiteral("Основное"))
            EXPECT_NE(find(tree, QStringLiteral("combo box"), QStringLiteral("Тема окон")), nullptr) << dump(tree).toStdString();
        const QStringList unnamed = unnamedControls(tree);
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u'\n').toStdString() << "\n\n" << dump(tree).toStdString();
    }
    // The statistics page, through the rail's entry: no page tab is selected then.
    ASSERT_TRUE(reader.act(QStringLiteral("push button"), QStringLiteral("Открыть статистику"), QStringLiteral("Press")));
    ASSERT_TRUE(readUntil(pid, [](const std::vector<Heard>& t) {
        return std::none_of(t.begin(), t.end(), [](const Heard& h) { return h.role == QStringLiteral("page tab") && h.selected; });
    }, &tree)) << dump(tree).toStdString();
    const QStringList unnamed = unnamedControls(tree);
    EXPECT_TRUE(unnamed.isEmpty()) << "statistics\n" << unnamed.join(u'\n').toStdString() << "\n\n" << dump(tree).toStdString();
    if (HasFailure()) program.keepHome();
}

}  // namespace

// Replace of a quick action in a real editor (scripts/desktop-session --app mousepad or
// featherpad): the program runs as the user starts it with the cloud stand-in answering on
// 127.0.0.1 and the key in the desktop's keyring. The person selects with the keyboard, opens
// the bead with the pointer, presses Improve and, on the card, Replace, the way a screen
// reader presses them (AT-SPI); in between the selection goes, moves elsewhere, or was longer
// than the service reads. Whatever happens, nothing outside the text that was read changes.
// The bar and the card a screen reader walks on the way have no control without a name.
#include "AtspiReader.h"
#include "DesktopHarness.h"
#include "RealApp.h"
#include "StandIns.h"
#include "TestFiles.h"
#include "linux/AtspiAccessibility.h"
#include "linux/SecretKeyStore.h"
#include "platform/Service.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace murmelo;
using test::Heard;

namespace {

constexpr qsizetype kLimit = 20000;  // what the service is given of a longer selection

const QString LINE1 = QStringLiteral("превет мир, это первая строка");
const QString LINE1_IMPROVED = QStringLiteral("привет мир, это первая строка");
const QString LINE2 = QStringLiteral("вторая строка остаётся как есть");
const QString LINE3 = QStringLiteral("третья строка тоже");

// A long document of distinct lines, 24 999 characters.
QString longDocument() {
    QString out;
    for (int i = 0; out.size() < 24999; ++i)
        out += QStringLiteral("строка номер %1 длинного документа, в ней ничего особого.\n").arg(i, 5, 10, QLatin1Char('0'));
    return out.left(24999);
}

QString answer(const QString& text) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"action_title", "Исправлено"},
                                                        {"text", text},
                                                        {"output_language", "ru"},
                                                        {"needs_confirmation", false},
                                                        {"warning", ""}})
                                 .toJson(QJsonDocument::Compact));
}

struct RealAppReplace : ::testing::Test {
    std::unique_ptr<test::RealApp> app;
    std::optional<test::ResponsesStandIn> cloud;
    test::DesktopProgram program;
    QTemporaryDir work;
    Display* d = nullptr;
    linuxdesktop::SecretKeyStore keys;
    linuxdesktop::AtspiAccessibility ax;
    std::unique_ptr<ScopedService<Accessibility>> axScope;
    AXElementPtr editor;
    test::AtspiReader reader;

    void SetUp() override {
        auto* bus = QDBusConnection::sessionBus().interface();
        if (!test::RealApp::available() || !bus || !bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            GTEST_SKIP() << "needs a test desktop with an application and a keyring";
        app = std::make_unique<test::RealApp>();
        if (app->isTerminal()) GTEST_SKIP() << "an editor's selection is what is replaced";
        ASSERT_TRUE(ax.isConnected());
        axScope = std::make_unique<ScopedService<Accessibility>>(ax);
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
    }
    void TearDown() override {
        if (HasFailure()) program.keepHome();
        program.end();
        if (d) XCloseDisplay(d);
        keys.remove("com.local.murmelo.openai", "api-key");
        axScope.reset();
        qunsetenv("MURMELO_AI_HOST");
    }

    QString editorText() { return editor ? ax.attribute(*editor, QStringLiteral("AXValue")).toString() : QString(); }

    // The document in the editor, written through its own accessibility: the set-up.
    void put(const QString& text, qsizetype caret) {
        ASSERT_TRUE(app->focus()) << app->why().toStdString();
        const auto appElement = ax.applicationElement(qEnvironmentVariableIntValue("MURMELO_APP_PID"));
        ASSERT_TRUE(appElement);
        ASSERT_TRUE(test::waitUntil([&] { return (editor = ax.focusedElementOf(*appElement)) != nullptr; }, 10));
        ASSERT_EQ(ax.setAttribute(*editor, QStringLiteral("AXValue"), text), AXError::success);
        ASSERT_TRUE(test::waitUntil([&] { return editorText() == text; }, 10)) << editorText().size();
        ASSERT_EQ(ax.setAttribute(*editor, QStringLiteral("AXSelectedTextRange"), QVariant::fromValue(AXRange{caret, 0})),
                  AXError::success);
        // The pointer rests low in the editor, away from where a bead will show: a bead shown
        // under a resting pointer opens into its bar at once.
        const QRectF area = ax.attribute(*editor, QStringLiteral("AXFrame")).toRectF();
        XTestFakeMotionEvent(d, -1, int(area.left() + 60), int(area.bottom() - 30), 0);
        XSync(d, False);
    }

    // The service answers `times` requests with this result.
    void start(const QString& result, int times = 1, const QByteArray& defaults = "{}", bool key = true) {
        if (!key) keys.remove("com.local.murmelo.openai", "api-key");
        else ASSERT_EQ(keys.write("com.local.murmelo.openai", "api-key", "Ondrix - ключ OpenAI", "sk-desktop-test-0123456789abcdef"),
                  KeyStore::OK);
        QJsonArray answers;
        for (int i = 0; i < times; ++i) answers.append(QJsonObject{{"text", answer(result)}});
        test::writeFile(work.filePath("responses.json"), QJsonDocument(QJsonObject{{"responses", answers}}).toJson());
        cloud.emplace(test::startResponsesStandIn(work.filePath("record.jsonl"), work.filePath("responses.json")));
        ASSERT_TRUE(cloud->running());
        qputenv("MURMELO_AI_HOST", cloud->base().toUtf8());
        ASSERT_TRUE(program.start(defaults)) << program.log().toStdString();
    }

    // Where the log stood before the person's selection: what improve() waits for comes after.
    qsizetype mark_ = 0;
    void markLog() { mark_ = program.log().size(); }
    QString since() { return program.log().mid(mark_); }

    // A key held as a person holds it, with a modifier around it.
    void chord(KeySym modifier, KeySym key) {
        const KeyCode m = XKeysymToKeycode(d, modifier), k = XKeysymToKeycode(d, key);
        XTestFakeKeyEvent(d, m, True, 0);
        XTestFakeKeyEvent(d, k, True, 60);
        XTestFakeKeyEvent(d, k, False, 90);
        XTestFakeKeyEvent(d, m, False, 50);
        XSync(d, False);
    }
    void clickAt(QPointF at) {
        XTestFakeMotionEvent(d, -1, int(at.x()), int(at.y()), 0);
        XTestFakeButtonEvent(d, 1, True, 40);
        XTestFakeButtonEvent(d, 1, False, 80);
        XSync(d, False);
    }

    // A shown window of the program smaller than 120 pixels across, on the screen: among the
    // root's children and, under a window manager, inside their frames.
    std::optional<QRect> smallWindowOfTheProgram() {
        const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
        std::optional<QRect> out;
        const std::function<void(Window, int)> look = [&](Window w, int depth) {
            Window root, parent, *kids = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return;
            for (unsigned int i = 0; i < n && !out; ++i) {
                XWindowAttributes a;
                if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable) continue;
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                const bool ours = XGetWindowProperty(d, kids[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                                                     &after, &data) == Success &&
                                  data && format == 32 && count == 1 &&
                                  qint64(*reinterpret_cast<unsigned long*>(data)) == program.pid();
                if (data) XFree(data);
                if (ours && a.width < 120 && a.height < 120) {
                    int x = 0, y = 0;
                    Window child;
                    XTranslateCoordinates(d, kids[i], DefaultRootWindow(d), 0, 0, &x, &y, &child);
                    out = QRect(x, y, a.width, a.height);
                } else if (!ours && depth < 2) {
                    look(kids[i], depth + 1);
                }
            }
            if (kids) XFree(kids);
        };
        look(DefaultRootWindow(d), 0);
        return out;
    }

    // The selection's bead opened by the pointer, until the bar shows the action `improve`
    // names; the bar's controls each have a name a screen reader says.
    void openBar(qsizetype selected, const QString& improve) {
        const QString seen = QStringLiteral("Quick Actions: выделение ") + QString::number(selected) + QStringLiteral(" симв.");
        ASSERT_TRUE(test::waitUntil([&] { return since().contains(seen); }, 30)) << program.log().toStdString();
        // The bead is the program's one small window on the screen now: the pointer rests on it.
        QPoint bead;
        ASSERT_TRUE(test::waitUntil([&] {
            const std::optional<QRect> found = smallWindowOfTheProgram();
            if (found) bead = found->center();
            return found.has_value();
        }, 20)) << since().toStdString();
        XTestFakeMotionEvent(d, -1, bead.x(), bead.y(), 0);
        XSync(d, False);
        std::vector<Heard> tree;
        ASSERT_TRUE(test::waitUntil([&] {
            if (!reader.attach(program.pid())) return false;
            tree = reader.walk();
            return test::find(tree, QStringLiteral("push button"), improve) != nullptr;
        }, 20)) << test::dump(tree).toStdString();
        EXPECT_EQ(test::unnamedControls(tree).join(u'\n').toStdString(), "") << test::dump(tree).toStdString();
    }

    // Improve pressed on the open bar; returns once the card with the result and its Replace
    // shows, its controls each named.
    void improve(qsizetype selected) {
        openBar(selected, QStringLiteral("Улучшить"));
        if (HasFatalFailure()) return;
        ASSERT_TRUE(reader.act(QStringLiteral("push button"), QStringLiteral("Улучшить"), QStringLiteral("Press")));
        ASSERT_TRUE(test::waitUntil([&] { return since().contains(QStringLiteral("кнопка «Заменить»")); }, 30))
            << program.log().toStdString();
        std::vector<Heard> tree;
        ASSERT_TRUE(test::waitUntil([&] {
            tree = reader.walk();
            return std::any_of(tree.begin(), tree.end(), [](const Heard& h) { return h.name.startsWith(QStringLiteral("Заменить")); });
        }, 20)) << test::dump(tree).toStdString();
        EXPECT_EQ(test::unnamedControls(tree).join(u'\n').toStdString(), "") << test::dump(tree).toStdString();
    }

    qsizetype decisions() {
        const QString log = program.log();
        return log.count(QStringLiteral("Quick Actions: пользователь подтвердил замену")) +
               log.count(QStringLiteral("Quick Actions: выделение изменилось — замену отменил"));
    }

    void replace() {
        const qsizetype before = decisions();
        const qsizetype confirmedBefore = program.log().count(QStringLiteral("Quick Actions: пользователь подтвердил замену"));
        const qsizetype restoredBefore = program.log().count(QStringLiteral("буфер восстановлен"));
        // The button is named with its key: "Заменить  Ctrl+↩".
        ASSERT_TRUE(test::waitUntil([&] {
            if (!reader.attach(program.pid())) return false;
            for (const Heard& h : reader.walk())
                if (h.role == QStringLiteral("push button") && h.name.startsWith(QStringLiteral("Заменить")))
                    return reader.act(h.role, h.name, QStringLiteral("Press"));
            return false;
        }, 20)) << test::dump(reader.walk()).toStdString() << "\n" << program.log().right(4000).toStdString();
        ASSERT_TRUE(test::waitUntil([&] { return decisions() > before; }, 30)) << program.log().toStdString();
        // A paste is over once the person's clipboard is back: only then is the editor's text read.
        if (program.log().count(QStringLiteral("Quick Actions: пользователь подтвердил замену")) > confirmedBefore)
            ASSERT_TRUE(test::waitUntil([&] { return program.log().count(QStringLiteral("буфер восстановлен")) > restoredBefore; }, 30))
                << program.log().right(3000).toStdString();
    }

    // The editor's text once it has stood still for a second.
    QString settled() {
        QString last = editorText();
        int same = 0;
        test::waitUntil([&] {
            const QString now = editorText();
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 10;
        }, 20);
        return last;
    }
};

// Line 1 selected with Shift+End, then: the selection gone (a click puts the caret in line 3),
// or another line selected. Replace writes over line 1 alone, where it still stands.
TEST_F(RealAppReplace, ASelectionGoneOrMovedIsReplacedOnlyWhereTheReadTextStands) {
    enum class After { caretElsewhere, otherLineSelected };
    const QString document = LINE1 + u'\n' + LINE2 + u'\n' + LINE3;
    start(LINE1_IMPROVED, 2);
    for (const After after : {After::caretElsewhere, After::otherLineSelected}) {
        SCOPED_TRACE(after == After::caretElsewhere ? "the caret elsewhere" : "another line selected");
        const qsizetype confirmed = program.log().count(QStringLiteral("пользователь подтвердил замену"));
        put(document, 0);
        markLog();
        chord(XK_Shift_L, XK_End);
        improve(LINE1.size());
        if (HasFatalFailure()) return;
        const qsizetype line3 = LINE1.size() + 1 + LINE2.size() + 1;
        // Below the last line: the caret goes to the document's end, in line 3.
        const QRectF area = ax.attribute(*editor, QStringLiteral("AXFrame")).toRectF();
        ASSERT_TRUE(area.height() > 120) << area.height();
        const QPointF below(area.left() + 60, area.bottom() - 30);
        // The person clicks below the text. A selection the program sees (Shift+End) would raise a
        // new bead and close the card; another line selected where the program does not look
        // (the editor's own menu, another program) is set through the editor's accessibility.
        clickAt(below);
        if (after == After::otherLineSelected)
            ASSERT_EQ(ax.setAttribute(*editor, QStringLiteral("AXSelectedTextRange"),
                                      QVariant::fromValue(AXRange{LINE1.size() + 1, LINE2.size()})),
                      AXError::success);
        // The click and the selection reached the editor before Replace is pressed.
        AXRange now{-1, -1};
        EXPECT_TRUE(test::waitUntil([&] {
            const QVariant value = ax.attribute(*editor, QStringLiteral("AXSelectedTextRange"));
            if (!value.canConvert<AXRange>()) return false;
            now = value.value<AXRange>();
            return after == After::caretElsewhere ? now.location > line3 && now.length == 0
                                                  : now.location == LINE1.size() + 1 && now.length == LINE2.size();
        }, 10)) << "selection " << now.location << "+" << now.length << ", clicked at " << below.x() << "," << below.y();
        replace();
        if (HasFatalFailure()) return;
        EXPECT_EQ(settled().toStdString(), (LINE1_IMPROVED + u'\n' + LINE2 + u'\n' + LINE3).toStdString())
            << program.log().right(4000).toStdString();
        EXPECT_EQ(program.log().count(QStringLiteral("пользователь подтвердил замену")), confirmed + 1);
    }
}

// The whole of a 24 999-character document selected with Ctrl+A: the result stands for the
// first 20 000 characters and replaces those alone; the 4 999 the service never saw stay.
TEST_F(RealAppReplace, AResultForTheFirstPartOfALongSelectionReplacesOnlyThatPart) {
    const QString document = longDocument();
    const QString part = document.left(kLimit);
    QString improved = part;
    improved.replace(0, 6, QStringLiteral("Строка"));
    start(improved);
    put(document, 0);
    markLog();
    chord(XK_Control_L, XK_a);
    improve(document.size());
    if (HasFatalFailure()) return;
    replace();
    if (HasFatalFailure()) return;
    const QString now = settled();
    EXPECT_EQ(now.size(), document.size());
    EXPECT_TRUE(now == improved + document.mid(kLimit)) << "first differs at "
        << std::distance(now.begin(), std::mismatch(now.begin(), now.end(), (improved + document.mid(kLimit)).begin(),
                                                     (improved + document.mid(kLimit)).end()).first)
        << "\n" << program.log().right(3000).toStdString();
}

}  // namespace

namespace {

// Without a key, Improve's error on the bar offers the settings, and they open the commands
// window. In each language, walked over AT-SPI: the error bar and the window (hidden parts
// too) have no control without a name, and the English ones read no Russian.
struct RealAppQuickActionWindows : RealAppReplace {
    struct Language {
        const char* defaults;
        QString improve, settings, window;
        bool english;
    };
    void walk(const Language& language) {
        start(QStringLiteral("не нужен"), 1, language.defaults, false);
        put(LINE1 + u'\n' + LINE2, 0);
        markLog();
        chord(XK_Shift_L, XK_End);
        openBar(LINE1.size(), language.improve);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(reader.act(QStringLiteral("push button"), language.improve, QStringLiteral("Press")));
        std::vector<Heard> tree;
        ASSERT_TRUE(test::waitUntil([&] {
            tree = reader.walk();
            return test::find(tree, {}, language.settings) != nullptr;
        }, 30)) << test::dump(tree).toStdString() << "\n" << since().toStdString();
        EXPECT_EQ(test::unnamedControls(tree).join(u'\n').toStdString(), "") << test::dump(tree).toStdString();
        ASSERT_TRUE(reader.act({}, language.settings, QStringLiteral("Press"))) << test::dump(tree).toStdString();
        ASSERT_TRUE(test::waitUntil([&] {
            tree = reader.walk();
            return test::find(tree, {}, language.window) != nullptr;
        }, 30)) << test::dump(tree).toStdString();
        // Hidden controls too: a screen reader's review of the window lists them.
        tree = reader.walk(true);
        EXPECT_EQ(test::unnamedControls(tree).join(u'\n').toStdString(), "") << test::dump(tree).toStdString();
        if (language.english) {
            QStringList russian;
            for (const Heard& h : tree)
                if (h.name.contains(QRegularExpression(QStringLiteral("[а-яА-ЯёЁ]")))) russian << h.path + QStringLiteral(" '") + h.name + u'\'';
            EXPECT_EQ(russian.join(u'\n').toStdString(), "");
        }
        EXPECT_EQ(program.log().count(QStringLiteral("Quick Actions API:")), 0) << "nothing is sent without a key";
    }
};

TEST_F(RealAppQuickActionWindows, TheErrorBarAndTheCommandsWindowAreNamedInRussian) {
    walk({"{}", QStringLiteral("Улучшить"), QStringLiteral("Настройки…"), QStringLiteral("Ondrix - команды"), false});
}

TEST_F(RealAppQuickActionWindows, TheErrorBarAndTheCommandsWindowAreNamedAndWhollyEnglishInEnglish) {
    walk({R"({"AppleLanguages": ["en"]})", QStringLiteral("Improve"), QStringLiteral("Settings…"),
          QStringLiteral("Ondrix - commands"), true});
}

}  // namespace

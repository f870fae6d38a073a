// The selection reader on the test desktop: a word double-clicked in the target's line edit
// is read through AT-SPI with its bounds; a drag over the target's drawn text, which has no
// accessible text and puts the selection into PRIMARY, is read from PRIMARY without a key.
// A password manager's window (known by its executable alone) is never read at all.
#include "ai/QuickActionSelectionReader.h"
#include "ai/QuickActionsFixture.h"
#include "input/ClipboardManager.h"
#include "linux/AtspiAccessibility.h"
#include "linux/QtPasteboard.h"
#include "linux/QtScreens.h"
#include "linux/X11Workspace.h"
#include "platform/Service.h"

#include "DesktopHarness.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

// Last: Xlib's macros would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace murmelo;
using namespace murmelo::linuxdesktop;

namespace {

struct DesktopQuickActions : ::testing::Test {
    test::DesktopTarget target;
    std::unique_ptr<test::TestEnvironment> env;
    std::unique_ptr<X11Workspace> workspace;
    std::unique_ptr<AtspiAccessibility> ax;
    std::unique_ptr<QtPasteboard> pasteboard;
    std::unique_ptr<QtScreens> screens;
    std::unique_ptr<ClipboardManager> clipboard;
    std::vector<std::shared_ptr<void>> scopes;
    Display* display = nullptr;
    int copyKeys = 0;

    void SetUp() override {
        if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
        env = std::make_unique<test::TestEnvironment>();
        workspace = std::make_unique<X11Workspace>();
        ax = std::make_unique<AtspiAccessibility>();
        pasteboard = std::make_unique<QtPasteboard>();
        screens = std::make_unique<QtScreens>();
        clipboard = std::make_unique<ClipboardManager>(pasteboard.get());
        ASSERT_TRUE(ax->isConnected());
        scopes.push_back(std::make_shared<ScopedService<Workspace>>(*workspace));
        scopes.push_back(std::make_shared<ScopedService<Accessibility>>(*ax));
        scopes.push_back(std::make_shared<ScopedService<Pasteboard>>(*pasteboard));
        scopes.push_back(std::make_shared<ScopedService<Screens>>(*screens));
        scopes.push_back(std::make_shared<ScopedService<ClipboardManager>>(*clipboard));
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
        while (!scopes.empty()) scopes.pop_back();
    }
    void press(QPointF at, bool down) {
        XTestFakeMotionEvent(display, -1, int(at.x()), int(at.y()), CurrentTime);
        XTestFakeButtonEvent(display, 1, down, CurrentTime);
        XFlush(display);
    }
    void doubleClick(QPointF at) {
        for (int i = 0; i < 2; ++i) press(at, true), press(at, false);
    }
    bool frontIsTarget() {
        return test::waitUntil([&] {
            const auto front = workspace->frontmostApplication();
            return front && front->pid == target.pid();
        });
    }
    std::optional<QuickActionSelection> read(QuickActionSelectionReader& reader, bool allowFallback) {
        std::optional<QuickActionSelection> got;
        reader.readSelection(screens->mouseLocation(), allowFallback, true,
                             [&](const std::optional<QuickActionSelection>& s) { got = s; });
        return got;
    }
};

TEST_F(DesktopQuickActions, ADoubleClickedWordIsReadThroughAccessibilityWithItsBounds) {
    ASSERT_TRUE(target.command("set line hello world"));
    ASSERT_TRUE(target.command("focus line"));
    ASSERT_TRUE(frontIsTarget());
    AXElementPtr line;
    ASSERT_TRUE(test::waitUntil([&] {
        line = ax->focusedElement();
        return line && ax->attribute(*line, AXNames::value).toString() == QStringLiteral("hello world");
    }));
    const std::optional<QRectF> word = ax->boundsForRange(*line, AXRange{0, 5});
    ASSERT_TRUE(word);
    doubleClick(word->center());
    QuickActionSelectionReader reader([&] { ++copyKeys; });
    std::optional<QuickActionSelection> s;
    ASSERT_TRUE(test::waitUntil([&] { return (s = read(reader, false)) && s->text == QStringLiteral("hello"); }))
        << (s ? s->text.toStdString() : "nothing");
    EXPECT_EQ(s->detectionPath, "ax-bounds");
    ASSERT_TRUE(s->selectionBounds);
    const double maxY = screens->screens().front().frame.height();
    EXPECT_NEAR(s->selectionBounds->center().x(), word->center().x(), 2);
    EXPECT_NEAR(s->selectionBounds->center().y(), maxY - word->center().y(), 2);
    EXPECT_TRUE(s->isEditable);
    EXPECT_EQ(s->targetPID, target.pid());
    EXPECT_EQ(copyKeys, 0);
}

TEST_F(DesktopQuickActions, ADragOverTextWithoutAccessibilityIsReadFromPrimary) {
    ASSERT_TRUE(target.command("clear"));
    ASSERT_TRUE(target.command("focus label"));
    ASSERT_TRUE(frontIsTarget());
    const QStringList c = target.state().value(QStringLiteral("canvas")).toString().split(QLatin1Char(','));
    ASSERT_EQ(c.size(), 4);
    const QPointF from(c[0].toDouble() + 2, c[1].toDouble() + c[3].toDouble() / 2);
    const QPointF to = from + QPointF(60, 0);
    QuickActionSelectionReader reader([&] { ++copyKeys; });
    reader.markGestureStart();
    const qint64 before = pasteboard->primaryChangeCount();
    press(from, true);
    press(to, false);
    ASSERT_TRUE(env->waitFor([&] { return pasteboard->primaryChangeCount() != before; }, 20000));
    reader.useGestureStartOf(1);
    const auto s = read(reader, true);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->text, "canvas words");
    EXPECT_EQ(s->detectionPath, "clipboard-fallback");
    EXPECT_FALSE(s->selectionBounds);
    EXPECT_EQ(copyKeys, 0);
}

// The whole detection over a selection in a copy of the target whose executable is named
// keepassxc while its window names an ordinary application: nothing is read (no copy key, no
// selection asked for), no bar shows, and the log says why; the same selection in the target
// itself gets its bar.
TEST_F(DesktopQuickActions, APasswordManagersSelectionRaisesNoBarAndIsNotRead) {
    env->defaults().set(QUICK_ACTIONS_ENABLED_KEY, true);
    test::RecordedNeighbours neighbours;
    neighbours.onCopyKey = [] {};
    QuickActionUsageStore usage{Defaults::shared()};
    QuickActionPanelController panel;
    QuickActionsController controller{neighbours, panel, usage};
    const auto selectWord = [&](test::DesktopTarget& window, qint64 pid) {
        EXPECT_TRUE(window.command("set line login: anna password: hunter2"));
        EXPECT_TRUE(window.command("focus line"));
        EXPECT_TRUE(test::waitUntil([&] {
            const auto front = workspace->frontmostApplication();
            return front && front->pid == pid;
        }));
        AXElementPtr line;
        EXPECT_TRUE(test::waitUntil([&] { return (line = ax->focusedElement()) != nullptr; }));
        const std::optional<QRectF> word = line ? ax->boundsForRange(*line, AXRange{0, 5}) : std::nullopt;
        EXPECT_TRUE(word);
        if (!word) return;
        doubleClick(word->center());
        // The detection runs at once on the manual clock: the application must have made the
        // selection first, which a loaded machine can hold back.
        EXPECT_TRUE(test::waitUntil([&] {
            const QVariant range = ax->attribute(*line, AXNames::selectedRange);
            return range.canConvert<AXRange>() && range.value<AXRange>() == AXRange{0, 5};
        }));
        const QPointF at = screens->mouseLocation();
        controller.mouseDown(at);
        controller.mouseUp(at, 2);
        env->advance(QuickActionsController::detectionDelay);
    };

    QTemporaryDir copy;
    ASSERT_TRUE(copy.isValid());
    const QString program = copy.filePath("keepassxc");
    ASSERT_TRUE(QFile::copy(QFile::symLinkTarget(QString("/proc/%1/exe").arg(target.pid())), program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString in = copy.filePath("in"), state = copy.filePath("state");
    ASSERT_EQ(::mkfifo(QFile::encodeName(in).constData(), 0600), 0);
    QProcess manager;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MURMELO_TARGET_APP_ID", "org.example.Notes");
    manager.setProcessEnvironment(environment);
    manager.start(program, {in, state});
    ASSERT_TRUE(manager.waitForStarted());
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(state).size() > 0; }, 20));
    {
        test::ScopedEnv inScope("MURMELO_TARGET_IN", in.toLocal8Bit());
        test::ScopedEnv stateScope("MURMELO_TARGET_STATE", state.toLocal8Bit());
        test::ScopedEnv pidScope("MURMELO_TARGET_PID", QByteArray::number(manager.processId()));
        test::DesktopTarget keeper;
        selectWord(keeper, manager.processId());
        EXPECT_EQ(panel.state(), QuickActionPanelController::State::hidden);
        EXPECT_EQ(neighbours.copyKeys, 0);
        EXPECT_TRUE(env->logContains("Quick Actions: ")) << env->logText().toStdString();
        EXPECT_TRUE(env->logContains("хранилище паролей")) << env->logText().toStdString();
    }
    manager.terminate();
    manager.waitForFinished();

    selectWord(target, target.pid());
    EXPECT_TRUE(env->waitFor([&] { return panel.state() != QuickActionPanelController::State::hidden; }, 20000));
    EXPECT_EQ(env->logText().count("хранилище паролей"), 1);
}

}  // namespace

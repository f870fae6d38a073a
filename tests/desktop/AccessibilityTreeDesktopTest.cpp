// The onboarding window and the settings window of the real program as a screen reader reads
// them over AT-SPI, page by page: every control that takes the focus or offers an action has
// a name and a role that says what it is; the settings pages are a list of page tabs named by
// their pages; the model's status card is there.
#include "AtspiReader.h"
#include "DesktopHarness.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

using namespace murmelo;
using namespace murmelo::test;

namespace {

class DesktopAccessibilityTree : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
        // Qt speaks on the bus only when asked to; a screen reader's session asks the same way.
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }
    // Reads the program's shown windows until they are what is awaited and have settled: two
    // readings in a row name the same elements (a page that slides in changes between them).
    bool readUntil(qint64 pid, const std::function<bool(const std::vector<Heard>&)>& ready, std::vector<Heard>* tree) {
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
        }, 60);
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

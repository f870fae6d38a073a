#include "meetings/MeetingsWindow.h"

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "platform/Service.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace murmelo {
namespace {

using Kind = MeetingNotes::Kind;
using test::writeFile;

// Meetings with and without notes under a root of the test's own.
struct MeetingsWindowTest : ::testing::Test {
    test::TestEnvironment env;
    bool rooted = [this] {
        MeetingStore::setRootsForTesting(env.root() + "/meetings");
        return true;
    }();
    MeetingsWindow meetings;
    ScopedService<MeetingsWindow> scope{meetings};

    ~MeetingsWindowTest() override {
        if (meetings.window()) meetings.window()->hide();
        MeetingStore::setRootsForTesting(std::nullopt);
    }
    MeetingStore::Folder meeting(const QString& app, int minutesAgo, bool notes) {
        const MeetingStore::Folder f = *MeetingStore::create(env.clock().now().addSecs(-60 * minutesAgo), app);
        writeFile(f.transcript(), "**Вы** (00:05): " + app.toUtf8() + "\n");
        if (notes) writeFile(f.notes(), "# Заметки\n");
        return f;
    }
};

TEST_F(MeetingsWindowTest, AMeetingOpensOnItsTabAndAPlainOpeningKeepsTheSelection) {
    const MeetingStore::Folder zoom = meeting("Zoom", 30, true);
    const MeetingStore::Folder call = meeting("Созвон", 10, false);
    MeetingsState& state = meetings.state();

    struct Case {
        const char* name;
        std::optional<MeetingStore::Folder> folder;
        std::optional<Kind> kind;
        QString query;  // typed before the opening
        QString selected, queryAfter;
        std::optional<Kind> tab;
    };
    const MeetingStore::Folder gone(env.root() + "/meetings/ушедшая");
    for (const Case& c : {
             Case{"the notes tab of a meeting with notes", zoom, Kind::notes, "созвон", zoom.name(), "", Kind::notes},
             Case{"a plain opening keeps the selection and the search", std::nullopt, std::nullopt, "zoom", zoom.name(), "zoom", Kind::notes},
             Case{"notes asked of a meeting without them: its transcript", call, Kind::notes, "zoom", call.name(), "", std::nullopt},
             Case{"a folder no longer on disk is still selected", gone, Kind::summary, "", gone.name(), "", std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        state.query = c.query;
        meetings.showWindow(c.folder, c.kind);
        ASSERT_TRUE(meetings.window());
        EXPECT_TRUE(meetings.window()->isVisible());
        EXPECT_EQ(state.selected, c.selected);
        EXPECT_EQ(state.query, c.queryAfter);
        if (c.folder != gone) EXPECT_EQ(state.kind, c.tab);
        else EXPECT_FALSE(state.current());
        // The log says which meeting an opening showed, and when it was not there to show.
        if (c.folder)
            EXPECT_TRUE(env.logContains(c.folder == gone ? QStringLiteral("⚠ встречи: «ушедшая» нет в списке")
                                                         : QStringLiteral("встречи: открыта «") + c.folder->name() + "»"));
    }
    EXPECT_EQ(state.rows.size(), 2);
}

TEST_F(MeetingsWindowTest, OneWindowCentredFirstThenWhereTheUserLeftIt) {
    meetings.showWindow();
    QWidget* first = meetings.window();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(940, 580));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        EXPECT_LE((first->geometry().center() - screen->availableGeometry().center()).manhattanLength(), 2);
    }
    EXPECT_EQ(first->windowTitle(), "Встречи");

    // A new meeting appears on the next opening of the same window.
    const MeetingStore::Folder later = meeting("Zoom", 1, false);
    first->close();
    EXPECT_FALSE(first->isVisible());
    meetings.showWindow(later);
    EXPECT_EQ(meetings.window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(meetings.state().rows.size(), 1);

    // Moved and resized by the user, then a new launch.
    first->setGeometry(100, 120, 800, 500);
    first->hide();
    MeetingsWindow relaunched;
    relaunched.showWindow();
    EXPECT_EQ(relaunched.window()->geometry(), QRect(100, 120, 800, 500));
    relaunched.window()->hide();
}

}  // namespace
}  // namespace murmelo

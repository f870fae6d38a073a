// The meetings window as the user reaches it from the status menu.

#include "Desk.h"

#include "meetings/MeetingsWindow.h"

#include <gtest/gtest.h>

using namespace murmelo;
using namespace murmelo::e2e;

TEST(MeetingsWindowMenu, TheMenuLineOpensTheWindowOverTheStoredMeetings) {
    Desk desk;
    MeetingStore::setRootsForTesting(desk.env.root() + "/meetings");
    const MeetingStore::Folder folder = *MeetingStore::create(desk.env.clock().now(), QStringLiteral("Созвон"));
    {
        MeetingsWindow meetings;
        ScopedService<MeetingsWindow> scope{meetings};
        ASSERT_TRUE(desk.choose(QStringLiteral("openMeetings")));
        ASSERT_TRUE(meetings.window());
        EXPECT_TRUE(meetings.window()->isVisible());
        ASSERT_EQ(meetings.state().rows.size(), 1);
        EXPECT_EQ(meetings.state().rows[0].id, folder.name());
        EXPECT_FALSE(desk.logHas(QStringLiteral("этой части в сборке ещё нет")));
        meetings.window()->hide();
    }
    MeetingStore::setRootsForTesting(std::nullopt);
}

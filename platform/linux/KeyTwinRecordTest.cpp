#include "linux/KeyTwinRecord.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace murmelo::linuxdesktop;

namespace {

// What one start writes, the next start reads back the same; a line another program
// garbled is skipped, not read as an owner with no key codes.
TEST(KeyTwinRecord, ReadsBackWhatItWroteAndSkipsGarbledLines) {
    const std::vector<KeyTwinRecord::Entry> entries = {
        {{"desk", 4242, 987654, 1}, {{93, 0x20}, {149, 0x65}, {150, 0x6c3}}},
        {{"desk", 4242, 987654, 2}, {{200, 0x20}}},
        {{"other-host", 77, 5, 1}, {}},
    };
    EXPECT_EQ(KeyTwinRecord::parse(KeyTwinRecord::format(entries)), entries);
    const QString garbled = QStringLiteral(
        "desk x 1 1 93:20\n"           // no process id
        "desk 12 1\n"                  // too short
        "desk 12 1 1 93=20\n"          // not code:symbol
        "desk 12 1 1 3:20\n"           // no key code below 8
        "desk 13 1 1 93:20 94:zz\n"    // a symbol that is no number
        "desk 14 7 1 93:20\n");
    const auto read = KeyTwinRecord::parse(garbled);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].owner.pid, 14);
}

// An owner is gone when no process of its id runs, or one runs that started at another time
// (the id was given again); owners on other hosts cannot be asked and are never taken from.
TEST(KeyTwinRecord, OwnersThatEndedAreToldFromLiveOnesAndOtherHosts) {
    const std::vector<KeyTwinRecord::Entry> entries = {
        {{"desk", 100, 500, 1}, {{93, 0x20}}},   // alive, same start
        {{"desk", 101, 500, 1}, {{94, 0x20}}},   // no such process
        {{"desk", 102, 500, 1}, {{95, 0x20}}},   // the id runs another program now
        {{"far", 103, 500, 1}, {{96, 0x20}}},    // another host
    };
    const auto started = [](qint64 pid) -> quint64 { return pid == 100 ? 500 : pid == 102 ? 900 : 0; };
    const auto dead = KeyTwinRecord::deadOwners(entries, QStringLiteral("desk"), started);
    ASSERT_EQ(dead.size(), 2u);
    EXPECT_EQ(dead[0].owner.pid, 101);
    EXPECT_EQ(dead[1].owner.pid, 102);
    const auto left = KeyTwinRecord::without(entries, {dead[0].owner, dead[1].owner});
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].owner.pid, 100);
    EXPECT_EQ(left[1].owner.pid, 103);
}

// This process reads as alive by its own start time; a process that ended reads as none.
TEST(KeyTwinRecord, ThisProcessIsAliveAndAnEndedOneIsNot) {
    const KeyTwinRecord::Owner self = KeyTwinRecord::self(3);
    EXPECT_EQ(self.pid, QCoreApplication::applicationPid());
    EXPECT_GT(self.started, 0u);
    EXPECT_EQ(KeyTwinRecord::processStart(self.pid), self.started);
    EXPECT_TRUE(KeyTwinRecord::deadOwners({{self, {{93, 0x20}}}}, self.host, KeyTwinRecord::processStart).empty());
    EXPECT_EQ(KeyTwinRecord::processStart(0x3fffffff), 0u);
}

}  // namespace

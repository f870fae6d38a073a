#include "linux/LinuxPower.h"

#include "DesktopHarness.h"
#include "LogindMock.h"
#include "StandIns.h"
#include "TestFiles.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace murmelo;
using namespace murmelo::linuxdesktop;
using murmelo::test::waitUntil;
using murmelo::test::writeFile;

namespace {

// ---- the kernel's folders ----

class LinuxPowerFilesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString supply() const { return dir.filePath(QStringLiteral("power_supply")); }
    QString lids() const { return dir.filePath(QStringLiteral("lid")); }
    void supplyFile(const QString& device, const char* file, const QByteArray& value) {
        writeFile(supply() + QLatin1Char('/') + device + QLatin1Char('/') + QLatin1String(file), value + "\n");
    }
};

TEST_F(LinuxPowerFilesTest, BatteryLevelAndMainsFromThePowerSupplyFolder) {
    LinuxPower power(supply(), lids());
    EXPECT_EQ(power.powerSource(), std::nullopt);  // a desktop: no battery at all

    // A wireless mouse's battery does not count.
    supplyFile(QStringLiteral("hidpp_battery_0"), "type", "Battery");
    supplyFile(QStringLiteral("hidpp_battery_0"), "scope", "Device");
    supplyFile(QStringLiteral("hidpp_battery_0"), "capacity", "5");
    EXPECT_EQ(power.powerSource(), std::nullopt);

    supplyFile(QStringLiteral("AC"), "type", "Mains");
    supplyFile(QStringLiteral("AC"), "online", "0");
    supplyFile(QStringLiteral("BAT0"), "type", "Battery");
    supplyFile(QStringLiteral("BAT0"), "energy_now", "41250000");
    supplyFile(QStringLiteral("BAT0"), "energy_full", "50000000");  // 82.5 % rounds away from zero
    supplyFile(QStringLiteral("BAT0"), "capacity", "80");
    supplyFile(QStringLiteral("BAT0"), "status", "Charging");
    EXPECT_EQ(power.powerSource(), (PowerSourceState{83, false}));  // the mains entry decides
    supplyFile(QStringLiteral("AC"), "online", "1");
    EXPECT_EQ(power.powerSource(), (PowerSourceState{83, true}));

    // Without a mains entry the battery's own status tells.
    QDir(supply() + QStringLiteral("/AC")).removeRecursively();
    supplyFile(QStringLiteral("BAT0"), "status", "Discharging");
    EXPECT_EQ(power.powerSource(), (PowerSourceState{83, false}));
    QFile::remove(supply() + QStringLiteral("/BAT0/energy_now"));
    EXPECT_EQ(power.powerSource(), (PowerSourceState{80, false}));  // capacity as the fallback
}

TEST_F(LinuxPowerFilesTest, LidStateFromTheButtonFolder) {
    LinuxPower power(supply(), lids());
    EXPECT_EQ(power.lidClosed(), std::nullopt);
    EXPECT_EQ(power.lidCausesSleep(), std::nullopt);  // no lid, no question
    writeFile(lids() + QStringLiteral("/LID0/state"), "state:      open\n");
    EXPECT_EQ(power.lidClosed(), false);
    writeFile(lids() + QStringLiteral("/LID0/state"), "state:      closed\n");
    EXPECT_EQ(power.lidClosed(), true);
}

// ---- logind on a private bus ----

class LinuxPowerLogindTest : public test::LogindMockTest {};

TEST_F(LinuxPowerLogindTest, IdleHoldsAreInhibitorsTakenAndReleased) {
    LinuxPower power;
    quint32 systemId = 0, displayId = 0;
    QString why;
    ASSERT_EQ(power.createAssertion(PowerAssertionType::PreventUserIdleSystemSleep, QStringLiteral("sys hold"), systemId, why), 0);
    ASSERT_EQ(power.createAssertion(PowerAssertionType::PreventUserIdleDisplaySleep, QStringLiteral("disp hold"), displayId, why), 0);
    EXPECT_TRUE(why.isEmpty());
    EXPECT_NE(systemId, 0u);
    EXPECT_NE(systemId, displayId);
    const Inhibitor sys{QStringLiteral("sleep:idle"), QStringLiteral("Ondrix"), QStringLiteral("sys hold"), QStringLiteral("block")};
    const Inhibitor disp{QStringLiteral("idle"), QStringLiteral("Ondrix"), QStringLiteral("disp hold"), QStringLiteral("block")};
    auto has = [](const Inhibitor& i) {
        const auto all = inhibitors();
        return std::find(all.begin(), all.end(), i) != all.end();
    };
    EXPECT_TRUE(has(sys));
    EXPECT_TRUE(has(disp));
    // Idle holds are not the sleep lock.
    EXPECT_EQ(power.sleepDisabled(), false);

    power.releaseAssertion(systemId);
    EXPECT_TRUE(waitUntil([&] { return !has(sys); })) << "logind still lists the released hold";
    EXPECT_TRUE(has(disp));
    power.releaseAssertion(displayId);
    EXPECT_TRUE(waitUntil([&] { return inhibitors().empty(); }));
}

TEST_F(LinuxPowerLogindTest, TheSleepLockSwitchesSleepOffAlsoForTheLid) {
    LinuxPower power;
    ASSERT_TRUE(power.setSleepLock(true));
    ASSERT_TRUE(power.setSleepLock(true));  // held once only
    const auto all = inhibitors();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(std::get<0>(all[0]), QStringLiteral("sleep:idle:handle-lid-switch"));
    EXPECT_EQ(power.sleepDisabled(), true);

    ASSERT_TRUE(power.setSleepLock(false));
    EXPECT_TRUE(waitUntil([&] { return power.sleepDisabled() == false; }));
    EXPECT_TRUE(inhibitors().empty());

    // Going away with the lock held hands it back too.
    {
        LinuxPower shortLived;
        ASSERT_TRUE(shortLived.setSleepLock(true));
        EXPECT_EQ(power.sleepDisabled(), true);  // anyone's lock counts
    }
    EXPECT_TRUE(waitUntil([&] { return power.sleepDisabled() == false; }));
}

TEST_F(LinuxPowerLogindTest, SleepAndWakeArriveFromPrepareForSleep) {
    LinuxPower power;
    int slept = 0, woke = 0;
    power.setSleepHandlers([&] { ++slept; }, [&] { ++woke; });
    const auto emitPrepare = [](bool start) {
        const QDBusMessage r = mockCall(QStringLiteral("EmitSignal"),
                                        {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                                         QStringLiteral("b"), QVariant::fromValue(QVariantList{start})});
        ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    };
    emitPrepare(true);
    EXPECT_TRUE(waitUntil([&] { return slept == 1; }));
    emitPrepare(false);
    EXPECT_TRUE(waitUntil([&] { return woke == 1; }));
    EXPECT_EQ(slept, 1);

    // Another listener on the same bus connection is the sentinel: the signal reaches both
    // in the same turn of the event loop.
    power.setSleepHandlers({}, {});
    LinuxPower witness;
    int witnessed = 0;
    witness.setSleepHandlers([&] { ++witnessed; }, {});
    emitPrepare(true);
    ASSERT_TRUE(waitUntil([&] { return witnessed == 1; }));
    EXPECT_EQ(slept, 1);
}

TEST_F(LinuxPowerLogindTest, LidActionComesFromLogind) {
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("lid/LID0/state")), "state:      open\n");
    LinuxPower power(dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("lid")));
    EXPECT_EQ(power.lidCausesSleep(), std::nullopt);  // logind did not say
    const QDBusMessage r = mockCall(QStringLiteral("AddProperty"),
                                    {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("HandleLidSwitch"),
                                     QVariant::fromValue(QDBusVariant(QStringLiteral("suspend")))});
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    EXPECT_EQ(power.lidCausesSleep(), true);
    mockCall(QStringLiteral("UpdateProperties"),
             {QStringLiteral("org.freedesktop.login1.Manager"),
              QVariant::fromValue(QVariantMap{{QStringLiteral("HandleLidSwitch"), QStringLiteral("ignore")}})});
    EXPECT_EQ(power.lidCausesSleep(), false);
}

// ---- the private system bus ----

// The other side of the test below, run as a process of its own: names its bus daemon and
// ends at once, as a crashing program does, with no destructor run.
TEST(PrivateBusChild, NamesItsBusAndEndsWithoutDestructors) {
    if (qEnvironmentVariableIsEmpty("MURMELO_TEST_BUS_CHILD")) GTEST_SKIP() << "run by the test below";
    std::printf("bus %d\n", int(test::privateSystemBusPid()));
    std::fflush(stdout);
    std::_Exit(0);
}

// Every test program starts a bus daemon of its own before its first test; one that ends
// without running destructors (a crash, a time limit's kill, a child copy's _Exit) must not
// leave it running for ever.
TEST(PrivateBus, EndsWithATestProgramThatEndsWithoutDestructors) {
    if (!test::systemBusIsPrivate()) GTEST_SKIP() << "no private system bus (dbus-daemon is not installed)";
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MURMELO_TEST_BUS_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=PrivateBusChild.*")});
    ASSERT_TRUE(child.waitForFinished(30000));
    pid_t bus = -1;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("bus ")) bus = pid_t(line.mid(4).trimmed().toInt());
    ASSERT_GT(bus, 0) << "the child named no bus daemon";
    const bool gone = test::waitGone(bus, 10000);
    if (!gone) ::kill(bus, SIGKILL);
    EXPECT_TRUE(gone) << "the bus daemon " << bus << " of a test program that has ended still runs";
}

}  // namespace

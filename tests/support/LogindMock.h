#pragma once
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QVariantList>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace murmelo::test {

// logind as python3-dbusmock's template plays it, on a private bus that stands in for the
// system bus (build machines and the test desktop have no logind). The private bus is made
// before any test runs and lives as long as the test process; the mock belongs to a suite:
// each run of it starts from the template's state and leaves no name behind.
//
// Derive a fixture from it; its cases skip where dbus-daemon or dbusmock is not installed.
class LogindMockTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // What logind lists: (what, who, why, mode).
    using Inhibitor = std::tuple<QString, QString, QString, QString>;
    static std::vector<Inhibitor> inhibitors();
    // A call to the mock's own control interface (org.freedesktop.DBus.Mock).
    static QDBusMessage mockCall(const QString& method, const QVariantList& args);

private:
    static inline std::string skipReason_;
    static inline std::unique_ptr<QProcess> mock_;
};

// True when this process's system bus is the private one (dbus-daemon is installed), so a
// test may count on nobody answering there for logind outside a mock's suite.
bool systemBusIsPrivate();
// The process id of that private bus's daemon, or -1.
pid_t privateSystemBusPid();

}  // namespace murmelo::test

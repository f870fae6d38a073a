#include "LogindMock.h"

#include "DesktopHarness.h"
#include "StandIns.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace murmelo::test {
namespace {

QString findPythonWithDbusmock() {
    QStringList candidates;
    const QString inPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!inPath.isEmpty()) candidates << inPath;
    candidates << QStringLiteral("/usr/bin/python3");
    for (const QString& python : candidates) {
        if (!QFileInfo(python).isExecutable()) continue;
        QProcess p;
        p.start(python, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
        if (p.waitForFinished(15000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return python;
    }
    return {};
}

void stopProcess(std::unique_ptr<QProcess>& p) {
    if (!p) return;
    if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(3000)) {
            p->kill();
            p->waitForFinished(3000);
        }
    }
    p.reset();
}

// The private bus that stands in for the system bus. It lives as long as the test process:
// the process's system-bus connection, made on first use, stays bound to its address, so a
// second run of the tests in the same process must find the same bus.
struct PrivateSystemBus {
    StandIn daemon;
    QByteArray address;
};

// The bus daemon ends with this process however it ends: a test program that ends through
// _Exit (a child copy of itself standing in for a crashing program), a crash or CTest's kill
// at its time limit runs no destructor. The kernel's parent-death signal is tied to the thread
// that started the daemon: this one runs before main, on the main thread, which lives as long
// as the process.
StandIn spawnBusDaemon(const QString& daemon) {
    StandIn s;
    std::vector<std::string> store{daemon.toStdString(), "--session", "--nofork", "--nopidfile", "--print-address=1"};
    std::vector<char*> argv;
    for (auto& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return s;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
        if (::dup2(fds[1], STDOUT_FILENO) < 0) ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return s;
    }
    s.pid = pid;
    s.out = fds[0];
    return s;
}

const PrivateSystemBus& privateSystemBus(const QString& daemon) {
    static const PrivateSystemBus bus = [&] {
        PrivateSystemBus b{spawnBusDaemon(daemon), {}};
        if (b.daemon.pid > 0) b.address = QByteArray::fromStdString(b.daemon.readLine()).trimmed();
        return b;
    }();
    return bus;
}

// Made before any test runs: Qt's D-Bus machinery, once another test has woken it (a test
// that asks the session bus), may take the system bus's address before a logind suite could
// set it.
const bool systemBusMadeEarly = [] {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) return false;
    const QByteArray address = privateSystemBus(daemon).address;
    if (!address.isEmpty()) qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    return !address.isEmpty();
}();

const QString kLogind = QStringLiteral("org.freedesktop.login1");

bool logindOnTheBus() { return QDBusConnection::systemBus().interface()->isServiceRegistered(kLogind); }

}  // namespace

bool systemBusIsPrivate() { return systemBusMadeEarly; }

pid_t privateSystemBusPid() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    return daemon.isEmpty() ? -1 : privateSystemBus(daemon).daemon.pid;
}

void LogindMockTest::SetUpTestSuite() {
    skipReason_.clear();
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        skipReason_ = "dbus-daemon is not installed";
        return;
    }
    const QString python = findPythonWithDbusmock();
    if (python.isEmpty()) {
        skipReason_ = "python3 with the dbusmock module is not installed";
        return;
    }
    const QByteArray address = privateSystemBus(daemon).address;
    ASSERT_FALSE(address.isEmpty()) << "dbus-daemon gave no address";
    // The backend finds the system bus through this variable; the connection is made on
    // first use, after this point.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
    ASSERT_FALSE(logindOnTheBus()) << "a logind mock of an earlier run is still on the bus";

    mock_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QString::fromUtf8(address));
    mock_->setProcessEnvironment(env);
    mock_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mock_->start(python, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                          QStringLiteral("--template"), QStringLiteral("logind")});
    const bool up = waitUntil([] { return mock_->state() == QProcess::NotRunning || logindOnTheBus(); }, 15.0);
    ASSERT_TRUE(up && mock_->state() == QProcess::Running)
        << "the logind mock did not come up (running: " << (mock_->state() == QProcess::Running)
        << ", bus connected: " << QDBusConnection::systemBus().isConnected() << ", python " << python.toStdString()
        << ", exit " << mock_->exitCode() << ")";
}

void LogindMockTest::TearDownTestSuite() {
    if (!mock_) return;
    stopProcess(mock_);
    // The bus lets the name go once it sees the mock's connection close.
    EXPECT_TRUE(waitUntil([] { return !logindOnTheBus(); }, 15.0)) << "the logind mock's name stayed on the bus";
}

void LogindMockTest::SetUp() {
    if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
    ASSERT_TRUE(mock_ && mock_->state() == QProcess::Running);
}

std::vector<LogindMockTest::Inhibitor> LogindMockTest::inhibitors() {
    const QDBusMessage reply = QDBusConnection::systemBus().call(QDBusMessage::createMethodCall(
        kLogind, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("ListInhibitors")));
    std::vector<Inhibitor> out;
    if (reply.type() != QDBusMessage::ReplyMessage) return out;
    const QDBusArgument list = qvariant_cast<QDBusArgument>(reply.arguments().constFirst());
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        list.beginStructure();
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        out.emplace_back(what, who, why, mode);
    }
    list.endArray();
    return out;
}

QDBusMessage LogindMockTest::mockCall(const QString& method, const QVariantList& args) {
    QDBusMessage call = QDBusMessage::createMethodCall(kLogind, QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.DBus.Mock"), method);
    call.setArguments(args);
    return QDBusConnection::systemBus().call(call);
}

}  // namespace murmelo::test

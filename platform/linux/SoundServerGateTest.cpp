#include "linux/SoundServerGate.h"

#include "ScopedEnv.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace murmelo::linuxdesktop;
using murmelo::test::ScopedEnv;

namespace {

// What happens to the gate at a time: a try's failure, a success, or a question whether to try.
struct Step {
    double at;
    enum Kind { fail, succeed, ask } what;
    std::optional<SoundSocket> socket;
    bool mayTry;  // the answer expected to an ask
};
Step failAt(double at, std::optional<SoundSocket> socket = std::nullopt) { return {at, Step::fail, socket, false}; }
Step succeedAt(double at) { return {at, Step::succeed, std::nullopt, false}; }
Step askAt(double at, std::optional<SoundSocket> socket, bool mayTry) { return {at, Step::ask, socket, mayTry}; }

const SoundSocket STALE{11, 100};
const SoundSocket FRESH{12, 200};

}  // namespace

// Without a server a try costs a client context and a connection; the gate lets one through
// only when it may succeed: the socket made anew, or a wait that doubles up to a minute.
TEST(SoundServerGate, AfterAFailureOnlyANewSocketOrTheDoublingWaitLetsATryThrough) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a gate that never failed lets every try through", {askAt(0, std::nullopt, true)}},
        {"no socket: the first wait is two seconds",
         {failAt(0), askAt(0.5, std::nullopt, false), askAt(1.99, std::nullopt, false), askAt(2.0, std::nullopt, true)}},
        {"the socket appears: tried at once", {failAt(0), askAt(0.1, FRESH, true)}},
        {"a stale socket left behind waits; one made anew does not",
         {failAt(0, STALE), askAt(1, STALE, false), askAt(1, FRESH, true)}},
        {"the wait doubles with every failure",
         {failAt(0), failAt(2), askAt(5.9, std::nullopt, false), askAt(6, std::nullopt, true), failAt(6),
          askAt(13.9, std::nullopt, false), askAt(14, std::nullopt, true)}},
        {"a success starts over", {failAt(0), failAt(2), succeedAt(6), failAt(6), askAt(8, std::nullopt, true)}},
    };
    for (const Case& c : cases) {
        SoundServerGate gate;
        for (const Step& s : c.steps) {
            if (s.what == Step::fail) gate.failed(s.at, s.socket);
            if (s.what == Step::succeed) gate.succeeded();
            if (s.what == Step::ask) {
                EXPECT_EQ(gate.mayTry(s.at, s.socket), s.mayTry) << c.what << " at " << s.at;
            }
        }
    }
    // At most one try a minute, however long it stays away.
    SoundServerGate gate;
    double now = 0;
    for (int i = 0; i < 20; ++i) {
        gate.failed(now, std::nullopt);
        while (!gate.mayTry(now, std::nullopt)) now += 0.5;
    }
    gate.failed(now, std::nullopt);
    EXPECT_FALSE(gate.mayTry(now + SoundServerGate::LONGEST_WAIT - 0.5, std::nullopt));
    EXPECT_TRUE(gate.mayTry(now + SoundServerGate::LONGEST_WAIT, std::nullopt));
    EXPECT_TRUE(gate.missing());
    gate.succeeded();
    EXPECT_FALSE(gate.missing());
}

TEST(SoundServerGate, TheSocketIsWhereTheClientLibraryLooksAndOnlyASocketCounts) {
    struct Case {
        std::optional<QByteArray> server, runtimePath, xdg;
        std::optional<QByteArray> path;
    };
    const Case cases[] = {
        {QByteArray("unix:/run/x/native"), QByteArray("/r"), QByteArray("/x"), QByteArray("/run/x/native")},
        {QByteArray("/run/y/native"), std::nullopt, std::nullopt, QByteArray("/run/y/native")},
        {QByteArray("tcp:10.0.0.2"), std::nullopt, QByteArray("/x"), std::nullopt},
        {QByteArray("{host}unix:/a /b"), std::nullopt, QByteArray("/x"), std::nullopt},
        {std::nullopt, QByteArray("/r"), QByteArray("/x"), QByteArray("/r/native")},
        {std::nullopt, std::nullopt, QByteArray("/x"), QByteArray("/x/pulse/native")},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        ScopedEnv server("PULSE_SERVER", c.server);
        ScopedEnv runtime("PULSE_RUNTIME_PATH", c.runtimePath);
        ScopedEnv xdg("XDG_RUNTIME_DIR", c.xdg);
        EXPECT_EQ(soundSocketPath(), c.path) << c.server.value_or("-").constData();
    }

    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("native"));
    EXPECT_FALSE(soundSocket(path).has_value());
    QFile(dir.filePath("native")).open(QIODevice::WriteOnly);
    EXPECT_FALSE(soundSocket(path).has_value());  // a plain file
    QFile::remove(dir.filePath("native"));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_TRUE(soundSocket(path).has_value());
    ::close(fd);
}

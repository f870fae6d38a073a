#include "linux/LocalSocketNotificationCenter.h"

#include "TestEnvironment.h"
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/wait.h>
#include <sys/stat.h>

using namespace murmelo;
using linuxdesktop::LocalSocketNotificationCenter;

namespace {

class LocalSocketNotificationCenterTest : public ::testing::Test {
protected:
    // The observer's socket is served by this thread's event loop.
    static bool eventually(const std::function<bool()>& condition) {
        QDeadlineTimer deadline(5000);
        while (!condition()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    test::TestEnvironment env;
};

// Also where the runtime folder lies deep (a long $TMPDIR and no session folder): its socket
// paths are longer than a socket's address holds.
TEST_F(LocalSocketNotificationCenterTest, ObserversOfTheNameReceiveEachPost) {
    const QString shallow = Folders::runtime();
    const QString deep = shallow + "/" + QString(120, 'd');
    for (const QString& root : {QString(), deep}) {
        SCOPED_TRACE(root.isEmpty() ? "the test's own folder" : "a folder 120 bytes deeper");
        if (!root.isEmpty()) Folders::overrideRoot(root);
        LocalSocketNotificationCenter observerSide;
        int shown = 0, other = 0;
        observerSide.addObserver("com.local.murmelo.showPrefs", [&] { ++shown; });
        observerSide.addObserver("com.local.murmelo.other", [&] { ++other; });
        EXPECT_EQ(QDir(LocalSocketNotificationCenter::folder()).entryList(QDir::System | QDir::Files | QDir::Hidden).size(), 2)
            << "the sockets are made in the folder itself";

        LocalSocketNotificationCenter poster;
        poster.post("com.local.murmelo.showPrefs");
        poster.post("com.local.murmelo.showPrefs");
        EXPECT_TRUE(eventually([&] { return shown == 2; }));
        EXPECT_EQ(other, 0);
        // Whoever makes the folder first, it is the user's alone.
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(LocalSocketNotificationCenter::folder()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

TEST_F(LocalSocketNotificationCenterTest, APostWithNobodyListeningGoesNowhereAndClearsStaleSockets) {
    const QString deep = Folders::runtime() + "/" + QString(120, 'd');
    for (const QString& root : {QString(), deep}) {
        SCOPED_TRACE(root.isEmpty() ? "the test's own folder" : "a folder 120 bytes deeper");
        if (!root.isEmpty()) Folders::overrideRoot(root);
        QDir().mkpath(LocalSocketNotificationCenter::folder());
        const QString stale = LocalSocketNotificationCenter::folder() + "/com.local.murmelo.showPrefs.999999";
        {
            QFile f(stale);  // a plain file where a dead copy's socket was
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        LocalSocketNotificationCenter poster;
        poster.post("com.local.murmelo.showPrefs");
        poster.post("com.local.murmelo.nobody");
        EXPECT_FALSE(QFile::exists(stale));
    }
}

// Each killed copy leaves its socket behind; the next copy to listen removes those of copies
// that are gone, and leaves a living one's (this process's parent stands for it) alone.
TEST_F(LocalSocketNotificationCenterTest, ListeningSweepsTheSocketsOfDeadCopies) {
    QDir().mkpath(LocalSocketNotificationCenter::folder());
    // A process that has ended and been reaped: its id names nobody now.
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
    const QString gone = LocalSocketNotificationCenter::folder() + "/com.local.murmelo.showPrefs." + QString::number(dead);
    const QString living = LocalSocketNotificationCenter::folder() + "/com.local.murmelo.showPrefs." + QString::number(::getppid());
    for (const QString& path : {gone, living}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    LocalSocketNotificationCenter center;
    center.addObserver("com.local.murmelo.showPrefs", [] {});
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_TRUE(QFile::exists(living));
}

}  // namespace

// What a peer sends arrives in pieces: whole lines are taken as they end, and a line that never
// ends is dropped once past the bound, not kept growing; the line after it still counts.
TEST(LocalSocketNotificationLines, WholeLinesAreTakenAndAnEndlessOneIsDropped) {
    const QByteArray longer(LocalSocketNotificationCenter::MAX_LINE + 1, 'x');
    struct Case {
        const char* what;
        QList<QByteArray> pieces;
        QList<QByteArray> lines;
    };
    const Case cases[] = {
        {"one line", {"show\n"}, {"show"}},
        {"a line in two pieces", {"sh", "ow\nnext"}, {"show"}},
        {"two lines at once", {"a\nb\n"}, {"a", "b"}},
        {"an endless line, then a name", {longer, longer, "tail\nshow\n"}, {"show"}},
        {"a line just past the bound", {longer + "\nshow\n"}, {"show"}},
    };
    for (const Case& c : cases) {
        QByteArray buffer;
        bool dropping = false;
        QList<QByteArray> lines;
        for (const QByteArray& piece : c.pieces) {
            buffer.append(piece);
            lines += LocalSocketNotificationCenter::takeLines(buffer, dropping);
            EXPECT_LE(buffer.size(), LocalSocketNotificationCenter::MAX_LINE + piece.size()) << c.what;
            EXPECT_LE(buffer.size(), 2 * LocalSocketNotificationCenter::MAX_LINE) << c.what;
        }
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

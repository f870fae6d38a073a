#include "linux/LinuxInstanceRegistry.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace murmelo;
using linuxdesktop::LinuxInstanceRegistry;

namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class LinuxInstanceRegistryTest : public ::testing::Test {
protected:
    test::TestEnvironment env;
};

TEST_F(LinuxInstanceRegistryTest, TheFirstClaimHoldsTheLockAndNamesItself) {
    LinuxInstanceRegistry registry;
    EXPECT_TRUE(registry.claim("com.local.murmelo").isOnlyCopy);
    EXPECT_EQ(contents(LinuxInstanceRegistry::lockPath("com.local.murmelo")),
              QByteArray::number(qint64(::getpid())) + '\n');
}

TEST_F(LinuxInstanceRegistryTest, ALockFileLeftByADeadCopyDoesNotBlock) {
    const QString path = LinuxInstanceRegistry::lockPath("com.local.murmelo");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("999999\n");
    }
    LinuxInstanceRegistry registry;
    EXPECT_TRUE(registry.claim("com.local.murmelo").isOnlyCopy);
}

TEST_F(LinuxInstanceRegistryTest, ALiveHolderIsNamedAndOtherIdentifiersAreFree) {
    const QByteArray path = QFile::encodeName(LinuxInstanceRegistry::lockPath("com.local.murmelo"));
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another copy: locks, names itself, and holds on until told to go.
        ::close(release[1]);
        ::close(ready[0]);
        int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        (void)!::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
        (void)!::write(ready[1], "x", 1);
        char c;
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);

    LinuxInstanceRegistry registry;
    const auto claim = registry.claim("com.local.murmelo");
    EXPECT_FALSE(claim.isOnlyCopy);
    EXPECT_EQ(claim.otherPid, qint64(child));
    LinuxInstanceRegistry other;
    EXPECT_TRUE(other.claim("com.local.murmelo.dev").isOnlyCopy);

    // Once the holder is gone the next claim wins.
    ::close(release[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(registry.claim("com.local.murmelo").isOnlyCopy);
    ::close(ready[0]);
}

// Something planted at the lock's name (a link to a file of the person's, a dangling link, a
// pipe, a folder, a second name of another file) is set aside unfollowed, the file written is
// a new one of ours, and the lock it holds keeps a second claim out.
TEST_F(LinuxInstanceRegistryTest, WhatIsPlantedAtTheLockIsSetAsideAndTheLockStillHolds) {
    enum class Plant { link, dangling, pipe, folder, hardLink };
    const QString path = LinuxInstanceRegistry::lockPath("com.local.murmelo");
    const QString theirs = QFileInfo(path).absolutePath() + "/../theirs.txt";
    for (const Plant plant : {Plant::link, Plant::dangling, Plant::pipe, Plant::folder, Plant::hardLink}) {
        SCOPED_TRACE(int(plant));
        QFile::remove(path);
        QFile::remove(path + ".set-aside-1");
        QDir(path + ".set-aside-1").removeRecursively();
        QFile::remove(theirs);
        {
            QFile f(theirs);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("theirs\n");
        }
        const QByteArray at = QFile::encodeName(path);
        switch (plant) {
        case Plant::link: ASSERT_TRUE(QFile::link(theirs, path)); break;
        case Plant::dangling: ASSERT_TRUE(QFile::link(theirs + ".never", path)); break;
        case Plant::pipe: ASSERT_EQ(::mkfifo(at.constData(), 0600), 0); break;
        case Plant::folder: ASSERT_TRUE(QDir().mkdir(path)); break;
        case Plant::hardLink: ASSERT_EQ(::link(QFile::encodeName(theirs).constData(), at.constData()), 0); break;
        }
        {
            LinuxInstanceRegistry registry;
            const auto claim = registry.claim("com.local.murmelo");
            EXPECT_TRUE(claim.isOnlyCopy);
            EXPECT_EQ(claim.setAsideAs, path + ".set-aside-1");
            EXPECT_TRUE(QFileInfo::exists(path + ".set-aside-1") || QFileInfo(path + ".set-aside-1").isSymLink());
            struct stat st {};
            ASSERT_EQ(::lstat(at.constData(), &st), 0);
            // Read only a plain file: a pipe left there would hold the read.
            ASSERT_TRUE(S_ISREG(st.st_mode)) << "still planted";
            EXPECT_EQ(st.st_nlink, 1u);
            EXPECT_EQ(contents(path), QByteArray::number(qint64(::getpid())) + '\n');
            EXPECT_EQ(contents(theirs), QByteArray("theirs\n"));
            EXPECT_FALSE(QFileInfo::exists(theirs + ".never"));
            // Another process's claim meets the lock.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                LinuxInstanceRegistry second;
                const auto other = second.claim("com.local.murmelo");
                ::_exit(!other.isOnlyCopy && other.otherPid == qint64(::getppid()) ? 0 : 1);
            }
            int status = -1;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a second claim was let in";
        }
    }
}

}  // namespace

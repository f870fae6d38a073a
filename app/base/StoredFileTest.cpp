#include "base/StoredFile.h"

#include "FileSizeLimit.h"
#include "TestEnvironment.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace murmelo;
using test::modeOf;
using test::readFile;
using test::writeFile;

namespace {

QStringList entries(const QString& dir) { return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot); }

bool isLink(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(StoredFileTest, WriteReplacesTheFileWholeReadableByTheUserAlone) {
    test::TestEnvironment env;
    const QString dir = env.root() + "/data/Murmelo/sub";
    const QString path = dir + "/store.json";
    ASSERT_EQ(StoredFile::write(path, "first"), QString());
    EXPECT_EQ(modeOf(dir), 0700u);
    ::chmod(QFile::encodeName(path).constData(), 0644);
    ASSERT_EQ(StoredFile::write(path, "second, longer"), QString());
    EXPECT_EQ(readFile(path), "second, longer");
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(entries(dir), QStringList{"store.json"});  // no temporary left behind
    const StoredFile::Contents back = StoredFile::read(path, 100);
    EXPECT_TRUE(back.ok());
    EXPECT_EQ(back.bytes, "second, longer");
}

TEST(StoredFileTest, ALinkWhereTheStoreLivesIsSetAsideNeverFollowed) {
    test::TestEnvironment env;
    const QString dir = env.root() + "/data/Murmelo";
    const QString target = env.root() + "/home/notes.txt";
    writeFile(target, "the user's own file");
    ::chmod(QFile::encodeName(target).constData(), 0644);

    for (const bool reading : {false, true}) {
        SCOPED_TRACE(reading ? "read" : "write");
        const QString path = dir + (reading ? "/read.json" : "/write.json");
        QDir().mkpath(dir);
        ASSERT_TRUE(QFile::link(target, path));
        if (reading) {
            const StoredFile::Contents c = StoredFile::read(path, 1 << 20);
            EXPECT_EQ(c.status, StoredFile::Contents::Status::SetAside);
            EXPECT_TRUE(c.bytes.isEmpty());
            EXPECT_TRUE(isLink(c.asidePath)) << c.asidePath.toStdString();
            EXPECT_FALSE(QFileInfo::exists(path));
        } else {
            ASSERT_EQ(StoredFile::write(path, "history"), QString());
            EXPECT_FALSE(isLink(path));
            EXPECT_EQ(readFile(path), "history");
            const QStringList aside = QDir(dir).entryList({"write.json.link-*"}, QDir::System | QDir::Files);
            ASSERT_EQ(aside.size(), 1);
            EXPECT_TRUE(isLink(dir + "/" + aside.first()));
        }
        EXPECT_EQ(readFile(target), "the user's own file");
        EXPECT_EQ(modeOf(target), 0644u);
    }
    EXPECT_TRUE(env.logContains("символическая ссылка"));
}

// An appended file (a log, a track) with whatever someone put at its path: only a plain
// file of ours is written, a link's target is neither written nor made, a pipe or a folder
// never holds the writer up; what stood there is set aside and the user keeps it.
TEST(StoredFileTest, AppendWritesOnlyIntoAPlainFileOfItsOwn) {
    test::TestEnvironment env;
    const QString dir = env.root() + "/state";
    QDir().mkpath(dir);
    const QString theirs = env.root() + "/theirs.txt";
    const QString dangling = env.root() + "/never-made.txt";
    const QString path = dir + "/track.jsonl";
    struct Case {
        const char* name;
        std::function<void()> plant;
        QByteArray before;  // what the path holds for us to append to
        const char* setAside;  // the tag of what was moved aside, or none
    } const cases[] = {
        {"absent", [] {}, "", nullptr},
        {"our own file", [&] { writeFile(path, "old\n"); }, "old\n", nullptr},
        {"a link to another file", [&] { ASSERT_TRUE(QFile::link(theirs, path)); }, "", "link"},
        {"a dangling link", [&] { ASSERT_TRUE(QFile::link(dangling, path)); }, "", "link"},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }, "", "bad"},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(path)); }, "", "bad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& e : entries(dir)) {
            QFile::remove(dir + "/" + e);
            QDir(dir + "/" + e).removeRecursively();
        }
        writeFile(theirs, "theirs\n");
        c.plant();
        const int fd = StoredFile::openAppend(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "new\n", 4), 4);
        ::close(fd);
        EXPECT_EQ(readFile(path), c.before + "new\n");
        EXPECT_FALSE(isLink(path));
        EXPECT_EQ(modeOf(path), c.before.isEmpty() ? 0600u : modeOf(path));
        EXPECT_EQ(readFile(theirs), "theirs\n");
        EXPECT_FALSE(QFileInfo::exists(dangling));
        EXPECT_EQ(entries(dir).size(), c.setAside ? 2 : 1) << entries(dir).join(' ').toStdString();
        if (c.setAside) EXPECT_TRUE(entries(dir).filter(QString("track.jsonl.") + c.setAside + "-").size() == 1);
    }
}

TEST(StoredFileTest, AFailedWriteOrRenameLeavesTheOldFileWholeAndSaysWhy) {
    test::TestEnvironment env;
    const QString dir = env.root() + "/data/Murmelo";
    const QString path = dir + "/store.json";
    ASSERT_EQ(StoredFile::write(path, "old contents"), QString());
    {
        test::FileSizeLimit limit(8);
        const QString error = StoredFile::write(path, QByteArray(4096, 'x'));
        EXPECT_TRUE(error.startsWith("store.json: ")) << error.toStdString();
    }
    EXPECT_EQ(readFile(path), "old contents");
    EXPECT_EQ(entries(dir), QStringList{"store.json"});

    // A folder where the file should be: the rename fails, and the folder stays as it was.
    const QString blocked = dir + "/blocked.json";
    writeFile(blocked + "/inside", "kept");
    EXPECT_FALSE(StoredFile::write(blocked, "new").isEmpty());
    EXPECT_EQ(readFile(blocked + "/inside"), "kept");
    EXPECT_EQ(entries(dir), (QStringList{"blocked.json", "store.json"}));
}

TEST(StoredFileTest, ReadTakesOnlyAPlainFileWithinItsBound) {
    test::TestEnvironment env;
    const QString dir = env.root() + "/data/Murmelo";
    QDir().mkpath(dir);
    const QString fifo = dir + "/pipe.json";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    writeFile(dir + "/exact.json", QByteArray(16, 'a'));
    writeFile(dir + "/over.json", QByteArray(17, 'b'));
    writeFile(dir + "/empty.json", QByteArray());
    using S = StoredFile::Contents::Status;
    const struct {
        const char* name;
        S status;
        qsizetype bytes;
    } cases[] = {
        {"absent.json", S::Absent, 0},
        {"empty.json", S::Read, 0},
        {"exact.json", S::Read, 16},
        {"over.json", S::SetAside, 0},
        {"pipe.json", S::SetAside, 0},  // never waits for a writer
    };
    // A file the user may keep as it is (a meeting's text) is read the same way and moved
    // nowhere: what may not be read fails and stays.
    ASSERT_TRUE(QFile::link(dir + "/exact.json", dir + "/link.json"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StoredFile::Contents got = StoredFile::readInPlace(dir + "/" + c.name, 16);
        EXPECT_EQ(got.status, c.status == S::SetAside ? S::Failed : c.status);
        EXPECT_EQ(got.bytes.size(), c.bytes);
        if (c.status == S::SetAside) EXPECT_TRUE(QFileInfo(dir + "/" + c.name).exists());
    }
    EXPECT_EQ(StoredFile::readInPlace(dir + "/link.json", 16).status, S::Failed);
    EXPECT_TRUE(QFileInfo(dir + "/link.json").isSymLink());
    EXPECT_EQ(QDir(dir).entryList({"*.bad-*", "*.link-*"}, QDir::Files | QDir::System), QStringList());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StoredFile::Contents got = StoredFile::read(dir + "/" + c.name, 16);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.bytes.size(), c.bytes);
        if (c.status == S::SetAside) {
            EXPECT_FALSE(QFileInfo::exists(dir + "/" + c.name));
            EXPECT_TRUE(got.asidePath.startsWith(dir + "/" + c.name + ".bad-")) << got.asidePath.toStdString();
        }
    }
    const QStringList aside = QDir(dir).entryList({"over.json.bad-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(dir + "/" + aside.first()), QByteArray(17, 'b'));  // the user keeps the original
    EXPECT_EQ(modeOf(dir + "/" + aside.first()), 0600u);
    EXPECT_TRUE(env.logContains("17 байт при пределе 16"));
}

}  // namespace

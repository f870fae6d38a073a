#include "XdgLoginItem.h"

#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace murmelo;

namespace {

// A link where the autostart entry lives is moved aside, never written through: the file it
// points at stays as it was, and the entry becomes a file of its own.
TEST(XdgLoginItemTest, ALinkWhereTheEntryLivesIsMovedAsideNotWrittenThrough) {
    QTemporaryDir root;
    Folders::overrideRoot(root.path());
    const QString target = root.path() + "/own.desktop";
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own entry\n");
    }
    QDir().mkpath(Folders::autostart());
    ASSERT_TRUE(QFile::link(target, XdgLoginItem::entryPath()));
    XdgLoginItem item;
    EXPECT_EQ(item.registerItem(), std::nullopt);
    EXPECT_FALSE(QFileInfo(XdgLoginItem::entryPath()).isSymLink());
    EXPECT_TRUE(QFileInfo(XdgLoginItem::entryPath() + ".link").isSymLink());
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    QFile own(target);
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_EQ(own.readAll(), "the user's own entry\n");
    Folders::clearOverride();
}

// A pipe where the entry lives is no entry: asking for the state never waits on it, and
// registering replaces it with a file of its own, readable by the desktop's session.
TEST(XdgLoginItemTest, APipeWhereTheEntryLivesNeitherHoldsUpNorStays) {
    QTemporaryDir root;
    Folders::overrideRoot(root.path());
    QDir().mkpath(Folders::autostart());
    ASSERT_EQ(::mkfifo(QFile::encodeName(XdgLoginItem::entryPath()).constData(), 0600), 0);
    XdgLoginItem item;
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    EXPECT_EQ(item.registerItem(), std::nullopt);
    const QFileInfo entry(XdgLoginItem::entryPath());
    EXPECT_TRUE(entry.isFile());
    EXPECT_EQ(entry.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::WriteGroup), QFile::ReadOther);
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    Folders::clearOverride();
}

}  // namespace

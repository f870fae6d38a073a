#include "linux/FileManagerReveal.h"

#include "DesktopHarness.h"
#include "SessionBusMock.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <gtest/gtest.h>

using murmelo::linuxdesktop::revealInFileManager;

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// The first argument (the list of URIs) of each call of the method the mock recorded.
QStringList urisCalled(const QString& method) {
    const QDBusMessage r =
        murmelo::test::callSessionMock(kService, kFileManagerPath, QStringLiteral("GetMethodCalls"), {method});
    QStringList out;
    if (r.type() != QDBusMessage::ReplyMessage) return {QStringLiteral("<error>")};
    const QDBusArgument calls = r.arguments().at(0).value<QDBusArgument>();
    calls.beginArray();
    while (!calls.atEnd()) {
        qulonglong when = 0;
        QVariantList args;
        calls.beginStructure();
        calls >> when >> args;
        calls.endStructure();
        out << args.at(0).toStringList();
    }
    calls.endArray();
    return out;
}

}  // namespace

// The file manager on the test desktop's session bus, played by python3-dbusmock; without it
// the folder goes to the desktop's default handler.
TEST(DesktopFileManagerReveal, ShowsTheFileOrTheFolderElseOpensTheFolder) {
    if (!murmelo::test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
    QList<QUrl> opened;
    const auto opener = [&](const QUrl& url) {
        opened << url;
        return true;
    };
    EXPECT_TRUE(revealInFileManager(QStringLiteral("/tmp/m/a b/notes.md"), QStringLiteral("/tmp/m/a b"), opener));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/m/a b"))})) << "no file manager: the folder";
    EXPECT_FALSE(revealInFileManager(std::nullopt, QStringLiteral("/tmp/m"), [](const QUrl&) { return false; }));

    QProcess mock;
    mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mock.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                                                     kService, kFileManagerPath, kService});
    ASSERT_TRUE(mock.waitForStarted(10000));
    ASSERT_TRUE(murmelo::test::waitUntil(
        [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value(); }, 30));
    for (const QString& method : {QStringLiteral("ShowItems"), QStringLiteral("ShowFolders")}) {
        const QDBusMessage r = murmelo::test::callSessionMock(kService, kFileManagerPath, QStringLiteral("AddMethod"),
                                                     {kService, method, QStringLiteral("ass"), QString(), QString()});
        ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    }
    opened.clear();
    EXPECT_TRUE(revealInFileManager(QStringLiteral("/tmp/m/a b/notes.md"), QStringLiteral("/tmp/m/a b"), opener));
    EXPECT_TRUE(revealInFileManager(std::nullopt, QStringLiteral("/tmp/m/a b"), opener));
    EXPECT_EQ(urisCalled(QStringLiteral("ShowItems")), (QStringList{"file:///tmp/m/a%20b/notes.md"}));
    EXPECT_EQ(urisCalled(QStringLiteral("ShowFolders")), (QStringList{"file:///tmp/m/a%20b"}));
    EXPECT_TRUE(opened.isEmpty());

    mock.terminate();
    mock.waitForFinished(10000);
}

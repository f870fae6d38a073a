#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace murmelo;

namespace {

// Sets an environment variable for the scope (none: unset) and puts back what was there.
struct Env {
    const char* name;
    std::optional<QByteArray> previous;
    Env(const char* n, const std::optional<QByteArray>& value) : name(n) {
        if (qEnvironmentVariableIsSet(name)) previous = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~Env() {
        if (previous)
            qputenv(name, *previous);
        else
            qunsetenv(name);
    }
};

mode_t modeOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

}  // namespace

// The session's folder is used only when it is the user's own and closed; otherwise the
// user's private folder in the temporary one, and where someone else got that name first, a
// folder of mkdtemp's. Never the shared temporary folder itself.
TEST(Folders, TheRuntimeFolderIsAlwaysTheUsersOwnAndClosed) {
    const QString mine = QStringLiteral("murmelo-") + QString::number(::geteuid());
    struct Case {
        const char* what;
        std::function<void(const QString& root)> setUp;  // root holds "run" and "tmp"
        bool session;        // the session's folder is the answer
        bool named;          // else "<tmp>/murmelo-<uid>"; else a fresh "murmelo-<uid>-XXXXXX"
    };
    const Case cases[] = {
        {"the session's own closed folder", [](const QString&) {}, true, false},
        {"a session folder open to others", [](const QString& r) { ::chmod(QFile::encodeName(r + "/run").constData(), 0755); },
         false, true},
        {"no session folder", [](const QString& r) { QDir(r + "/run").removeRecursively(); }, false, true},
        {"the name in the temporary folder is a planted link",
         [mine](const QString& r) {
             QDir(r + "/run").removeRecursively();
             QDir().mkpath(r + "/elsewhere");
             ::chmod(QFile::encodeName(r + "/elsewhere").constData(), 0700);
             QFile::link(r + "/elsewhere", r + "/tmp/" + mine);
         },
         false, false},
        {"the name in the temporary folder is open to others",
         [mine](const QString& r) {
             QDir(r + "/run").removeRecursively();
             QDir().mkpath(r + "/tmp/" + mine);
             ::chmod(QFile::encodeName(r + "/tmp/" + mine).constData(), 0777);
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString root = dir.path();
        QDir().mkpath(root + "/run");
        QDir().mkpath(root + "/tmp");
        ::chmod(QFile::encodeName(root + "/run").constData(), 0700);
        c.setUp(root);
        Env session("XDG_RUNTIME_DIR", (root + "/run").toUtf8());
        Env tmp("TMPDIR", (root + "/tmp").toUtf8());
        const QString runtime = Folders::runtime();
        EXPECT_TRUE(Folders::isPrivateFolder(runtime)) << runtime.toStdString();
        EXPECT_EQ(modeOf(runtime), 0700u);
        if (c.session) {
            EXPECT_EQ(runtime, root + "/run");
        } else if (c.named) {
            EXPECT_EQ(runtime, root + "/tmp/" + mine);
        } else {
            EXPECT_TRUE(runtime.startsWith(root + "/tmp/" + mine + "-")) << runtime.toStdString();
            EXPECT_EQ(Folders::runtime(), runtime);  // one folder for the life of the process
        }
    }
}

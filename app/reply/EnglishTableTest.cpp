// The English table holds every key the AI and screen-reply texts ask for: a key it lacks is a
// Russian text in the middle of the English interface.
#include "ai/QuickActionID.h"
#include "base/DevPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(EnglishTable, HoldsEveryKeyOfTheAiAndReplyTexts) {
    const QString root = murmeloSourceRoot();
    QSet<QString> english;
    static const QRegularExpression entry(QStringLiteral("^\"([^\"]+)\"\\s*="), QRegularExpression::MultilineOption);
    for (auto it = entry.globalMatch(readAll(root + QStringLiteral("/resources/en.lproj/Localizable.strings"))); it.hasNext();)
        english.insert(it.next().captured(1));
    ASSERT_FALSE(english.isEmpty());

    static const QRegularExpression use(QStringLiteral("\\bL\\(\\s*QStringLiteral\\(\"([^\"]+)\"\\)"));
    QStringList missing;
    int used = 0;
    for (const char* folder : {"/app/ai", "/app/reply"}) {
        QDirIterator files(root + QLatin1String(folder), {QStringLiteral("*.cpp")}, QDir::Files);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.endsWith(QLatin1String("Test.cpp"))) continue;
            for (auto it = use.globalMatch(readAll(path)); it.hasNext();) {
                const QString key = it.next().captured(1);
                ++used;
                // A key completed at run time: one per action.
                if (key.endsWith(QLatin1Char('.'))) {
                    for (QuickActionID action : QuickActionIDs::allCases())
                        if (!english.contains(key + QuickActionIDs::rawValue(action))) missing << key + QuickActionIDs::rawValue(action);
                    continue;
                }
                if (!english.contains(key)) missing << key + QStringLiteral(" (") + QFileInfo(path).fileName() + u')';
            }
        }
    }
    EXPECT_GT(used, 50);
    EXPECT_EQ(missing.join(QLatin1Char('\n')).toStdString(), "");
}

}  // namespace

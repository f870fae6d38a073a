// The first launch of the real program in a fresh home: the onboarding decides a full run and
// writes the first settings through their owners, once; its window shows after the event tap
// is up; the preview writes nothing.
#include "DesktopHarness.h"
#include "base/Defaults.h"

#include <QVariant>
#include <gtest/gtest.h>

using namespace murmelo;

namespace {

QString settingsPath(const test::DesktopProgram& program) {
    return program.home() + QStringLiteral("/config/Murmelo/defaults.json");
}

TEST(DesktopOnboarding, AFreshHomeGetsAFullRunWithItsFirstSettingsOnceAndThePreviewWritesNone) {
    if (!test::DesktopTarget::available()) GTEST_SKIP() << "needs the test desktop (scripts/desktop-session)";
    // A fresh home: the markers named false, so that the harness does not mark the
    // introduction as done.
    const char* fresh = R"({"onboarding.firstRun.completed.v1": false, "onboarding.firstRun.shown.v1": false})";
    test::DesktopProgram program;
    ASSERT_TRUE(program.start(fresh, test::DesktopProgram::Model::none)) << program.log().toStdString();
    // The test desktop has a microphone and grants accessibility: only the decision is fixed.
    EXPECT_TRUE(program.log().contains(QStringLiteral("онбординг: решение=full, микрофон=")))
        << program.log().toStdString();
    EXPECT_FALSE(program.log().contains(QStringLiteral("заглушка: onboarding")));
    // The settings before the tap, which reads the hotkeys they set; the window after it.
    const QString log = program.log();
    const qsizetype decided = log.indexOf(QStringLiteral("онбординг: решение=full"));
    const qsizetype tap = log.indexOf(QStringLiteral("event-tap установлен · диктовка: "));
    const qsizetype shown = log.indexOf(QStringLiteral("onboarding: window visible=true"));
    EXPECT_TRUE(decided >= 0 && tap > decided && shown > tap) << log.toStdString();
    ASSERT_TRUE(program.end());
    {
        const Defaults stored(settingsPath(program));
        struct Expected {
            const char* key;
            QVariant value;  // typed as the store keeps it
        };
        for (const Expected& e : {Expected{"onboarding.firstRun.started.v1", true},
                                  Expected{"onboarding.firstRun.completed.v1", false},
                                  Expected{"onboarding.firstRun.shown.v1", true},
                                  Expected{"selectedModelID", QStringLiteral("q5")},
                                  Expected{"murmelo.hotkeyCode", qint64(54)},
                                  Expected{"murmelo.commandHotkeyCode", qint64(61)},
                                  Expected{"murmelo.polishHotkeyCode", qint64(60)},
                                  Expected{"polishEnabled", false},
                                  Expected{"quickActions.enabled", true},
                                  Expected{"meetingHotkey", false},
                                  Expected{"clipboardEnabled", false},
                                  // The test desktop has the English and Russian layouts.
                                  Expected{"layoutSwitchEnabled", true},
                                  Expected{"orbStyle", QStringLiteral("light")},
                                  Expected{"presenceStyle", QStringLiteral("drop")}}) {
            const auto value = stored.object(QString::fromLatin1(e.key));
            ASSERT_TRUE(value) << e.key;
            EXPECT_EQ(value->typeId(), e.value.typeId()) << e.key;
            EXPECT_EQ(*value, e.value) << e.key;
        }
    }

    // The user changes two of them; the next start, still before the flow is done, decides a
    // full run again and writes none of the first settings over them.
    {
        Defaults stored(settingsPath(program));
        stored.set(QStringLiteral("murmelo.hotkeyCode"), qint64(55));
        stored.set(QStringLiteral("clipboardEnabled"), true);
    }
    ASSERT_TRUE(program.startAgain());
    EXPECT_EQ(program.log().count(QStringLiteral("онбординг: решение=full")), 2);
    ASSERT_TRUE(program.end());
    {
        const Defaults stored(settingsPath(program));
        EXPECT_EQ(stored.object(QStringLiteral("murmelo.hotkeyCode")), QVariant(qint64(55)));
        EXPECT_EQ(stored.realBool(QStringLiteral("clipboardEnabled")), true);
    }

    test::DesktopProgram preview;
    ASSERT_TRUE(preview.start(fresh, test::DesktopProgram::Model::none, {QStringLiteral("--onboarding-preview")}));
    ASSERT_TRUE(preview.end());
    const Defaults stored(settingsPath(preview));
    EXPECT_EQ(stored.realBool(QStringLiteral("onboarding.firstRun.completed.v1")), false);
    EXPECT_EQ(stored.realBool(QStringLiteral("onboarding.firstRun.shown.v1")), false);
    for (const QString& key : stored.keys())
        EXPECT_FALSE(key == QStringLiteral("onboarding.firstRun.started.v1") || key == QStringLiteral("murmelo.hotkeyCode") ||
                     key == QStringLiteral("polishEnabled") || key == QStringLiteral("orbStyle") ||
                     key == QStringLiteral("presenceStyle"))
            << key.toStdString();
}

}  // namespace

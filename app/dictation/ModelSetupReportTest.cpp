#include "dictation/ModelSetupReport.h"

#include "TestEnvironment.h"
#include "dictation/ModelMenuSection.h"

#include <gtest/gtest.h>

namespace murmelo {
namespace {

// The panel's notice and the menu's model line never claim a model the disk does not hold.
TEST(ModelSetupReportTest, TheNoticeAndTheMenuLineTellHowTheModelStands) {
    test::TestEnvironment env;
    ModelSetupReport report;
    int changes = 0;
    QObject::connect(&report, &ModelSetupReport::changed, [&] { ++changes; });
    EXPECT_EQ(modelNoticeText(report, true, false), QStringLiteral("Распознавание запускается…"));
    EXPECT_EQ(modelNoticeText(report, false, false), QStringLiteral("Нет голосовой модели — Настройки → Диктовка"));
    report.downloading(0.419);
    EXPECT_EQ(modelNoticeText(report, false, false), QStringLiteral("Голосовая модель скачивается: 41 %"));
    report.downloading(0.419);
    EXPECT_EQ(changes, 1);
    report.failed(QStringLiteral("нет подключения к интернету"));
    EXPECT_EQ(modelNoticeText(report, false, false), QStringLiteral("Модель не скачалась (нет подключения к интернету) — Настройки → Диктовка"));
    report.failed(QString());
    EXPECT_EQ(modelNoticeText(report, false, false), QStringLiteral("Модель не скачалась — Настройки → Диктовка"));
    report.clear();
    EXPECT_EQ(modelNoticeText(report, true, false), QStringLiteral("Распознавание запускается…"));
    // After the restarts were given up nothing is starting: the notice says what brings it back.
    EXPECT_EQ(modelNoticeText(report, true, true), QStringLiteral("Распознавание не запустилось — диктовка попробует снова"));
    EXPECT_EQ(modelNoticeText(report, false, true), QStringLiteral("Нет голосовой модели — Настройки → Диктовка"));
    EXPECT_EQ(changes, 4);

    ModelChoice model;
    model.id = QStringLiteral("q5");
    model.shortTitle = QStringLiteral("Whisper large-v3-turbo · Q5_0");
    const auto usable = [](bool on) { return [on](const ModelChoice&) { return on; }; };
    EXPECT_EQ(modelMenuLine(model, usable(true)), QStringLiteral("Модель: Whisper large-v3-turbo · Q5_0"));
    EXPECT_EQ(modelMenuLine(model, usable(false)), QStringLiteral("Модель: Whisper large-v3-turbo · Q5_0 — не скачана"));
    EXPECT_EQ(modelMenuLine(std::nullopt, usable(true)), QStringLiteral("Модель: —"));
}

}  // namespace
}  // namespace murmelo

#include "settings/meetings/PrefsVoiceModelsRow.h"

#include "LocalHttpServer.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "dictation/ModelAddress.h"
#include "meetings/DiarizeModels.h"
#include "settings/controls/PrefsKeycap.h"

#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

using namespace murmelo;

TEST(PrefsVoiceModelsRow, OffersTheDownloadShowsWhyItFailedAndHidesWhenTheModelsAreThere) {
    test::TestEnvironment env;
    test::LocalHttpServer server;  // knows no path: every file is "not found"
    const QString folder = env.root() + "/voice-models";
    test::ScopedEnv modelsEnv{DiarizeModels::FOLDER_ENVIRONMENT_KEY, folder.toUtf8()};
    test::ScopedEnv mirror{MODEL_MIRROR_ENV, server.url("").toString().toUtf8()};
    PrefsVoiceModelsRow row(Water{false, true});
    EXPECT_FALSE(row.downloadPill()->isHidden());
    EXPECT_TRUE(row.detailLabel()->text().startsWith("Чтобы различать собеседников, скачайте две модели"));

    row.downloadPill()->click();
    EXPECT_FALSE(row.downloadPill()->isEnabled()) << "one download at a time";
    ASSERT_TRUE(env.waitFor([&] { return row.downloadPill()->isEnabled(); }));
    EXPECT_TRUE(row.detailLabel()->text().startsWith("Не скачалось: сервер моделей ответил HTTP 404")) << row.detailLabel()->text().toStdString();
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    test::writeFile(DiarizeModels::segmentationPath(), "s");
    test::writeFile(DiarizeModels::embeddingPath(), "e");
    row.refresh();
    EXPECT_TRUE(row.downloadPill()->isHidden());
    EXPECT_TRUE(row.detailLabel()->text().startsWith("Модели на месте"));
}

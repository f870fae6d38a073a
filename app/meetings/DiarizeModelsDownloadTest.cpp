#include "meetings/DiarizeModelsDownload.h"

#include "LocalHttpServer.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "dictation/ModelAddress.h"
#include "meetings/DiarizeModels.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace murmelo;

TEST(DiarizeModelsDownload, TheCatalogNamesBothFilesWithTheirPublicHomeAndDigest) {
    const auto& files = DIARIZE_MODEL_FILES();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].name, DiarizeModels::SEGMENTATION_FILE);
    EXPECT_EQ(files[1].name, DiarizeModels::EMBEDDING_FILE);
    for (const DiarizeModelFile& f : files) {
        EXPECT_EQ(QUrl(f.url).scheme(), "https") << f.url.toStdString();
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(f.sha256).hasMatch()) << f.name.toStdString();
        EXPECT_GT(f.bytes, DiarizeModelsDownload::MIN_BYTES);
    }
}

TEST(DiarizeModelsDownload, OnlyMissingFilesAreFetchedAndABadOneNeverTakesItsPlace) {
    test::TestEnvironment env;
    test::LocalHttpServer server;
    const QString folder = env.root() + "/voice-models";
    test::ScopedEnv modelsEnv{DiarizeModels::FOLDER_ENVIRONMENT_KEY, folder.toUtf8()};
    test::ScopedEnv mirror{MODEL_MIRROR_ENV, server.url("").toString().toUtf8()};
    QDir().mkpath(folder);
    test::writeFile(DiarizeModels::segmentationPath(), "present");
    const DiarizeModelFile embedding = DIARIZE_MODEL_FILES()[1];
    // The published address redirects to storage, which serves something else.
    server.set(QUrl(embedding.url).path(), test::LocalHttpServer::redirect(server.url("/storage/e.onnx").toString().toUtf8()));
    server.set("/storage/e.onnx", {200, QByteArray(1500000, 'x')});

    EXPECT_FALSE(diarizeModelsPresent());
    DiarizeModelsDownload download;
    int done = 0;
    bool ok = true;
    std::optional<QString> message;
    double progress = 0;
    download.onProgress = [&](double f) { progress = std::max(progress, f); };
    download.onDone = [&](bool good, std::optional<QString> m) {
        ++done;
        ok = good;
        message = m;
    };
    download.start();
    ASSERT_TRUE(env.waitFor([&] { return done > 0; }));
    EXPECT_FALSE(ok);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->startsWith("контрольная сумма не сошлась")) << message->toStdString();
    EXPECT_EQ(server.requests(), 2);
    EXPECT_GT(progress, 0.0);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{DiarizeModels::SEGMENTATION_FILE});
    EXPECT_EQ(test::readFile(DiarizeModels::segmentationPath()), "present");
    EXPECT_TRUE(env.logContains("встреча/голоса: модель wespeaker_en_voxceleb_CAM++.onnx не скачалась - "));

    // With both in place nothing is fetched.
    test::writeFile(DiarizeModels::embeddingPath(), "present");
    EXPECT_TRUE(diarizeModelsPresent());
    DiarizeModelsDownload again;
    bool finished = false;
    again.onDone = [&](bool good, std::optional<QString>) { finished = good; };
    again.start();
    EXPECT_TRUE(finished);
    EXPECT_EQ(server.requests(), 2);
}

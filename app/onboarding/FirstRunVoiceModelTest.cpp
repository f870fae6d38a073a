#include "onboarding/FirstRunVoiceModel.h"

#include "LocalHttpServer.h"
#include "TestEnvironment.h"
#include "TestFiles.h"
#include "base/Defaults.h"
#include "dictation/DictationSeam.h"
#include "dictation/ServerManager.h"
#include "onboarding/VoiceModelTestSupport.h"
#include "onboarding/OnboardingContract.h"
#include "onboarding/OnboardingModelStatus.h"
#include "platform/MainQueue.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace murmelo;
using Phase = VoiceModelPreparationPhase;

namespace {

using test::serverConfig;

QByteArray noise(quint32 seed, int size) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes) c = char(random.bounded(256));
    return bytes;
}

// A transfer that ends at once without a message, as none of the real ones do.
class SilentFailure : public Downloader {
public:
    using Downloader::Downloader;
    void start(const QUrl&, const QString&, const std::optional<QString>&) override {
        MainQueue::shared().post([this] { onDone(false, std::nullopt); });
    }
};

struct Seen {
    Phase phase;
    double progress;
    qint64 received, expected;
    QString amount;
};

// The first model over a test catalog served on this machine: "q5" is 1,048,575 bytes of
// noise sent without a length, "tiny" is another model a user may pick in the settings.
class FirstRunVoiceModelTest : public ::testing::Test {
protected:
    FirstRunVoiceModelTest() {
        seam.refreshModelMenu = [this] { ++menuRefreshes; };
        q5 = *modelWithID("q5");
        q5.url = http.url("/q5").toString();
        q5.sha256 = test::sha(q5File);
        tiny = *modelWithID("tiny");
        tiny.url = http.url("/tiny").toString();
        http.set("/q5", {200, q5File, false});
        catalog = {tiny, q5};
    }

    std::unique_ptr<FirstRunVoiceModel> make(bool silentFailure = false) {
        FirstRunVoiceModel::Environment e;
        e.catalog = [this] { return catalog; };
        e.server = &server;
        e.minimumBytes = 10000;
        if (silentFailure)
            e.makeDownloader = [](qint64 minimum) { return std::make_unique<SilentFailure>(minimum); };
        auto model = std::make_unique<FirstRunVoiceModel>(defaults, e);
        QObject::connect(model.get(), &FirstRunVoiceModel::changed, [this, m = model.get()] {
            seen.push_back({m->phase(), m->progress(), m->receivedBytes(), m->expectedBytes(), onboardingModelAmount(*m)});
        });
        return model;
    }
    bool settled(FirstRunVoiceModel& m) {
        return env.waitFor([&] { return !m.downloading(); });
    }
    bool requested() const { return defaults.boolValue(OnboardingContract::modelRequestedKey); }
    int serverStarts() const { return env.logText().count("нет бинаря whisper-server"); }
    QString modelsDir() const { return env.root() + "/models"; }

    test::TestEnvironment env;
    Defaults defaults;
    ScopedService<Defaults> defaultsScope{defaults};
    DictationSeam seam;
    ScopedService<DictationSeam> seamScope{seam};
    test::LocalHttpServer http;
    ServerManager server{serverConfig(env.root())};
    const QByteArray q5File = noise(5, 1048575);
    ModelChoice q5, tiny;
    QList<ModelChoice> catalog;
    int menuRefreshes = 0;
    std::vector<Seen> seen;
};

}  // namespace

TEST_F(FirstRunVoiceModelTest, AFirstDownloadSelectsStartsAndAnnouncesTheModel) {
    auto model = make();
    model->requestPreparation(false);
    // Chosen before a byte arrives, and start-up leaves the model to onboarding meanwhile.
    EXPECT_EQ(currentSelectedID(), "q5");
    EXPECT_TRUE(requested());
    EXPECT_TRUE(model->isManagingModelSetup());
    ASSERT_TRUE(settled(*model));

    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().amount, "Скачано 0 из 547 МБ");
    const Seen* lastDownloading = nullptr;
    bool verified = false;
    for (const Seen& s : seen) {
        if (s.phase == Phase::downloading && s.received > 0) {
            // No length was announced: no fraction, a negative total, as the transfer reports.
            EXPECT_EQ(s.progress, 0);
            EXPECT_EQ(s.expected, -1);
            lastDownloading = &s;
        }
        verified = verified || s.phase == Phase::verifying;
    }
    ASSERT_NE(lastDownloading, nullptr);
    EXPECT_EQ(lastDownloading->received, 1048575);
    EXPECT_EQ(lastDownloading->amount, "Скачано 1 из 547 МБ");
    EXPECT_TRUE(verified);

    EXPECT_EQ(model->phase(), Phase::ready);
    EXPECT_EQ(model->progress(), 1.0);
    EXPECT_EQ(model->receivedBytes(), 1048575);
    EXPECT_EQ(model->expectedBytes(), 1048575);
    EXPECT_EQ(test::readFile(modelsDir() + "/" + q5.filename), q5File);
    EXPECT_FALSE(requested());
    EXPECT_EQ(currentSelectedID(), "q5");
    EXPECT_EQ(serverStarts(), 1);
    EXPECT_EQ(menuRefreshes, 1);
    EXPECT_FALSE(model->isManagingModelSetup());
    EXPECT_EQ(onboardingModelAmount(*model), "Скачано 547 из 547 МБ");
}

TEST_F(FirstRunVoiceModelTest, FailuresKeepTheRequestAndReachTheUserOnlyWhenUnattended) {
    struct Case {
        const char* name;
        bool silent;         // the transfer ends without a message
        bool completedFlow;  // the onboarding flow was finished before
        QString errorText;
        int unattended;
    };
    const std::vector<Case> cases{
        {"no message, during the flow", true, false, "Проверьте подключение и попробуйте ещё раз.", 0},
        {"no message, after the flow", true, true, "Проверьте подключение и попробуйте ещё раз.", 1},
        {"server error, after the flow", false, true, "сервер моделей ответил HTTP 404, получено ", 1},
    };
    http.set("/q5", {404, {}});
    for (const Case& c : cases) {
        defaults.set(OnboardingContract::completedKey, c.completedFlow);
        auto model = make(c.silent);
        int unattended = 0;
        model->onUnattendedFailure = [&] { ++unattended; };
        model->requestPreparation(false);
        ASSERT_TRUE(settled(*model)) << c.name;
        env.runPending();
        EXPECT_EQ(model->phase(), Phase::failed) << c.name;
        EXPECT_TRUE(model->errorText().startsWith(c.errorText)) << c.name << ": " << model->errorText().toStdString();
        EXPECT_EQ(onboardingModelAmount(*model), "Проверьте подключение") << c.name;
        EXPECT_TRUE(requested()) << c.name;
        EXPECT_EQ(currentSelectedID(), "q5") << c.name;
        EXPECT_EQ(unattended, c.unattended) << c.name;
        EXPECT_EQ(serverStarts(), 0) << c.name;
    }

    // A retry fetches it once the server has it.
    http.set("/q5", {200, q5File});
    auto model = make();
    model->beginIfRequested();
    EXPECT_EQ(model->phase(), Phase::downloading);
    const size_t announced = seen.size();
    model->retry();  // while it runs: nothing more
    EXPECT_EQ(seen.size(), announced);
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(model->phase(), Phase::ready);
    EXPECT_EQ(serverStarts(), 1);
}

TEST_F(FirstRunVoiceModelTest, ALaunchAfterAnInterruptedDownloadStartsItAgainFromZero) {
    http.set("/q5", {200, q5File, true, 400000});
    {
        auto interrupted = make();
        interrupted->requestPreparation(false);
        ASSERT_TRUE(env.waitFor([&] { return interrupted->receivedBytes() > 0; }));
    }  // the program quits mid-way
    env.runPending();
    EXPECT_TRUE(requested());
    http.set("/q5", {200, q5File, false});
    seen.clear();
    auto relaunched = make();
    EXPECT_TRUE(relaunched->isManagingModelSetup());
    relaunched->beginIfRequested();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().phase, Phase::downloading);
    EXPECT_EQ(seen.front().received, 0);
    ASSERT_TRUE(settled(*relaunched));
    EXPECT_EQ(relaunched->phase(), Phase::ready);
    EXPECT_EQ(test::readFile(modelsDir() + "/" + q5.filename), q5File);
}

TEST_F(FirstRunVoiceModelTest, AModelChosenInTheSettingsMeanwhileStaysChosen) {
    test::writeFile(modelsDir() + "/" + tiny.filename, "a model the user has");

    // Picked while "q5" is on its way: it arrives, and the choice stands.
    auto model = make();
    model->requestPreparation(false);
    setSelectedID("tiny");
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(model->phase(), Phase::ready);
    EXPECT_EQ(currentSelectedID(), "tiny");
    EXPECT_FALSE(requested());
    EXPECT_EQ(serverStarts(), 0);
    EXPECT_EQ(test::readFile(modelsDir() + "/" + q5.filename), q5File);

    // Picked after a launch that was cut short: the next launch does not fetch "q5" over it.
    QFile::remove(modelsDir() + "/" + q5.filename);
    defaults.set(OnboardingContract::modelRequestedKey, true);
    const int requests = http.requests();
    auto relaunched = make();
    relaunched->beginIfRequested();
    EXPECT_EQ(relaunched->phase(), Phase::ready);
    EXPECT_TRUE(relaunched->usesExistingModel());
    EXPECT_EQ(currentSelectedID(), "tiny");
    EXPECT_FALSE(requested());
    EXPECT_FALSE(relaunched->downloading());
    EXPECT_EQ(http.requests(), requests);
}

TEST_F(FirstRunVoiceModelTest, AnExistingDownloadedSelectionIsAdoptedWhenAskedTo) {
    struct Case {
        const char* name;
        QString selected;
        bool onDisk;
        bool adopted;
    };
    const std::vector<Case> cases{
        {"downloaded tiny", "tiny", true, true},
        {"tiny not downloaded", "tiny", false, false},
        {"unknown selection", "gone", true, false},
    };
    for (const Case& c : cases) {
        defaults.set(OnboardingContract::modelRequestedKey, false);
        QFile::remove(modelsDir() + "/" + q5.filename);
        QFile::remove(modelsDir() + "/" + tiny.filename);
        if (c.onDisk) test::writeFile(modelsDir() + "/" + tiny.filename, "tiny");
        setSelectedID(c.selected);
        const int requestsBefore = http.requests();
        auto model = make();
        model->requestPreparation(true);
        if (c.adopted) {
            EXPECT_EQ(model->phase(), Phase::ready) << c.name;
            EXPECT_TRUE(model->usesExistingModel()) << c.name;
            EXPECT_EQ(model->receivedBytes(), 0) << c.name;
            EXPECT_FALSE(requested()) << c.name;
            EXPECT_EQ(currentSelectedID(), c.selected) << c.name;
            EXPECT_EQ(onboardingModelAmount(*model), "Whisper tiny") << c.name;
            EXPECT_FALSE(model->downloading()) << c.name;
        } else {
            EXPECT_EQ(currentSelectedID(), "q5") << c.name;
            ASSERT_TRUE(settled(*model)) << c.name;
            EXPECT_EQ(model->phase(), Phase::ready) << c.name;
            EXPECT_GT(http.requests(), requestsBefore) << c.name;
        }
    }
}

TEST_F(FirstRunVoiceModelTest, ACatalogWithoutTheFirstModelLeavesItIdle) {
    catalog = {tiny};
    auto model = make();
    model->requestPreparation(false);
    model->retry();
    EXPECT_EQ(model->phase(), Phase::idle);
    EXPECT_FALSE(model->isManagingModelSetup());
    EXPECT_EQ(http.requests(), 0);
}

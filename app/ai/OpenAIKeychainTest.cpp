#include "ai/OpenAIKeychain.h"

#include "TestEnvironment.h"
#include "TestFiles.h"
#include "sim/SimKeyStore.h"

#include <QThread>
#include <gtest/gtest.h>
#include <thread>

using namespace murmelo;

namespace {

const QString SERVICE = QStringLiteral("com.local.murmelo.openai");
const QString ACCOUNT = QStringLiteral("api-key");
const QString KEY = QStringLiteral("sk-first-0123456789abcdefghij");
const QString NEW_KEY = QStringLiteral("sk-second-0123456789abcdefghij");

class OpenAIKeychainTest : public ::testing::Test {
protected:
    // The same read as any worker's (no wait bound).
    std::optional<QString> readOffMain() {
        std::optional<QString> got;
        std::thread([&] { got = keychain.read(); }).join();
        return got;
    }
    test::TestEnvironment env;
    sim::SimKeyStore store;
    OpenAIKeychain keychain{&store};
};

TEST_F(OpenAIKeychainTest, SaveReadReplaceDelete) {
    EXPECT_EQ(readOffMain(), std::nullopt);
    EXPECT_EQ(readOffMain(), std::nullopt);
    EXPECT_EQ(store.reads(), 1);  // the store said there is none: no need to ask at every check
    ASSERT_TRUE(keychain.save(KEY));
    EXPECT_EQ(store.item(SERVICE, ACCOUNT)->label, "Ondrix - ключ OpenAI");
    EXPECT_EQ(readOffMain(), KEY);
    const int reads = store.reads();
    EXPECT_EQ(readOffMain(), KEY);
    EXPECT_EQ(store.reads(), reads);  // from the cache

    // A save caches what it wrote, never the old key.
    ASSERT_TRUE(keychain.save(NEW_KEY));
    EXPECT_EQ(readOffMain(), NEW_KEY);
    keychain.invalidateCache();
    EXPECT_EQ(readOffMain(), NEW_KEY);
    EXPECT_EQ(store.reads(), reads + 1);

    EXPECT_TRUE(keychain.deleteKey());
    EXPECT_TRUE(keychain.deleteKey());
    EXPECT_EQ(readOffMain(), std::nullopt);
    EXPECT_FALSE(env.logContains("Keychain"));  // none of this is a failure
}

TEST_F(OpenAIKeychainTest, AFailedWriteKeepsTheStoredKeyAndSaysWhy) {
    ASSERT_TRUE(keychain.save(KEY));
    store.failWrites(KeyStore::LOCKED);
    EXPECT_FALSE(keychain.save(NEW_KEY));
    store.failWrites(KeyStore::OK);
    EXPECT_EQ(readOffMain(), KEY);
    EXPECT_TRUE(env.logContains("Keychain: запись ключа не удалась, код -25308 — связка заблокирована"));

    store.failWrites(KeyStore::NO_SERVICE);
    EXPECT_FALSE(keychain.save(NEW_KEY));
    EXPECT_TRUE(env.logContains("Keychain: запись ключа не удалась, код -25291 — службы связки ключей (Secret Service) нет"));
    EXPECT_FALSE(env.logContains(KEY));
    EXPECT_FALSE(env.logContains(NEW_KEY));
}

TEST_F(OpenAIKeychainTest, ReadFailuresAreExplainedNotCached) {
    const struct {
        int status;
        const char* text;
    } cases[] = {
        {KeyStore::LOCKED, "связка заблокирована"},
        {KeyStore::DISMISSED, "человек закрыл окно разблокировки связки ключей"},
        {KeyStore::NO_SERVICE, "службы связки ключей (Secret Service) нет"},
        {7, "код Secret Service"},
    };
    keychain.save(KEY);
    for (const auto& c : cases) {
        store.failReads(c.status);
        keychain.invalidateCache();
        EXPECT_EQ(readOffMain(), std::nullopt);
        EXPECT_TRUE(env.logContains(QStringLiteral("Keychain: чтение ключа не удалось, код %1 — %2")
                                        .arg(c.status)
                                        .arg(QString::fromUtf8(c.text))))
            << c.text;
    }
    EXPECT_EQ(OpenAIKeychain::explain(KeyStore::NOT_FOUND), "записи нет, ключ не вводили");
    store.failReads(KeyStore::OK);
    EXPECT_EQ(readOffMain(), KEY);  // a failure was not cached

    // Data that is not UTF-8 text, or empty, is status 0 with the default explanation.
    store.write(SERVICE, ACCOUNT, "label", "\xff\xfe");
    keychain.invalidateCache();
    EXPECT_EQ(readOffMain(), std::nullopt);
    EXPECT_TRUE(env.logContains("Keychain: чтение ключа не удалось, код 0 — код Secret Service"));
}

// Every readiness check reads the key: a store that keeps failing the same way is one line in
// the log, and the window can still tell what failed.
TEST_F(OpenAIKeychainTest, ARepeatedFailureIsLoggedOnce) {
    store.failReads(KeyStore::NO_SERVICE);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(readOffMain(), std::nullopt);
    const QString line = QStringLiteral("Keychain: чтение ключа не удалось, код -25291");
    EXPECT_EQ(env.logLines().filter(line).size(), 1);
    EXPECT_EQ(keychain.lastFailure(), KeyStore::NO_SERVICE);
    store.failReads(KeyStore::OK);
    keychain.save(KEY);
    EXPECT_EQ(keychain.lastFailure(), std::nullopt);
    keychain.invalidateCache();
    store.failReads(KeyStore::NO_SERVICE);
    EXPECT_EQ(readOffMain(), std::nullopt);
    EXPECT_EQ(env.logLines().filter(line).size(), 2);  // failing again after a success is news
}

TEST_F(OpenAIKeychainTest, RepairTouchesNothingAndTellsWhetherAKeyIsReadable) {
    bool result = true;
    std::thread([&] { result = keychain.repairAccess(); }).join();
    EXPECT_FALSE(result);
    EXPECT_EQ(store.writes(), 0);
    ASSERT_TRUE(keychain.save(KEY));
    std::thread([&] { result = keychain.repairAccess(); }).join();
    EXPECT_TRUE(result);
    EXPECT_EQ(store.writes(), 1);
    EXPECT_EQ(store.item(SERVICE, ACCOUNT)->secret, KEY.toUtf8());
}

// At start-up the key is read ahead on a worker while the interface already checks for it: a
// check on the main thread never waits for the store (an unlock prompt may hold it for minutes),
// says "checking" instead of "no key", shares the read under way and hears when it is done.
TEST_F(OpenAIKeychainTest, AMainThreadCheckNeverWaitsForTheStoreAndHearsWhenItAnswers) {
    ASSERT_TRUE(keychain.save(KEY));
    keychain.invalidateCache();  // as at start-up: nothing known yet
    store.closeGate();           // an unlock prompt nobody has answered yet
    std::optional<QString> ahead;
    std::thread readAhead([&] { ahead = keychain.read(); });
    ASSERT_TRUE(env.waitFor([&] { return keychain.readPending(); }, 10000));

    EXPECT_EQ(keychain.read(), std::nullopt);
    EXPECT_EQ(keychain.read(), std::nullopt);
    EXPECT_TRUE(keychain.checking());
    EXPECT_TRUE(keychain.storeProblem().value_or(QString()).contains(QStringLiteral("ещё не ответила")));
    bool settled = false;
    keychain.whenSettled([&] { settled = true; });

    store.openGate();
    readAhead.join();
    EXPECT_EQ(ahead, KEY);
    EXPECT_FALSE(settled);  // told on the main queue, not on the worker
    env.runPending();
    EXPECT_TRUE(settled);
    EXPECT_FALSE(keychain.checking());
    EXPECT_EQ(keychain.read(), KEY);
    EXPECT_EQ(store.reads(), 1);  // the checks shared the read ahead

    // With nothing under way the callback still comes, through the queue.
    bool again = false;
    keychain.whenSettled([&] { again = true; });
    EXPECT_FALSE(again);
    env.runPending();
    EXPECT_TRUE(again);
}

// A check on the main thread with nothing read yet starts the read itself; a failing store is
// not "checking" once its failure is known, so nothing waits on it in a loop.
TEST_F(OpenAIKeychainTest, AMainThreadCheckStartsTheReadAndAFailureEndsTheChecking) {
    ASSERT_TRUE(keychain.save(KEY));
    keychain.invalidateCache();
    store.closeGate();
    EXPECT_EQ(keychain.read(), std::nullopt);
    EXPECT_TRUE(keychain.checking());
    bool settled = false;
    keychain.whenSettled([&] { settled = true; });
    store.openGate();
    EXPECT_TRUE(env.waitFor([&] { return settled; }, 10000));
    EXPECT_EQ(keychain.read(), KEY);
    EXPECT_EQ(store.reads(), 1);

    keychain.invalidateCache();
    store.failReads(KeyStore::NO_SERVICE);
    store.closeGate();
    EXPECT_EQ(keychain.read(), std::nullopt);
    store.openGate();
    EXPECT_TRUE(env.waitFor([&] { return !keychain.readPending(); }, 10000));
    EXPECT_EQ(keychain.read(), std::nullopt);  // asks again, on a worker
    EXPECT_FALSE(keychain.checking());         // but the missing store is known
    EXPECT_TRUE(keychain.storeProblem().value_or(QString()).contains(QStringLiteral("gnome-keyring")));
    EXPECT_TRUE(env.waitFor([&] { return !keychain.readPending(); }, 10000));
}

TEST_F(OpenAIKeychainTest, AReadBegunBeforeADeleteDoesNotPutTheKeyBack) {
    ASSERT_TRUE(keychain.save(KEY));
    keychain.invalidateCache();
    store.closeGate();
    EXPECT_EQ(keychain.read(), std::nullopt);  // its worker waits at the gate
    EXPECT_TRUE(keychain.deleteKey());
    store.openGate();
    EXPECT_TRUE(env.waitFor([&] { return store.reads() == 1; }, 10000));
    EXPECT_EQ(readOffMain(), std::nullopt);
}

TEST(AIKeySourceTest, ResolveTable) {
    const struct {
        std::optional<QString> personal, bundled;
        std::optional<QString> key;
        AIKeySource source;
    } cases[] = {
        {{}, {}, {}, AIKeySource::none},
        {QString(), QString(), {}, AIKeySource::none},
        {"p", "b", "p", AIKeySource::personal},
        {QString(), "b", "b", AIKeySource::bundled},
        {" p ", {}, " p ", AIKeySource::personal},  // used exactly as stored
    };
    for (const auto& c : cases) {
        const auto r = resolveAIKeySource(c.personal, c.bundled);
        EXPECT_EQ(r.key, c.key);
        EXPECT_EQ(r.source, c.source);
    }
}

TEST(BundledKeyTest, SanitizeTable) {
    const QString forty(40, u'k');
    const struct {
        const char* name;
        QString raw;
        std::optional<QString> key;
    } cases[] = {
        {"newlines around a 40-character key", "\n " + forty + "\r\n", forty},
        {"20 characters", QString(20, u'k'), QString(20, u'k')},
        {"19 characters", QString(19, u'k'), {}},
        {"inner space", "sk-0123456789 abcdefghij", {}},
        {"a Cyrillic letter", "sk-0123456789abcdefghiж", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(BundledKey::sanitize(c.raw), c.key) << c.name;
}

TEST(BundledKeyTest, ReadOncePerProcessAndLoggedWithoutTheKey) {
    test::TestEnvironment env;
    const QString path = env.root() + "/bundled-key.txt";
    const QString forty(40, u'k');
    test::writeFile(path, "\n" + forty.toUtf8() + "\n");
    BundledKey::resetForTesting(path);
    EXPECT_EQ(BundledKey::value(), forty);
    EXPECT_TRUE(env.logContains("ключ сборки: встроен (40 симв.)"));
    EXPECT_FALSE(env.logContains(forty));

    test::writeFile(path, "sk-too short");
    BundledKey::resetForTesting(path);
    EXPECT_EQ(BundledKey::value(), std::nullopt);
    test::writeFile(path, QByteArray(30, 'k'));
    EXPECT_EQ(BundledKey::value(), std::nullopt);  // the change is not noticed until a restart
    EXPECT_EQ(env.logText().count("файл есть, но значение не похоже на ключ — игнорирую"), 1);

    BundledKey::resetForTesting(env.root() + "/absent.txt");
    EXPECT_EQ(BundledKey::value(), std::nullopt);
    BundledKey::resetForTesting();
}

}  // namespace

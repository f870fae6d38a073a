#pragma once
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace murmelo {

class KeyStore;

// Where the key of a key-route request comes from.
enum class AIKeySource { personal, bundled, none };

struct AIKeyResolution {
    std::optional<QString> key;
    AIKeySource source = AIKeySource::none;
};
// The personal key wins when present and not empty, else the build key; nothing is trimmed.
AIKeyResolution resolveAIKeySource(const std::optional<QString>& personal, const std::optional<QString>& bundled);

// The user's personal key in the desktop's secret store. Reads are cached and safe from any
// thread: what the store answered (the key, or that there is none) is kept until the key is
// saved or deleted here, and a saved key is cached as written. One store read runs at a time,
// and a worker that asks meanwhile shares its answer. A read on the main thread with nothing
// known never waits: it starts the store read on a worker and answers "no key yet"; meanwhile
// readPending() tells a slow store from a missing key, and whenSettled() calls back when the
// answer is in. A failure of the store is logged once, not at every check. No key material ever
// reaches the log.
class OpenAIKeychain {
public:
    // The defaults key of the start-up's one successful access check.
    static inline const QString ACCESS_REPAIRED_KEY = QStringLiteral("keychain.accessRepaired.v1");

    static OpenAIKeychain& shared();
    // Tests give their own store.
    explicit OpenAIKeychain(KeyStore* store = nullptr);
    ~OpenAIKeychain();
    OpenAIKeychain(const OpenAIKeychain&) = delete;
    OpenAIKeychain& operator=(const OpenAIKeychain&) = delete;

    std::optional<QString> read();
    // Writes the key in place of the stored one; a failed write leaves the stored key as it was.
    bool save(const QString& key);
    // Nothing on this desktop keeps a per-application trust list: true when a key can be read,
    // false when none; the item is never touched.
    bool repairAccess();
    bool deleteKey();
    void invalidateCache();
    // A store read is still running on a worker: no key yet, but none known to be missing.
    bool readPending();
    // The store's status of the last failed read or write (KeyStore codes); none after success.
    std::optional<int> lastFailure();
    // Fills the cache on the calling thread (a worker at start-up).
    void warmUp();
    // Tests: forgets what was known and reads the store again, waiting for the answer, as the
    // start-up's read ahead does before the first check.
    void reloadForTesting();
    // Calls fn on the main queue once no store read is under way (at once, through the queue,
    // when none is).
    void whenSettled(std::function<void()> fn);

    static QString explain(int status);
    // What the user reads when no key can be kept or read here: the store is missing (and how
    // to get one), or it has not answered yet. None when neither is the case.
    std::optional<QString> storeProblem();
    // The key is still being read and no failure is known: the interface says "checking", not
    // "no key", and waits for whenSettled.
    bool checking();

private:
    struct Pending;
    KeyStore& store() const;
    std::optional<QString> readFromStore();
    void startWorkerRead();
    std::optional<QString> readShared();
    void finish(const std::shared_ptr<Pending>& pending, std::optional<QString> result);
    void storeCache(const QString& key, quint64 generation);
    void noteFailure(int status, const QString& what);
    void clearCache();

    const QString service_ = QStringLiteral("com.local.murmelo.openai");
    const QString account_ = QStringLiteral("api-key");
    KeyStore* store_;
    std::optional<QString> cached_;
    // The store said there is no key (or it was deleted here).
    bool knownAbsent_ = false;
    std::optional<int> lastFailure_;
    // The status last written to the log, so a repeated failure is not logged again.
    std::optional<int> loggedFailure_;
    // Bumped whenever the cache is cleared, so that a read begun before a save or delete does
    // not put back the key it saw.
    quint64 generation_ = 0;
    std::mutex lock_;
    std::shared_ptr<Pending> pending_;  // the store read under way
    std::vector<std::function<void()>> settled_;  // whenSettled callbacks waiting for it
};

// The build key: the resource "bundled-key.txt", read once per process.
namespace BundledKey {
inline const QString resourceName = QStringLiteral("bundled-key");
inline const QString resourceExtension = QStringLiteral("txt");
std::optional<QString> value();
std::optional<QString> sanitize(const QString& raw);
// Tests: resolve again, from this file (an empty path: the application's resource).
void resetForTesting(const QString& path = {});
}  // namespace BundledKey

}  // namespace murmelo

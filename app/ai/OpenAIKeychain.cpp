#include "ai/OpenAIKeychain.h"

#include "base/Bundle.h"
#include "base/Graphemes.h"
#include "base/Localization.h"
#include "base/Log.h"
#include "platform/KeyStore.h"
#include "platform/MainQueue.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <condition_variable>
#include <thread>
#include <vector>

namespace murmelo {

AIKeyResolution resolveAIKeySource(const std::optional<QString>& personal, const std::optional<QString>& bundled) {
    if (personal && !personal->isEmpty()) return {personal, AIKeySource::personal};
    if (bundled && !bundled->isEmpty()) return {bundled, AIKeySource::bundled};
    return {std::nullopt, AIKeySource::none};
}

// The one store read under way: a worker that asks for the key meanwhile waits for its answer
// instead of asking the store again.
struct OpenAIKeychain::Pending {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::optional<QString> result;
};

OpenAIKeychain& OpenAIKeychain::shared() {
    // Lives as long as the process: a worker read may still be running at exit.
    static OpenAIKeychain* keychain = new OpenAIKeychain;
    return *keychain;
}

OpenAIKeychain::OpenAIKeychain(KeyStore* store) : store_(store) {}

OpenAIKeychain::~OpenAIKeychain() {
    std::shared_ptr<Pending> pending;
    {
        std::lock_guard guard(lock_);
        pending = pending_;
    }
    if (!pending) return;
    std::unique_lock wait(pending->mutex);
    pending->finished.wait(wait, [&] { return pending->done; });
}

KeyStore& OpenAIKeychain::store() const { return store_ ? *store_ : KeyStore::shared(); }

QString OpenAIKeychain::explain(int status) {
    switch (status) {
    case KeyStore::LOCKED: return QStringLiteral("связка заблокирована");
    case KeyStore::NOT_FOUND: return QStringLiteral("записи нет, ключ не вводили");
    case KeyStore::DISMISSED: return QStringLiteral("человек закрыл окно разблокировки связки ключей");
    case KeyStore::NO_SERVICE: return QStringLiteral("службы связки ключей (Secret Service) нет");
    default: return QStringLiteral("код Secret Service");
    }
}

std::optional<QString> OpenAIKeychain::read() {
    {
        std::lock_guard guard(lock_);
        if (cached_) return cached_;
        if (knownAbsent_) return std::nullopt;
    }
    // The main thread never waits for the store (an unlock prompt may hold it for minutes): it
    // gets no key yet, readPending() tells the interface that the answer is on its way, and
    // whenSettled() says when it came.
    if (MainQueue::shared().isMainThread()) {
        startWorkerRead();
        return std::nullopt;
    }
    return readShared();
}

std::optional<QString> OpenAIKeychain::readFromStore() {
    quint64 generation;
    {
        std::lock_guard guard(lock_);
        generation = generation_;
    }
    const KeyStore::ReadResult r = store().read(service_, account_);
    if (r.status == KeyStore::NOT_FOUND) {
        std::lock_guard guard(lock_);
        if (generation == generation_) knownAbsent_ = true;
        lastFailure_.reset();
        loggedFailure_.reset();
        return std::nullopt;
    }
    int status = r.status;
    if (status == KeyStore::OK) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString key = utf8(r.data);
        if (!utf8.hasError() && !key.isEmpty()) {
            storeCache(key, generation);
            return key;
        }
    }
    noteFailure(status, QStringLiteral("чтение ключа не удалось"));
    return std::nullopt;
}

void OpenAIKeychain::startWorkerRead() {
    std::shared_ptr<Pending> pending;
    {
        std::lock_guard guard(lock_);
        if (pending_) return;
        pending = pending_ = std::make_shared<Pending>();
    }
    std::thread([this, pending] { finish(pending, readFromStore()); }).detach();
}

std::optional<QString> OpenAIKeychain::readShared() {
    std::shared_ptr<Pending> pending;
    bool mine = false;
    {
        std::lock_guard guard(lock_);
        if (!pending_) {
            pending_ = std::make_shared<Pending>();
            mine = true;
        }
        pending = pending_;
    }
    if (mine) {
        auto result = readFromStore();
        finish(pending, result);
        return result;
    }
    std::unique_lock wait(pending->mutex);
    pending->finished.wait(wait, [&] { return pending->done; });
    return pending->result;
}

void OpenAIKeychain::finish(const std::shared_ptr<Pending>& pending, std::optional<QString> result) {
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard guard(lock_);
        if (pending_ == pending) pending_.reset();
        waiting.swap(settled_);
    }
    {
        std::lock_guard done(pending->mutex);
        pending->result = std::move(result);
        pending->done = true;
    }
    pending->finished.notify_all();
    for (auto& fn : waiting) MainQueue::shared().post(std::move(fn));
}

void OpenAIKeychain::whenSettled(std::function<void()> fn) {
    {
        std::lock_guard guard(lock_);
        if (pending_) {
            settled_.push_back(std::move(fn));
            return;
        }
    }
    MainQueue::shared().post(std::move(fn));
}

void OpenAIKeychain::storeCache(const QString& key, quint64 generation) {
    std::lock_guard guard(lock_);
    if (generation == generation_) cached_ = key;
    lastFailure_.reset();
    loggedFailure_.reset();
}

void OpenAIKeychain::noteFailure(int status, const QString& what) {
    {
        std::lock_guard guard(lock_);
        lastFailure_ = status;
        if (loggedFailure_ == status) return;
        loggedFailure_ = status;
    }
    logLine(QStringLiteral("Keychain: ") + what + QStringLiteral(", код ") + QString::number(status) +
            QStringLiteral(" — ") + explain(status));
}

std::optional<QString> OpenAIKeychain::storeProblem() {
    // A store known to be missing stays the answer while it is asked again.
    if (lastFailure() == KeyStore::NO_SERVICE)
        return L(QStringLiteral("keychain.noService"),
                 QStringLiteral("Ключ негде хранить: на компьютере нет службы ключей (Secret Service). Установите "
                                "gnome-keyring или включите Secret Service в KeePassXC, затем перезапустите Ondrix."));
    if (checking())
        return L(QStringLiteral("keychain.slow"),
                 QStringLiteral("Связка ключей ещё не ответила — ключ пока не прочитан. Если она просит пароль, "
                                "разблокируйте её и повторите."));
    return std::nullopt;
}

bool OpenAIKeychain::checking() {
    std::lock_guard guard(lock_);
    return pending_ && !lastFailure_;
}

bool OpenAIKeychain::readPending() {
    std::lock_guard guard(lock_);
    return pending_ != nullptr;
}

std::optional<int> OpenAIKeychain::lastFailure() {
    std::lock_guard guard(lock_);
    return lastFailure_;
}

void OpenAIKeychain::clearCache() {
    std::lock_guard guard(lock_);
    cached_.reset();
    knownAbsent_ = false;
    lastFailure_.reset();
    ++generation_;
}

void OpenAIKeychain::invalidateCache() { clearCache(); }

bool OpenAIKeychain::save(const QString& key) {
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const QByteArray data = utf8(key);
    if (utf8.hasError()) return false;
    // Written in place: the stored key is never removed before its replacement is in.
    const int status = store().write(service_, account_, QStringLiteral("Ondrix - ключ OpenAI"), data);
    clearCache();
    if (status == KeyStore::OK) {
        // What was written is the key: no read of a possibly slow store to learn it again.
        std::lock_guard guard(lock_);
        cached_ = key;
        lastFailure_.reset();
        loggedFailure_.reset();
        return true;
    }
    noteFailure(status, QStringLiteral("запись ключа не удалась"));
    return false;
}

bool OpenAIKeychain::repairAccess() {
    clearCache();
    return read().has_value();
}

bool OpenAIKeychain::deleteKey() {
    const int status = store().remove(service_, account_);
    clearCache();
    const bool gone = status == KeyStore::OK || status == KeyStore::NOT_FOUND;
    if (gone) {
        std::lock_guard guard(lock_);
        knownAbsent_ = true;
    }
    return gone;
}

void OpenAIKeychain::warmUp() { read(); }

void OpenAIKeychain::reloadForTesting() {
    clearCache();
    std::thread([this] { read(); }).join();
}

namespace BundledKey {
namespace {

std::mutex& lock() {
    static std::mutex m;
    return m;
}
bool resolved = false;
std::optional<QString> cachedValue;
QString testPath;

}  // namespace

std::optional<QString> sanitize(const QString& raw) {
    const QString key = raw.trimmed();
    if (graphemeCount(key) < 20) return std::nullopt;
    for (const QChar c : key)
        if (c.isSpace() || c.unicode() > 0x7F) return std::nullopt;
    return key;
}

std::optional<QString> value() {
    std::lock_guard guard(lock());
    if (resolved) return cachedValue;
    resolved = true;
    const QString path = testPath.isEmpty() ? Bundle::resourcePath(resourceName + u'.' + resourceExtension) : testPath;
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(file.readAll());
    if (utf8.hasError()) return std::nullopt;
    cachedValue = sanitize(text);
    logLine(QStringLiteral("ключ сборки: ") +
            (cachedValue ? QStringLiteral("встроен (") + QString::number(cachedValue->size()) + QStringLiteral(" симв.)")
                         : QStringLiteral("файл есть, но значение не похоже на ключ — игнорирую")));
    return cachedValue;
}

void resetForTesting(const QString& path) {
    std::lock_guard guard(lock());
    resolved = false;
    cachedValue.reset();
    testPath = path;
}

}  // namespace BundledKey
}  // namespace murmelo

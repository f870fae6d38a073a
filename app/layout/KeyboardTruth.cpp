#include "layout/KeyboardTruth.h"

#include "layout/ManualInputSourceProfileV1.h"
#include "platform/KeyEventPoster.h"

#include <atomic>
#include <mutex>

namespace murmelo::KeyboardTruth {
namespace {

struct Maps {
    QHash<QString, std::shared_ptr<const SystemLayouts::LayoutData>> bySource;
    // Russian first, then English, for the per-key question; a layout not read stays null.
    std::shared_ptr<const SystemLayouts::LayoutData> byLanguage[2];
};

std::mutex buildLock;
std::atomic<const Maps*> current{nullptr};

// The key data of both profile layouts, read once: no input-source lookup per key press.
const Maps& maps() {
    if (const Maps* m = current.load(std::memory_order_acquire)) return *m;
    std::lock_guard lock(buildLock);
    if (const Maps* m = current.load(std::memory_order_acquire)) return *m;
    auto* m = new Maps;
    const char* const languages[] = {"ru", "en"};
    for (int i = 0; i < 2; ++i) {
        const std::optional<QString> id = ManualInputSourceProfileV1::sourceID(QString::fromLatin1(languages[i]));
        if (!id) continue;
        if (auto data = SystemLayouts::layoutData(*id)) {
            m->bySource.insert(*id, data);
            m->byLanguage[i] = std::move(data);
        }
    }
    current.store(m, std::memory_order_release);
    return *m;
}

}  // namespace

SystemLayouts::Level level(quint64 flags) {
    const bool shift = flags & KeyFlags::shift;
    const bool option = flags & KeyFlags::option;
    if (shift && option) return SystemLayouts::Level::optionShift;
    if (option) return SystemLayouts::Level::option;
    if (shift) return SystemLayouts::Level::shift;
    return SystemLayouts::Level::base;
}

std::optional<QString> translation(quint16 keycode, quint64 flags, const QString& language) {
    const std::optional<QString> id = ManualInputSourceProfileV1::sourceID(language);
    if (!id) return std::nullopt;
    const auto it = maps().bySource.constFind(*id);
    if (it == maps().bySource.constEnd()) return std::nullopt;
    return SystemLayouts::string(keycode, level(flags), **it);
}

std::optional<QString> language(quint16 keycode, quint64 flags, const QString& produced) {
    if (produced.isEmpty()) return std::nullopt;
    // Asked on every key press: both layouts' data are looked up once, not by name per key.
    static const QString languages[] = {QStringLiteral("ru"), QStringLiteral("en")};
    const Maps& all = maps();
    const SystemLayouts::Level keyLevel = level(flags);
    const QString* match = nullptr;
    for (int i = 0; i < 2; ++i) {
        const QString& language = languages[i];
        const SystemLayouts::LayoutData* data = all.byLanguage[i].get();
        const QString* text = data ? SystemLayouts::stringAt(keycode, keyLevel, *data) : nullptr;
        if (!text || *text != produced) continue;
        // The same text on both layouts (a digit, the space bar) tells nothing.
        if (match) return std::nullopt;
        match = &language;
    }
    if (!match) return std::nullopt;
    return *match;
}

void prepare() { maps(); }

void resetForTesting() {
    std::lock_guard lock(buildLock);
    delete current.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace murmelo::KeyboardTruth

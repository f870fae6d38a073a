#include "polish/PolishTap.h"

#include "base/Log.h"
#include "input/HotkeyDef.h"
#include "platform/EventTap.h"

#include <cmath>

namespace murmelo {

PolishTap::PolishTap(Owner& owner) : owner_(owner), self_(std::make_shared<PolishTap*>(this)) {}

PolishTap::~PolishTap() {
    *self_ = nullptr;
    pending_.cancel();
}

void PolishTap::notePolishDown(double at) { downAt_ = at; }

void PolishTap::notePolishUp(double at) {
    if (!downAt_) return;
    // Whole microseconds, so that rounding cannot turn a 0.4 s hold into a tap.
    const double down = *downAt_;
    const double held = std::round((at - down) * 1e6) / 1e6;
    downAt_.reset();
    if (held >= TAP_LIMIT || owner_.keyDownBetween(down, at)) return;  // a hold, or the key served as a modifier
    if (owner_.isRecording()) return;
    if (pendingId_) {
        if (std::round((at - pendingTapAt_) * 1e6) / 1e6 < TAP_DELAY) {
            pending_.cancel();
            pending_.reset();
            pendingId_ = 0;
            logLine(QStringLiteral("polish: второй тап (двойной) → отмена"));
            return;
        }
        // The first tap's time ran out before this one came: the main thread only got to both
        // late. The first tap's polish is due, and this tap waits on its own.
        runPending();
    }
    schedule(at);
}

void PolishTap::schedule(double tapAt) {
    const quint64 id = ++lastId_;
    pendingId_ = id;
    pendingTapAt_ = tapAt;
    std::weak_ptr<PolishTap*> weak = self_;
    // Its time is over only once the event tap has handed on every key event that happened
    // within it: a second tap that a stalled main thread has not read yet still cancels.
    pending_ = MainQueue::shared().after(TAP_DELAY, [weak, id] {
        EventTap::shared().afterPendingEvents([weak, id] {
            const auto alive = weak.lock();
            if (!alive || !*alive || (*alive)->pendingId_ != id) return;
            (*alive)->runPending();
        });
    });
}

void PolishTap::runPending() {
    pending_.cancel();
    pending_.reset();
    pendingId_ = 0;
    logLine(QStringLiteral("polish: одиночный тап ") + polishHotkeyName() + QStringLiteral(" → текущий абзац"));
    owner_.performPolish(PolishScopeMode::currentParagraphUnpolished);
}

void PolishTap::cancelPendingPolish(const QString& reason) {
    if (!pendingId_) return;
    pending_.cancel();
    pending_.reset();
    pendingId_ = 0;
    logLine(QStringLiteral("polish: отменена — ") + reason);
}

}  // namespace murmelo

#pragma once
#include "platform/MainQueue.h"
#include "polish/PolishScope.h"

#include <QString>
#include <memory>
#include <optional>

namespace murmelo {

// The polish key tap: a short press and release with no other key in between schedules a
// paragraph polish 0.3 s later; a second tap in that time cancels it. Presses and releases
// are timed by the key events' own times (`at`, uptime seconds), and the scheduled polish
// runs only once every key event of its 0.3 s has been handled: a stalled main thread delays
// the answer, never changes it. Main thread only.
class PolishTap {
public:
    static constexpr double TAP_LIMIT = 0.4;
    static constexpr double TAP_DELAY = 0.3;

    // What the tap asks of the polish routes that own it.
    class Owner {
    public:
        virtual ~Owner() = default;
        // Runs the polish gesture.
        virtual void performPolish(PolishScopeMode mode) = 0;
        // Whether a dictation is recording (a tap is then ignored).
        virtual bool isRecording() = 0;
        // A physical key went down after `from` and before `to` (the key events' own
        // times): between the press and the release it means the key served as a modifier.
        virtual bool keyDownBetween(double from, double to) = 0;
    };

    explicit PolishTap(Owner& owner);
    ~PolishTap();
    PolishTap(const PolishTap&) = delete;
    PolishTap& operator=(const PolishTap&) = delete;

    void notePolishDown(double at);
    void notePolishUp(double at);
    // Drops a waiting tap polish, saying why in the log.
    void cancelPendingPolish(const QString& reason);
    bool hasPendingPolish() const { return pendingId_ != 0; }

private:
    void schedule(double tapAt);
    void runPending();

    Owner& owner_;
    std::optional<double> downAt_;  // the press's own time
    // The waiting single tap: its number (0: none), its release's own time, its timer.
    quint64 pendingId_ = 0;
    quint64 lastId_ = 0;
    double pendingTapAt_ = 0;
    TimerHandle pending_;
    // Lets a waiting work item notice that this tap is gone.
    std::shared_ptr<PolishTap*> self_;
};

}  // namespace murmelo

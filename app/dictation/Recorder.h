#pragma once
#include "dictation/AudioRecorder.h"
#include "platform/MainQueue.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

namespace murmelo {

// The microphone for one dictation at a time. Keeps a recorder and its file prepared ahead
// of the press, watches every take for a route that delivers digital silence (reopened once)
// or that the sound server dropped (reopened while the take runs), both into the same file,
// meters the level for the indicators and sweeps old recordings out of the temporary
// folder. Main thread only.
class Recorder {
public:
    struct Take {
        double dur = 0;  // seconds from the start to the stop
        QString url;
        // Seconds of the take no sound came for (a stalled or restarted sound server): marked
        // as silence where a reopened route left a gap, else missing at the end.
        double missing = 0;
    };

    // File names of recordings: "murmelo_rec_" + milliseconds + "_" + sequence + ".wav".
    static inline const QString FILE_PREFIX = QStringLiteral("murmelo_rec_");
    static inline const QString FILE_SUFFIX = QStringLiteral(".wav");
    static constexpr double DEAD_ROUTE_CHECK_AFTER = 0.5;
    // Less than this missing from a take is the input's own latency.
    static constexpr double MISSING_TOLD_FROM = 0.3;
    static constexpr float DEAD_ROUTE_POWER_DB = -159.0f;

    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void prime();
    void start();
    std::optional<Take> stop();
    void discardPrimedIfIdle();
    void forceRebuild();
    void inputDeviceChanged() { forceRebuild(); }
    // 0 ... 1 for the presence indicators.
    double currentLevel();

    // Recordings live in this copy's transient folder (base/TransientFiles.h). Deletes those
    // older than a day, of this copy and of copies that no longer run, and makes the others
    // owner-only.
    static void sweepOldRecordings();
    // At start-up: recordings that copies no longer running left unfinished (a primed file,
    // a take cut off by a kill) can never be finished; they go at once instead of a day
    // later. A finished recording kept for a look stays its day; a running copy's recordings
    // are never touched.
    static void sweepLeftovers();

    const std::optional<QDateTime>& startTime() const { return startTime_; }
    const std::optional<QString>& primedURL() const { return primedURL_; }
    const std::optional<QString>& activeURL() const { return activeURL_; }
    bool hasRecorder() const { return rec_ != nullptr; }
    bool isRecording() const { return rec_ && rec_->isRecording(); }

private:
    QString nextFileName();
    void watchForDeadRoute();
    void checkDeadRoute();
    bool reopenRoute();
    void dropRecorder();

    std::unique_ptr<AudioRecorder> rec_;
    std::optional<QDateTime> startTime_;
    std::optional<QString> primedURL_;
    std::optional<QString> activeURL_;
    bool deadRouteRetried_ = false;
    // Whether the route's first sound was judged (alive, or dead after the reopen).
    bool routeJudged_ = false;
    qint64 heardAtCheck_ = 0;
    bool stallLogged_ = false;
    TimerHandle routeWatchdog_;
    // The dead-route check holds the recorder only weakly.
    std::shared_ptr<Recorder*> self_;

    static inline std::atomic<quint64> seq{0};
};

// The one recorder of the process.
Recorder& recorder();

}  // namespace murmelo

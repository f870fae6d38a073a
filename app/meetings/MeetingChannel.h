#pragma once
#include "meetings/AudioConverter.h"
#include "meetings/FloatRing.h"
#include "meetings/MeetingError.h"
#include "meetings/MeetingWAV.h"
#include "platform/AudioInput.h"
#include "base/SerialQueue.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace murmelo {

// One live source of a meeting ("микрофон" or "система") into one 16 kHz mono WAV. The
// source's thread pushes float samples into the ring and returns at once; every DRAIN_PERIOD
// the channel's own queue converts what gathered and appends it to the file.
class MeetingChannel : public std::enable_shared_from_this<MeetingChannel> {
public:
    static constexpr double CLIP_ALARM_RATIO = 0.005;
    static constexpr double CLIP_ALARM_AFTER = 10.0;
    static constexpr double DRAIN_PERIOD = 0.5;

    // None, with the error, when the format cannot be converted ("MeetingChannel", 1) or the
    // file cannot be made (the writer's error).
    static std::shared_ptr<MeetingChannel> create(const QString& name, const QString& path, const AudioFormat& inputFormat,
                                                  MeetingError* error);
    ~MeetingChannel();

    // Starts the drain timer, which runs on the channel's queue.
    void start();
    // Any thread; samples interleaved by channel. age: how long before now the source heard
    // the first of them (none: the block's own length), which places a stream's first delivery.
    void push(const float* interleaved, size_t frames, std::optional<double> age = std::nullopt);
    // Silence after what was pushed, up to that many seconds of the meeting's time: a stretch
    // the source never delivered, so that the file keeps the meeting's time. The seconds put
    // in; none when fewer than least (a stream's own latency is no gap). With the source
    // stopped, before finish.
    double fillUpTo(double seconds, double least = LATE_START);
    // The file ends at that many seconds of the meeting's time: what the stream still delivers
    // from after it (a stream read on by its latency at the stop) is left out.
    void endAt(double seconds);
    // The moment the meeting's time starts, in seconds of the monotonic clock, set before the
    // source starts. A stream's first PLACE_SETTLE seconds of deliveries are held, then put
    // where the meeting's time says they were heard: a stream that came up later begins with
    // silence up to it, one that brought what was heard before its place has that left out
    // (either at most MAX_LEAD_SILENCE), so that both files keep in step however long the
    // start took.
    void setOrigin(double at);
    // The source's stream was opened anew after the server dropped it: its first deliveries
    // are placed on the meeting's time as at the start.
    void streamReopened();
    // The silence put before the source's first sample, in seconds.
    double leadingSilence() const { return leadingSilence_.load(std::memory_order_acquire); }
    // The silence put before the first deliveries of reopened streams, in seconds.
    double reopenSilence() const { return reopenSilence_.load(std::memory_order_acquire); }
    // What the streams brought from before their place and was left out, in seconds.
    double leftOut() const { return leftOut_.load(std::memory_order_acquire); }
    // Deliveries off their place by less than this are taken as they come.
    static constexpr double PLACE_TOLERANCE = 0.01;
    static constexpr double PLACE_SETTLE = 1.0;
    static constexpr double PLACE_STARTUP = 0.25;
    static constexpr double LATE_START = 0.05;
    static constexpr double MAX_LEAD_SILENCE = 5.0;
    // When the source's first sample was heard, in seconds of the monotonic clock; none
    // before any was placed.
    std::optional<double> firstSampleAt() const;
    // The seconds of input pushed so far, silence included. Any thread.
    double pushedSeconds() const;
    // The program's monotonic clock in seconds, as the channels read it.
    static double monotonicNow();
    // Stops the timer, writes what is left, closes the file and returns its seconds. Call it
    // after the source stopped; it waits for the channel's queue.
    double finish();
    void drainOnce();

    const QString& name() const { return name_; }
    const AudioFormat& inputFormat() const { return inputFormat_; }
    qint64 ringCapacity() const { return ring_.capacity(); }
    float rawPeak() const { return rawPeak_.load(std::memory_order_relaxed); }
    float peak() { return writer_->peakSinceLastRead(); }
    bool everHadSignal() const { return writer_->maxPeak() > 0; }
    const MeetingWAV& writer() const { return *writer_; }

    // The default input's volume in percent, or -1.
    static int inputVolumePercent();
    // The queue that drains every channel of this name, for the life of the process.
    static SerialQueue& queueNamed(const QString& name);

private:
    MeetingChannel(QString name, const AudioFormat& inputFormat, std::unique_ptr<AudioConverter> converter,
                   std::unique_ptr<MeetingWAV> writer);
    // On the channel queue: converts what the ring holds (and at the end the resampler's tail).
    void drainBlock(bool endOfStream);
    void checkClipping();
    // Puts what is held into the ring where the meeting's time says it was heard.
    void placeLocked();
    // How many of so many frames still come before the end, when one is set.
    size_t framesBeforeEnd(size_t frames) const;

    QString name_;
    AudioFormat inputFormat_;
    std::unique_ptr<AudioConverter> converter_;
    std::unique_ptr<MeetingWAV> writer_;
    FloatRing ring_;
    SerialQueue& queue_;
    TimerHandle timer_;
    std::atomic<float> rawPeak_{0};
    // Nanoseconds of the monotonic clock; -1 until the first sample.
    std::atomic<qint64> firstSampleNanos_{-1};
    std::atomic<qint64> framesPushed_{0};
    std::atomic<qint64> originNanos_{-1};
    std::atomic<qint64> endFrames_{-1};
    std::atomic<double> leadingSilence_{0};
    std::atomic<double> reopenSilence_{0};
    std::atomic<double> leftOut_{0};
    // A stream's first deliveries, held until they are placed on the meeting's time.
    std::mutex placeLock_;
    bool placing_ = true;
    std::vector<float> pending_;
    qint64 pendingSince_ = 0;
    // When the first sample held was heard, the earliest its deliveries told, in nanoseconds
    // of the monotonic clock; and the earliest told once the stream ran PLACE_STARTUP.
    qint64 firstHeardNanos_ = 0;
    std::optional<qint64> settledHeardNanos_;
    std::atomic<bool> finished_{false};
    bool clipWarned_ = false;
    // Reused by every drain, on the channel's queue only.
    std::vector<float> taken_;
    std::vector<qint16> converted_;
};

}  // namespace murmelo

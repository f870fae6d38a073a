#include "meetings/MeetingChannel.h"

#include "base/Format.h"
#include "base/Log.h"
#include "base/SerialQueue.h"
#include "platform/MainQueue.h"

#include <QHash>
#include <cmath>
#include <future>
#include <mutex>

namespace murmelo {
namespace {

// Eight seconds of input, never fewer than 4096 samples.
qint64 ringCapacityFor(const AudioFormat& f) {
    return std::max<qint64>(4096, qint64(f.sampleRate * 8) * qint64(std::max(f.channels, 1)));
}

}  // namespace

SerialQueue& MeetingChannel::queueNamed(const QString& name) {
    static std::mutex lock;
    static QHash<QString, SerialQueue*> queues;
    std::lock_guard guard(lock);
    SerialQueue*& q = queues[name];
    if (!q) q = new SerialQueue;  // lives as long as the process, as its worker does
    return *q;
}

std::shared_ptr<MeetingChannel> MeetingChannel::create(const QString& name, const QString& path,
                                                       const AudioFormat& inputFormat, MeetingError* error) {
    auto converter = AudioConverter::create(inputFormat, nullptr);
    if (!converter) {
        if (error) *error = {QStringLiteral("MeetingChannel"), 1, QStringLiteral("не собрать конвертер из ") + inputFormat.description()};
        return nullptr;
    }
    auto writer = MeetingWAV::create(path, int(AudioConverter::TARGET_RATE), 1, error);
    if (!writer) return nullptr;
    return std::shared_ptr<MeetingChannel>(new MeetingChannel(name, inputFormat, std::move(converter), std::move(writer)));
}

MeetingChannel::MeetingChannel(QString name, const AudioFormat& inputFormat, std::unique_ptr<AudioConverter> converter,
                               std::unique_ptr<MeetingWAV> writer)
    : name_(std::move(name)), inputFormat_(inputFormat), converter_(std::move(converter)), writer_(std::move(writer)),
      ring_(ringCapacityFor(inputFormat)), queue_(queueNamed(name_)) {}

MeetingChannel::~MeetingChannel() { timer_.cancel(); }

void MeetingChannel::start() {
    // The timer runs on the channel's own queue, not the main thread: a main thread busy for
    // seconds must not leave the ring to overflow.
    std::weak_ptr<MeetingChannel> weak = weak_from_this();
    timer_ = queue_.every(DRAIN_PERIOD, [weak] {
        auto self = weak.lock();
        if (self && !self->finished_.load(std::memory_order_acquire)) self->drainOnce();
    });
}

// The program's clock, the one its sources' sample counts follow in a test as well: a late
// start is judged on the time the samples carry, never on when a loaded machine ran the push.
double MeetingChannel::monotonicNow() { return Clock::shared().uptime(); }

std::optional<double> MeetingChannel::firstSampleAt() const {
    const qint64 ns = firstSampleNanos_.load(std::memory_order_acquire);
    if (ns < 0) return std::nullopt;
    return double(ns) / 1e9;
}

double MeetingChannel::pushedSeconds() const {
    return inputFormat_.sampleRate > 0 ? double(framesPushed_.load(std::memory_order_acquire)) / inputFormat_.sampleRate : 0;
}

double MeetingChannel::fillUpTo(double seconds, double least) {
    {
        std::lock_guard guard(placeLock_);
        // What a stream that went away delivered stands where it was heard.
        if (placing_ && !pending_.empty()) placeLocked();
    }
    const double gap = seconds - pushedSeconds();
    if (gap < least || !(inputFormat_.sampleRate > 0)) return 0;
    // Silence before any sample stands at the meeting's start: a source that comes up after
    // it puts no lead of its own before its first sample.
    qint64 none = -1;
    const qint64 origin = originNanos_.load(std::memory_order_acquire);
    firstSampleNanos_.compare_exchange_strong(none, origin >= 0 ? origin : qint64(monotonicNow() * 1e9),
                                              std::memory_order_acq_rel);
    const size_t c = size_t(std::max(inputFormat_.channels, 1));
    size_t frames = size_t(std::llround(gap * inputFormat_.sampleRate));
    // In blocks the ring holds, each drained before the next.
    const size_t block = size_t(std::max<qint64>(1, ring_.capacity() / qint64(c) / 2));
    const std::vector<float> zeros(block * c, 0.0f);
    while (frames > 0) {
        const size_t n = std::min(frames, block);
        ring_.push(zeros.data(), n * c);
        framesPushed_.fetch_add(qint64(n), std::memory_order_acq_rel);
        frames -= n;
        if (frames > 0) {
            std::promise<void> done;
            queue_.async([this, &done] {
                drainBlock(false);
                done.set_value();
            });
            done.get_future().wait();
        }
    }
    return gap;
}

void MeetingChannel::setOrigin(double at) { originNanos_.store(qint64(at * 1e9), std::memory_order_release); }

void MeetingChannel::endAt(double seconds) {
    endFrames_.store(std::llround(std::max(0.0, seconds) * inputFormat_.sampleRate), std::memory_order_release);
}

size_t MeetingChannel::framesBeforeEnd(size_t frames) const {
    const qint64 end = endFrames_.load(std::memory_order_acquire);
    if (end < 0) return frames;
    return size_t(std::clamp<qint64>(end - framesPushed_.load(std::memory_order_acquire), 0, qint64(frames)));
}

void MeetingChannel::streamReopened() {
    std::lock_guard guard(placeLock_);
    placing_ = true;
    pending_.clear();
}

void MeetingChannel::placeLocked() {
    placing_ = false;
    const size_t c = size_t(std::max(inputFormat_.channels, 1));
    const size_t frames = pending_.size() / c;
    if (frames == 0 || !(inputFormat_.sampleRate > 0)) {
        pending_.clear();
        return;
    }
    const qint64 first = settledHeardNanos_ ? *settledHeardNanos_ : firstHeardNanos_;
    qint64 none = -1;
    const bool starting = firstSampleNanos_.compare_exchange_strong(none, first, std::memory_order_acq_rel);
    const qint64 origin = originNanos_.load(std::memory_order_acquire);
    // Where the file stands now against where the meeting's time puts that sample.
    const double behind = origin >= 0 ? double(first - origin) / 1e9 - pushedSeconds() : 0;
    size_t from = 0;
    if (behind > PLACE_TOLERANCE) {
        // A stream that came up late (an output's monitor may give nothing for its first
        // block) heard nothing before: silence keeps the file on the meeting's time.
        const double lead = std::min(behind, MAX_LEAD_SILENCE);
        const std::vector<float> zeros(framesBeforeEnd(size_t(std::llround(lead * inputFormat_.sampleRate))) * c, 0.0f);
        ring_.push(zeros.data(), zeros.size());
        framesPushed_.fetch_add(qint64(zeros.size() / c), std::memory_order_acq_rel);
        std::atomic<double>& counted = starting ? leadingSilence_ : reopenSilence_;
        counted.store(counted.load(std::memory_order_relaxed) + lead, std::memory_order_release);
    } else if (behind < -PLACE_TOLERANCE) {
        // What a source held from before its place (a pipe filled while nobody recorded).
        from = std::min(frames, size_t(std::llround(std::min(-behind, MAX_LEAD_SILENCE) * inputFormat_.sampleRate)));
        leftOut_.store(leftOut_.load(std::memory_order_relaxed) + double(from) / inputFormat_.sampleRate,
                       std::memory_order_release);
    }
    const size_t kept = framesBeforeEnd(frames - from);
    framesPushed_.fetch_add(qint64(kept), std::memory_order_acq_rel);
    ring_.push(pending_.data() + from * c, kept * c);
    pending_.clear();
}

void MeetingChannel::push(const float* interleaved, size_t frames, std::optional<double> age) {
    const size_t c = size_t(std::max(inputFormat_.channels, 1));
    const size_t n = frames * c;
    float peak = 0;
    for (size_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(interleaved[i]));
    float seen = rawPeak_.load(std::memory_order_relaxed);
    while (peak > seen && !rawPeak_.compare_exchange_weak(seen, peak, std::memory_order_relaxed)) {
    }
    if (n == 0) return;
    {
        std::lock_guard guard(placeLock_);
        if (placing_ && inputFormat_.sampleRate > 0) {
            // A stream's first deliveries are held for a moment and placed together by when
            // its first sample was heard: as long before the last sample of a delivery as the
            // samples between them last, whatever bursts they came in, and that last one heard
            // when the source says. Each delivery tells it anew; one that waited (a thread
            // held up on a busy machine, a source slow to hand over) tells it later than it
            // was: the earliest is kept. A source's first moments are uneven (what it held
            // from before comes at once, a sample or two of its start may be lost), so once
            // it has run for PLACE_STARTUP its own deliveries alone place it.
            const qint64 now = qint64(monotonicNow() * 1e9);
            const bool firstDelivery = pending_.empty();
            if (firstDelivery) {
                pendingSince_ = now;
                settledHeardNanos_.reset();
            }
            pending_.insert(pending_.end(), interleaved, interleaved + n);
            const double block = double(frames) / inputFormat_.sampleRate;
            const double held = double(pending_.size() / c) / inputFormat_.sampleRate;
            const qint64 heard = now - qint64((std::max(0.0, age.value_or(block) - block) + held) * 1e9);
            firstHeardNanos_ = firstDelivery ? heard : std::min(firstHeardNanos_, heard);
            if (double(now - pendingSince_) / 1e9 >= PLACE_STARTUP)
                settledHeardNanos_ = settledHeardNanos_ ? std::min(*settledHeardNanos_, heard) : heard;
            if (double(now - pendingSince_) / 1e9 >= PLACE_SETTLE || qint64(pending_.size()) >= ring_.capacity() / 4 * 3)
                placeLocked();
            return;
        }
    }
    // Heard after the stop.
    const size_t kept = framesBeforeEnd(frames);
    if (kept == 0) return;
    framesPushed_.fetch_add(qint64(kept), std::memory_order_acq_rel);
    ring_.push(interleaved, kept * c);
}

void MeetingChannel::drainOnce() { drainBlock(false); }

void MeetingChannel::drainBlock(bool endOfStream) {
    ring_.takeAll(taken_);
    const size_t c = size_t(std::max(inputFormat_.channels, 1));
    // A partial frame cannot be placed in time; it is let go.
    const size_t frames = taken_.size() / c;
    converted_.clear();
    QString error;
    bool ok = converter_->convert(taken_.data(), frames, converted_, &error);
    if (ok && endOfStream) ok = converter_->flush(converted_, &error);
    if (!ok) {
        logLine(QStringLiteral("встреча/") + name_ + QStringLiteral(": конвертер отказал - ") + error);
        return;
    }
    if (converted_.empty()) return;
    writer_->append(converted_);
    checkClipping();
}

void MeetingChannel::checkClipping() {
    if (clipWarned_ || writer_->seconds() < CLIP_ALARM_AFTER) return;
    const double ratio = writer_->clipRatio();
    if (ratio < CLIP_ALARM_RATIO) return;
    clipWarned_ = true;
    logLine(formatSpec(QStringLiteral("⚠ ВСТРЕЧА/%@: перегруз, %.2f%% сэмплов срезано - распознавание пострадает. Убавь колонки "
                                      "или надень наушники; громкость входа сейчас %.0f%%"),
                       {name_, ratio * 100.0, double(inputVolumePercent())}));
}

double MeetingChannel::finish() {
    if (finished_.exchange(true, std::memory_order_acq_rel)) return writer_->seconds();
    {
        std::lock_guard guard(placeLock_);
        if (placing_ && !pending_.empty()) placeLocked();
    }
    timer_.cancel();
    timer_.reset();
    // After any drain already queued, and with the resampler's tail, so nothing is left behind.
    std::promise<void> done;
    queue_.async([this, &done] {
        drainBlock(true);
        done.set_value();
    });
    done.get_future().wait();
    writer_->close();
    const qint64 dropped = ring_.dropped();
    if (dropped > 0)
        logLine(QStringLiteral("⚠ встреча/") + name_ + QStringLiteral(": потеряно ") +
                QString::number(dropped / std::max(inputFormat_.channels, 1)) + QStringLiteral(" кадров - ") +
                QStringLiteral("поток записи не успевал за захватом"));
    return writer_->seconds();
}

int MeetingChannel::inputVolumePercent() {
    const auto v = AudioInput::shared().defaultInputVolume();
    return v ? int(std::lround(*v * 100.0)) : -1;
}

}  // namespace murmelo

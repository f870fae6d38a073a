#include "dictation/AudioRecorder.h"

#include "platform/MainQueue.h"

#include <cmath>
#include <vector>

namespace murmelo {

std::unique_ptr<AudioRecorder> AudioRecorder::make(const QString& path, QString* error) {
    auto capture = AudioInput::shared().makeCapture(SAMPLE_RATE, error);
    if (!capture) return nullptr;
    auto writer = WavWriter::create(path, SAMPLE_RATE, error);
    if (!writer) return nullptr;
    return std::unique_ptr<AudioRecorder>(new AudioRecorder(path, std::move(capture), std::move(writer)));
}

AudioRecorder::AudioRecorder(QString path, std::unique_ptr<AudioCapture> capture, std::unique_ptr<WavWriter> writer)
    : path_(std::move(path)), capture_(std::move(capture)), writer_(std::move(writer)) {}

AudioRecorder::~AudioRecorder() {
    // A recorder dropped while running still leaves a readable file behind.
    if (recording_) stop();
}

bool AudioRecorder::record() {
    if (stopped_) return false;
    if (recording_) return true;
    // The take runs from when it was asked for: a server that kept the start waiting (it stood
    // still) heard nothing of that time, and it counts as missing.
    const double asked = Clock::shared().uptime();
    recording_ = capture_->start([this](const qint16* samples, size_t count) { take(samples, count); });
    if (recording_) startedAt_ = asked;
    return recording_;
}

bool AudioRecorder::reopen(QString* error) {
    if (stopped_ || !recording_ || !startedAt_) return false;
    // Whatever the old capture still holds reaches the file first.
    if (capture_) capture_->stop();
    capture_ = AudioInput::shared().makeCapture(SAMPLE_RATE, error);
    {
        std::lock_guard lock(mutex_);
        const qint64 due = std::llround((Clock::shared().uptime() - *startedAt_) * SAMPLE_RATE);
        const qint64 gap = due - heard_ - gapFilled_;
        // Under a tenth of a second is the stream's own latency, not a gap.
        if (gap > SAMPLE_RATE / 10 && writer_) {
            const std::vector<qint16> zeros(size_t(gap), 0);
            writer_->append(zeros.data(), zeros.size());
            gapFilled_ += gap;
        }
    }
    if (!capture_) return false;
    if (!capture_->start([this](const qint16* samples, size_t count) { take(samples, count); })) {
        if (error) *error = QStringLiteral("the input refused to start");
        return false;
    }
    return true;
}

bool AudioRecorder::inputAlive() const { return capture_ && capture_->isRunning(); }

qint64 AudioRecorder::samplesHeard() const {
    std::lock_guard lock(mutex_);
    return heard_;
}

double AudioRecorder::secondsMissing() const {
    if (!startedAt_) return 0;
    std::lock_guard lock(mutex_);
    const double end = stopped_ ? stoppedAt_ : Clock::shared().uptime();
    return std::max(0.0, end - *startedAt_ - double(heard_) / SAMPLE_RATE);
}

void AudioRecorder::take(const qint16* samples, size_t count) {
    std::lock_guard lock(mutex_);
    if (writer_) writer_->append(samples, count);
    for (size_t i = 0; i < count; ++i) sumSquares_ += double(samples[i]) * double(samples[i]);
    metered_ += qint64(count);
    heard_ += qint64(count);
}

void AudioRecorder::stop() {
    if (stopped_) return;
    stopped_ = true;
    stoppedAt_ = Clock::shared().uptime();
    if (recording_ && capture_) capture_->stop();
    recording_ = false;
    std::lock_guard lock(mutex_);
    if (writer_) writer_->finish();
    writer_.reset();
}

bool AudioRecorder::isRecording() const { return recording_; }

void AudioRecorder::updateMeters() {
    std::lock_guard lock(mutex_);
    if (metered_ == 0) return;
    const double meanSquare = sumSquares_ / double(metered_) / (32768.0 * 32768.0);
    power_ = meanSquare > 0 ? std::max(SILENT_POWER_DB, float(10.0 * std::log10(meanSquare))) : SILENT_POWER_DB;
    power_ = std::min(power_, 0.0f);
    sumSquares_ = 0;
    metered_ = 0;
}

float AudioRecorder::averagePower(int) const { return power_; }

}  // namespace murmelo

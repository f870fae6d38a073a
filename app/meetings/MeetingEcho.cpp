#include "meetings/MeetingEcho.h"

#include "base/Format.h"
#include "base/Log.h"
#include "dictation/WavWriter.h"
#include "meetings/MeetingCapture.h"
#include "platform/Folders.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <memory>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

namespace murmelo::MeetingEcho {
namespace {

constexpr int BLOCK = SAMPLE_RATE / 100;  // the line-up's 10 ms blocks
constexpr qint64 HEADER = 44;             // the meeting writer's header
constexpr int CHUNK = FRAME * 256;        // samples read from a file at a time

std::vector<double> envelope(const std::vector<qint16>& s, size_t limit) {
    const size_t n = std::min(s.size(), limit) / BLOCK;
    std::vector<double> env(n);
    for (size_t b = 0; b < n; ++b) {
        double sum = 0;
        for (int i = 0; i < BLOCK; ++i) {
            const double v = s[b * BLOCK + size_t(i)];
            sum += v * v;
        }
        env[b] = std::sqrt(sum / BLOCK);
    }
    return env;
}

// Pearson correlation of a[k] with b[k - lag] over the blocks both hold.
double correlation(const std::vector<double>& a, const std::vector<double>& b, long lag) {
    const long from = std::max(0L, lag);
    const long to = std::min(long(a.size()), long(b.size()) + lag);
    if (to - from < 50) return 0;
    double ma = 0, mb = 0;
    for (long k = from; k < to; ++k) {
        ma += a[size_t(k)];
        mb += b[size_t(k - lag)];
    }
    ma /= double(to - from);
    mb /= double(to - from);
    double ab = 0, aa = 0, bb = 0;
    for (long k = from; k < to; ++k) {
        const double da = a[size_t(k)] - ma, db = b[size_t(k - lag)] - mb;
        ab += da * db;
        aa += da * da;
        bb += db * db;
    }
    return aa > 1e-9 && bb > 1e-9 ? ab / std::sqrt(aa * bb) : 0;
}

// One run of the canceller over a microphone stream, the reference being fed shift samples
// late (zeros first) or, when shift is negative, with its first -shift samples dropped.
class Canceller {
public:
    explicit Canceller(long shift) : pendingZeros_(std::max(0L, shift)), skip_(std::max(0L, -shift)) {
        echo_ = speex_echo_state_init(FRAME, TAIL);
        int rate = SAMPLE_RATE;
        speex_echo_ctl(echo_, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
        pre_ = speex_preprocess_state_init(FRAME, SAMPLE_RATE);
        // Only the residual echo is suppressed: the owner's voice keeps its level and its noise.
        int off = 0;
        speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_AGC, &off);
        speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_DEREVERB, &off);
        int on = 1;
        speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_DENOISE, &on);
        int noise = -1;
        speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &noise);
        speex_preprocess_ctl(pre_, SPEEX_PREPROCESS_SET_ECHO_STATE, echo_);
    }
    ~Canceller() {
        speex_preprocess_state_destroy(pre_);
        speex_echo_state_destroy(echo_);
    }
    Canceller(const Canceller&) = delete;
    Canceller& operator=(const Canceller&) = delete;

    // How many reference samples to drop from the reference's start.
    long skip() const { return skip_; }

    // Reference samples in file order (after the skip).
    void feedReference(const qint16* s, size_t n) { reference_.insert(reference_.end(), s, s + n); }
    // Microphone samples; the cleaned samples are appended to out. A frame waits until its
    // reference is there, unless the reference has ended (then silence stands in for it).
    void feedMic(const qint16* s, size_t n, std::vector<qint16>& out) {
        mic_.insert(mic_.end(), s, s + n);
        run(out, false);
    }
    // The reference has ended: what the microphone still holds is processed.
    void finish(std::vector<qint16>& out) {
        referenceEnded_ = true;
        run(out, true);
    }
    void endReference() { referenceEnded_ = true; }

private:
    void run(std::vector<qint16>& out, bool flush) {
        qint16 ref[FRAME];
        qint16 cleaned[FRAME];
        size_t used = 0;
        while (mic_.size() - used >= size_t(FRAME) || (flush && mic_.size() > used)) {
            const size_t have = std::min(mic_.size() - used, size_t(FRAME));
            // The reference frame: pending zeros, then reference samples, then silence once it ended.
            int filled = 0;
            const long zeros = std::min<long>(pendingZeros_, FRAME);
            const size_t needed = size_t(FRAME - zeros);
            if (!referenceEnded_ && reference_.size() - refUsed_ < needed) break;
            std::fill(ref, ref + zeros, qint16(0));
            filled = int(zeros);
            pendingZeros_ -= zeros;
            const size_t take = std::min(needed, reference_.size() - refUsed_);
            std::copy_n(reference_.begin() + std::ptrdiff_t(refUsed_), take, ref + filled);
            refUsed_ += take;
            std::fill(ref + filled + int(take), ref + FRAME, qint16(0));
            qint16 frame[FRAME] = {};
            std::copy_n(mic_.begin() + std::ptrdiff_t(used), have, frame);
            speex_echo_cancellation(echo_, frame, ref, cleaned);
            speex_preprocess_run(pre_, cleaned);
            out.insert(out.end(), cleaned, cleaned + have);
            used += have;
        }
        mic_.erase(mic_.begin(), mic_.begin() + std::ptrdiff_t(used));
        if (refUsed_ > size_t(CHUNK)) {
            reference_.erase(reference_.begin(), reference_.begin() + std::ptrdiff_t(refUsed_));
            refUsed_ = 0;
        }
    }

    SpeexEchoState* echo_ = nullptr;
    SpeexPreprocessState* pre_ = nullptr;
    long pendingZeros_;
    long skip_;
    std::vector<qint16> mic_;
    std::vector<qint16> reference_;
    size_t refUsed_ = 0;
    bool referenceEnded_ = false;
};

long shiftFor(int delay) { return long(delay) - LEAD; }

// Samples [from, from + count) of a meeting WAV; fewer at its end.
std::vector<qint16> readSamples(QFile& f, qint64 from, qint64 count) {
    std::vector<qint16> out;
    if (!f.seek(HEADER + 2 * from)) return out;
    const QByteArray bytes = f.read(2 * count);
    out.resize(size_t(bytes.size() / 2));
    for (size_t i = 0; i < out.size(); ++i) out[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
    return out;
}

}  // namespace

int echoDelay(const std::vector<qint16>& mic, const std::vector<qint16>& far) {
    const std::vector<double> a = envelope(mic, LAG_WINDOW);
    const std::vector<double> b = envelope(far, LAG_WINDOW);
    double best = 0.1;  // below this the channels share nothing worth lining up
    long bestLag = 0;
    for (long lag = -MAX_LAG / BLOCK; lag <= MAX_LAG / BLOCK; ++lag) {
        const double c = correlation(a, b, lag);
        if (c > best) {
            best = c;
            bestLag = lag;
        }
    }
    return int(bestLag * BLOCK);
}

std::vector<qint16> cancel(const std::vector<qint16>& mic, const std::vector<qint16>& far) {
    Canceller canceller(shiftFor(echoDelay(mic, far)));
    if (size_t(canceller.skip()) < far.size())
        canceller.feedReference(far.data() + canceller.skip(), far.size() - size_t(canceller.skip()));
    canceller.endReference();
    std::vector<qint16> out;
    out.reserve(mic.size());
    canceller.feedMic(mic.data(), mic.size(), out);
    canceller.finish(out);
    return out;
}

bool cancelFile(const QString& micPath, const QString& farPath, const QString& out, QString* error, int* delayOut) {
    QFile mic(micPath), far(farPath);
    if (!mic.open(QIODevice::ReadOnly) || !far.open(QIODevice::ReadOnly)) {
        if (error) *error = (mic.isOpen() ? far : mic).errorString();
        return false;
    }
    const int delay = echoDelay(readSamples(mic, 0, LAG_WINDOW), readSamples(far, 0, LAG_WINDOW));
    if (delayOut) *delayOut = delay;
    std::unique_ptr<WavWriter> writer = WavWriter::create(out, SAMPLE_RATE, error);
    if (!writer) return false;
    Canceller canceller(shiftFor(delay));
    const qint64 micSamples = std::max<qint64>(0, (mic.size() - HEADER) / 2);
    qint64 farAt = canceller.skip();
    std::vector<qint16> cleaned;
    for (qint64 at = 0; at < micSamples; at += CHUNK) {
        // The reference is read a chunk ahead of the microphone, so every frame finds its own.
        const std::vector<qint16> ref = readSamples(far, farAt, CHUNK);
        farAt += qint64(ref.size());
        if (ref.empty()) canceller.endReference();
        else canceller.feedReference(ref.data(), ref.size());
        const std::vector<qint16> block = readSamples(mic, at, std::min<qint64>(CHUNK, micSamples - at));
        if (block.empty()) break;
        cleaned.clear();
        canceller.feedMic(block.data(), block.size(), cleaned);
        writer->append(cleaned.data(), cleaned.size());
    }
    cleaned.clear();
    canceller.finish(cleaned);
    writer->append(cleaned.data(), cleaned.size());
    if (!writer->finish() || writer->writeFailed()) {
        if (error) *error = writer->writeError();
        QFile::remove(out);
        return false;
    }
    return true;
}

EchoFreeMicrophone::EchoFreeMicrophone(const QString& mic, const std::optional<QString>& far) : path_(mic) {
    if (!far || !MeetingCapture::echoCancelEnabled()) return;
    QElapsedTimer started;
    started.start();
    QString error;
    int delay = 0;
    auto dir = std::make_unique<QTemporaryDir>(Folders::join(Folders::temporary(), QStringLiteral("murmelo-echo-XXXXXX")));
    const QString out = dir->isValid() ? dir->filePath(QStringLiteral("mic.wav")) : QString();
    if (!dir->isValid()) error = dir->errorString();
    if (out.isEmpty() || !cancelFile(mic, *far, out, &error, &delay)) {
        logLine(QStringLiteral("⚠ встреча/микрофон: эхо собеседника не вычтено (") + error +
                QStringLiteral(") - расшифровываю запись как есть"));
        return;
    }
    logLine(formatSpec(QStringLiteral("встреча/микрофон: эхо собеседника вычтено по его каналу (сдвиг %d мс) за %.1f с"),
                       {qint64(delay / (SAMPLE_RATE / 1000)), double(started.elapsed()) / 1000.0}));
    dir_ = std::move(dir);
    path_ = out;
}

EchoFreeMicrophone::~EchoFreeMicrophone() = default;

}  // namespace MeetingEcho

#include "meetings/MeetingEcho.h"

#include "base/Format.h"
#include "base/Log.h"
#include "dictation/WavWriter.h"
#include "meetings/MeetingCapture.h"
#include "platform/Folders.h"
#include "platform/PlainFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

namespace murmelo::MeetingEcho {
namespace {

constexpr int BLOCK = SAMPLE_RATE / 100;  // the line-up's 10 ms blocks
constexpr qint64 HEADER = 44;             // the meeting writer's header
constexpr int CHUNK = FRAME * 256;        // samples read from a file at a time
// Correlation below this says the channels share nothing at the first line-up...
constexpr double FIRST_CONFIDENCE = 0.1;
// ...and a later one must be clearer to move the reference: a stretch where the far side is
// silent must not pull it anywhere.
constexpr double RECHECK_CONFIDENCE = 0.3;

// Reads count samples of a channel from a position; fewer at its end.
using Reader = std::function<std::vector<qint16>(qint64 from, qint64 count)>;

// One RMS value per 10 ms block of the whole channel, read a chunk at a time.
std::vector<double> envelope(const Reader& read, qint64 total) {
    std::vector<double> env;
    env.reserve(size_t(total / BLOCK));
    for (qint64 at = 0; at + BLOCK <= total; at += CHUNK) {
        const std::vector<qint16> s = read(at, CHUNK);
        for (size_t b = 0; (b + 1) * BLOCK <= s.size(); ++b) {
            double sum = 0;
            for (int i = 0; i < BLOCK; ++i) {
                const double v = s[b * BLOCK + size_t(i)];
                sum += v * v;
            }
            env.push_back(std::sqrt(sum / BLOCK));
        }
        if (s.size() < size_t(CHUNK)) break;
    }
    return env;
}

// Pearson correlation of a[k] with b[k - lag] for the blocks k in [from, to) that both hold.
double correlation(const std::vector<double>& a, const std::vector<double>& b, long lag, long from, long to) {
    from = std::max({from, lag, 0L});
    to = std::min({to, long(a.size()), long(b.size()) + lag});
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

// The echo's delay in samples over the microphone's blocks [from, to), when the best
// correlation reaches the confidence.
std::optional<int> lineUp(const std::vector<double>& mic, const std::vector<double>& far, long from, long to,
                          double confidence) {
    double best = confidence;
    std::optional<int> delay;
    for (long lag = -MAX_LAG / BLOCK; lag <= MAX_LAG / BLOCK; ++lag) {
        const double c = correlation(mic, far, lag, from, to);
        if (c > best) {
            best = c;
            delay = int(lag * BLOCK);
        }
    }
    return delay;
}

// One run of the canceller over a microphone stream, the reference being fed shift samples
// late (zeros first) or, when shift is negative, with its first -shift samples dropped. The
// shift can change on the way (shiftReference) when the echo's delay moves.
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

    // How many samples to drop from the reference's start.
    long skip() const { return skip_; }

    // Reference samples in file order (after the skip).
    void feedReference(const qint16* s, size_t n) {
        const size_t dropped = std::min(n, size_t(pendingDrop_));
        pendingDrop_ -= long(dropped);
        reference_.insert(reference_.end(), s + dropped, s + n);
    }
    void endReference() { referenceEnded_ = true; }
    // The echo now comes by samples later (earlier when negative) than before.
    void shiftReference(long by) {
        if (by > 0) {
            pendingZeros_ += by;
            return;
        }
        const size_t buffered = std::min(reference_.size() - refUsed_, size_t(-by));
        refUsed_ += buffered;
        pendingDrop_ += -by - long(buffered);
    }
    // Microphone samples; the cleaned samples are appended to out. A frame waits until its
    // reference is there, unless the reference has ended (then silence stands in for it).
    void feedMic(const qint16* s, size_t n, std::vector<qint16>& out) {
        mic_.insert(mic_.end(), s, s + n);
        run(out, false);
    }
    // The microphone has ended: what it still holds is processed.
    void finish(std::vector<qint16>& out) {
        referenceEnded_ = true;
        run(out, true);
    }

private:
    void run(std::vector<qint16>& out, bool flush) {
        qint16 ref[FRAME];
        qint16 cleaned[FRAME];
        size_t used = 0;
        while (mic_.size() - used >= size_t(FRAME) || (flush && mic_.size() > used)) {
            const size_t have = std::min(mic_.size() - used, size_t(FRAME));
            // The reference frame: pending zeros, then reference samples, then silence once it ended.
            const long zeros = std::min<long>(pendingZeros_, FRAME);
            const size_t needed = size_t(FRAME - zeros);
            if (!referenceEnded_ && reference_.size() - refUsed_ < needed) break;
            std::fill(ref, ref + zeros, qint16(0));
            pendingZeros_ -= zeros;
            const size_t take = std::min(needed, reference_.size() - refUsed_);
            std::copy_n(reference_.begin() + std::ptrdiff_t(refUsed_), take, ref + zeros);
            refUsed_ += take;
            std::fill(ref + zeros + long(take), ref + FRAME, qint16(0));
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
    long pendingDrop_ = 0;
    long skip_;
    std::vector<qint16> mic_;
    std::vector<qint16> reference_;
    size_t refUsed_ = 0;
    bool referenceEnded_ = false;
};

long shiftFor(int delay) { return long(delay) - LEAD; }

// The whole run over two channels read through their readers: the first line-up over the first
// two minutes, a new one every RECHECK samples over the LINE_UP_WINDOW around, the cleaned
// microphone handed to write chunk by chunk. Gives the first line-up.
int runCanceller(const Reader& mic, qint64 micSamples, const Reader& far, qint64 farSamples,
                 const std::function<void(const std::vector<qint16>&)>& write) {
    const std::vector<double> micEnv = envelope(mic, micSamples);
    const std::vector<double> farEnv = envelope(far, farSamples);
    const int first = lineUp(micEnv, farEnv, 0, LAG_WINDOW / BLOCK, FIRST_CONFIDENCE).value_or(0);
    int delay = first;
    Canceller canceller(shiftFor(delay));
    qint64 farAt = canceller.skip();
    std::vector<qint16> cleaned;
    for (qint64 at = 0; at < micSamples; at += CHUNK) {
        if (at > 0 && at % RECHECK < CHUNK) {
            const long centre = long(at / BLOCK), half = LINE_UP_WINDOW / BLOCK / 2;
            const std::optional<int> now = lineUp(micEnv, farEnv, centre - half, centre + half, RECHECK_CONFIDENCE);
            // Twice the line-up's step: its own jitter must not move the reference.
            if (now && std::abs(*now - delay) >= 2 * BLOCK) {
                canceller.shiftReference(*now - delay);
                delay = *now;
            }
        }
        // The reference is read a chunk ahead of the microphone, so every frame finds its own.
        const std::vector<qint16> ref = far(farAt, CHUNK);
        farAt += qint64(ref.size());
        if (ref.empty()) canceller.endReference();
        else canceller.feedReference(ref.data(), ref.size());
        const std::vector<qint16> block = mic(at, std::min<qint64>(CHUNK, micSamples - at));
        if (block.empty()) break;
        cleaned.clear();
        canceller.feedMic(block.data(), block.size(), cleaned);
        write(cleaned);
    }
    cleaned.clear();
    canceller.finish(cleaned);
    write(cleaned);
    return first;
}

Reader memoryReader(const std::vector<qint16>& s) {
    return [&s](qint64 from, qint64 count) {
        const qint64 a = std::clamp<qint64>(from, 0, qint64(s.size()));
        const qint64 b = std::clamp<qint64>(from + count, a, qint64(s.size()));
        return std::vector<qint16>(s.begin() + a, s.begin() + b);
    };
}

Reader fileReader(QFile& f) {
    return [&f](qint64 from, qint64 count) {
        std::vector<qint16> out;
        if (!f.seek(HEADER + 2 * from)) return out;
        const QByteArray bytes = f.read(2 * count);
        out.resize(size_t(bytes.size() / 2));
        for (size_t i = 0; i < out.size(); ++i) out[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
        return out;
    };
}

qint64 samplesIn(const QFile& f) { return std::max<qint64>(0, (f.size() - HEADER) / 2); }

}  // namespace

int echoDelay(const std::vector<qint16>& mic, const std::vector<qint16>& far) {
    const std::vector<double> a = envelope(memoryReader(mic), std::min<qint64>(qint64(mic.size()), LAG_WINDOW));
    const std::vector<double> b = envelope(memoryReader(far), std::min<qint64>(qint64(far.size()), LAG_WINDOW));
    return lineUp(a, b, 0, LAG_WINDOW / BLOCK, FIRST_CONFIDENCE).value_or(0);
}

std::vector<qint16> cancel(const std::vector<qint16>& mic, const std::vector<qint16>& far) {
    std::vector<qint16> out;
    out.reserve(mic.size());
    runCanceller(memoryReader(mic), qint64(mic.size()), memoryReader(far), qint64(far.size()),
                 [&out](const std::vector<qint16>& s) { out.insert(out.end(), s.begin(), s.end()); });
    return out;
}

bool cancelFile(const QString& micPath, const QString& farPath, const QString& out, QString* error, int* delayOut) {
    QFile mic, far;
    if (!PlainFile::openForReading(mic, micPath) || !PlainFile::openForReading(far, farPath)) {
        if (error) *error = QFileInfo(mic.isOpen() ? farPath : micPath).fileName() + QStringLiteral(": не открыть как обычный файл");
        return false;
    }
    std::unique_ptr<WavWriter> writer = WavWriter::create(out, SAMPLE_RATE, error);
    if (!writer) return false;
    const int delay = runCanceller(fileReader(mic), samplesIn(mic), fileReader(far), samplesIn(far),
                                   [&writer](const std::vector<qint16>& s) { writer->append(s.data(), s.size()); });
    if (delayOut) *delayOut = delay;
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

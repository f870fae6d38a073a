#include "meetings/MeetingCapture.h"

#include "base/Defaults.h"
#include "base/Format.h"
#include "base/Log.h"
#include "base/OrderlyQuit.h"
#include "dictation/AudioRoute.h"
#include "meetings/MeetingAudioSource.h"
#include "meetings/MeetingChannel.h"
#include "meetings/MeetingConsent.h"
#include "meetings/MeetingEcho.h"
#include "meetings/MeetingIndicator.h"
#include "meetings/MeetingParticipants.h"
#include "meetings/MeetingPreflight.h"
#include "meetings/MeetingSpeakerTrack.h"
#include "meetings/MeetingWAV.h"
#include "platform/AudioInput.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <QFileInfo>
#include <cmath>
#include <complex>
#include <mutex>

namespace murmelo {

// The system channel as the tap's thread finds it: set once the channel exists, cleared
// before it is finished.
struct MeetingCapture::SystemFeed {
    std::mutex lock;
    std::shared_ptr<MeetingChannel> channel;
    int channels = 0;
};

namespace {

QString inputName() { return AudioRoute::currentInputName(); }

MeetingError captureError(int code, const QString& description) {
    return {QStringLiteral("MeetingCapture"), code, description};
}

QString fmt(const char* format, const QVariantList& args) { return formatSpec(QString::fromUtf8(format), args); }

constexpr qint64 kWavHeaderBytes = 44;

// In place, the length a power of two; the inverse unscaled.
void transform(std::vector<std::complex<double>>& x, bool inverse) {
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = 2 * M_PI / double(len) * (inverse ? 1 : -1);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

}  // namespace

MeetingStore::Folder MeetingCapture::Session::folder() const {
    return MeetingStore::Folder(QFileInfo(micURL).absolutePath());
}

MeetingCapture& MeetingCapture::shared() {
    static MeetingCapture* capture = new MeetingCapture;  // kept for the life of the process
    return *capture;
}

MeetingCapture::MeetingCapture() : feed_(std::make_shared<SystemFeed>()) {}

MeetingCapture::~MeetingCapture() {
    *alive_ = false;
    silenceWatchdog_.cancel();
    echoTimer_.cancel();
}

QString MeetingCapture::dir() { return MeetingStore::root(); }

bool MeetingCapture::echoCancelEnabled() { return Defaults::shared().boolValue(ECHO_CANCEL_KEY); }

bool MeetingCapture::systemAudioCapturable(QString* why) {
    AudioCaptureFailure failure = AudioCaptureFailure::none;
    QString reason;
    const bool opens = AudioInput::shared().makeFloatCapture(AudioSource::defaultOutputMonitor, &failure, &reason) != nullptr;
    if (why) *why = reason;
    return opens;
}

std::optional<MeetingCapture::Session> MeetingCapture::start(MeetingError* error) {
    if (session_) return session_;
    const auto fail = [&](const MeetingError& e) -> std::optional<Session> {
        if (error) *error = e;
        return std::nullopt;
    };

    if (!MeetingConsent::warnOnceIfNeeded())
        return fail(captureError(3, QStringLiteral("запись отменена на экране предупреждения")));

    // Without the output's monitor the far side is heard only through the microphone; the
    // answer holds for the whole recording.
    QString whyNoSystem;
    const bool twoChannels = systemAudioCapturable(&whyNoSystem);
    if (!twoChannels)
        logLine(QStringLiteral("встреча: звук системы не открылся (") + whyNoSystem +
                QStringLiteral(") - проверь звуковой сервер и вывод по умолчанию"));

    const QDateTime started = Clock::shared().now();
    QString createError;
    const std::optional<MeetingStore::Folder> made = MeetingStore::create(started, MeetingAudioSource::current(), &createError);
    if (!made) return fail(captureError(1, createError));
    const MeetingStore::Folder folder = *made;
    heardApps_.clear();

    // The meeting's time starts before either source: each file begins here, a source that
    // comes up later with silence.
    const double origin = MeetingChannel::monotonicNow();
    origin_ = origin;
    gapSeconds_ = 0;
    sourcesLostAt_.reset();
    if (twoChannels) {
        std::weak_ptr<SystemFeed> weakFeed = feed_;
        // The tap lives as long as this recorder and stops before it goes.
        systemSink_ = [weakFeed, tap = &tap_](const float* samples, size_t count) {
            auto feed = weakFeed.lock();
            if (!feed) return;
            std::lock_guard guard(feed->lock);
            if (!feed->channel || feed->channels <= 0) return;
            feed->channel->push(samples, count / size_t(feed->channels), tap->deliveryAge());
        };
        const bool tapStarted = tap_.start(systemSink_, error);
        if (!tapStarted) return std::nullopt;
        if (!tap_.format() || tap_.format()->channels <= 0 || tap_.format()->sampleRate <= 0) {
            tap_.stop();
            return fail(captureError(2, QStringLiteral("tap поднялся без формата")));
        }
        auto channel = MeetingChannel::create(QStringLiteral("система"), folder.system(), *tap_.format(), error);
        if (!channel) {
            // Nothing would drain what the tap delivers.
            tap_.stop();
            return std::nullopt;
        }
        systemChannel_ = channel;
        systemChannel_->setOrigin(origin);
        systemChannel_->start();
        std::lock_guard guard(feed_->lock);
        feed_->channel = channel;
        feed_->channels = tap_.format()->channels;
    } else {
        logLine(QStringLiteral("⚠ ВСТРЕЧА идёт в откате ТОЛЬКО МИКРОФОН: звук системы не открывается. Собеседник "
                               "запишется, лишь если звук идёт через колонки; в наушниках его в записи не будет. "
                               "Разделения по голосам тоже не будет."));
    }

    // The sound server has no echo cancellation for one program's input: the far side's channel
    // is the reference, and its echo is taken out of the microphone before transcription.
    if (echoCancelEnabled()) {
        if (twoChannels)
            logLine(QStringLiteral("встреча: вычитание эха включено - перед расшифровкой из микрофона вычитается звук "
                                   "собеседника по его каналу"));
        else
            logLine(QStringLiteral("⚠ встреча: вычитание эха недоступно (нет канала собеседника) - пишу как есть; в "
                                   "колонках речь собеседника попадёт в микрофон"));
    }

    AudioCaptureFailure failure = AudioCaptureFailure::none;
    QString why;
    mic_ = AudioInput::shared().makeFloatCapture(AudioSource::defaultInput, &failure, &why);
    const AudioFormat micFormat = mic_ ? mic_->format() : AudioFormat{};
    if (!mic_ || micFormat.sampleRate <= 0 || micFormat.channels <= 0) {
        cleanUpFailedStart(folder, twoChannels);
        return fail(captureError(3, QStringLiteral("микрофон не отдал формат ") + QStringLiteral("(") + inputName() +
                                        QStringLiteral(")")));
    }
    micChannel_ = MeetingChannel::create(QStringLiteral("микрофон"), folder.mic(), micFormat, error);
    if (!micChannel_) {
        cleanUpFailedStart(folder, twoChannels);
        return std::nullopt;
    }
    micChannel_->setOrigin(origin);
    micChannel_->start();
    const int micChannels = micFormat.channels;
    // The capture in mic_ is set before its stream starts and kept until it stopped.
    micSink_ = [this, channel = micChannel_, micChannels](const float* samples, size_t count) {
        if (samples && count > 0)
            channel->push(samples, count / size_t(micChannels), mic_ ? std::optional(mic_->deliveryAge()) : std::nullopt);
    };
    const bool micStarted = mic_->start(micSink_, &failure, &why);
    if (!micStarted) {
        cleanUpFailedStart(folder, twoChannels);
        return fail({QStringLiteral("AudioInput"), int(failure), QStringLiteral("микрофон не запустился (") + why + QStringLiteral(")")});
    }

    logLine(QStringLiteral("встреча/микрофон: ") + QString::number(std::llround(micFormat.sampleRate)) + QStringLiteral(" Гц, ") +
            QString::number(micFormat.channels) + QStringLiteral(" кан., устройство ") + inputName());

    Session s;
    s.started = started;
    s.micURL = folder.mic();
    if (twoChannels) s.systemURL = folder.system();
    session_ = s;
    recording_.store(true, std::memory_order_release);
    const quint64 generation = ++generation_;

    MeetingStore::update(folder, [&](MeetingStore::Meta& m) { m.micOnly = !twoChannels; });
    logLine(QStringLiteral("=== старт записи встречи === папка «") + folder.name() + QStringLiteral("», ") +
            (twoChannels ? QStringLiteral("два канала") : QStringLiteral("ТОЛЬКО МИКРОФОН")));

    // The checks see this folder as the one being recorded, not as an untranscribed orphan.
    MeetingStore::setRecordingFolder(folder.url);
    if (runPreflight) runPreflight();

    armSilenceWatchdog();
    armEchoHint();
    armSourceWatch();

    std::weak_ptr<bool> alive = alive_;
    for (double delay : MeetingParticipants::SHOTS) {
        MainQueue::shared().after(delay, [this, alive, folder] {
            if (alive.expired() || !isRecording()) return;
            MeetingParticipants::collect(folder);
        });
    }
    MeetingSpeakerTrack::start(folder);

    // A quit while recording finishes the meeting as a stop does, so the files end with
    // their final headers and the meta holds the duration.
    OrderlyQuit::addFlushCallback([this, alive, generation] {
        if (alive.expired() || !isRecording() || generation_ != generation) return;
        logLine(QStringLiteral("встреча: программа закрывается во время записи - завершаю запись"));
        stop();
    });
    return session_;
}

void MeetingCapture::cleanUpFailedStart(const MeetingStore::Folder& folder, bool twoChannels) {
    if (mic_) {
        mic_->stop();
        mic_.reset();
    }
    if (twoChannels) tap_.stop();
    {
        std::lock_guard guard(feed_->lock);
        feed_->channel.reset();
    }
    if (systemChannel_) {
        systemChannel_->finish();
        systemChannel_.reset();
    }
    if (micChannel_) {
        micChannel_->finish();
        micChannel_.reset();
    }
    QDir(folder.url).removeRecursively();
}

std::optional<MeetingCapture::Session> MeetingCapture::stop() {
    if (!session_) return std::nullopt;
    Session s = *session_;
    session_.reset();
    recording_.store(false, std::memory_order_release);

    MeetingSpeakerTrack::stop();
    silenceWatchdog_.cancel();
    silenceWatchdog_ = {};
    echoTimer_.cancel();
    echoTimer_ = {};
    sourceWatch_.cancel();
    sourceWatch_ = {};

    // No sample may arrive after a channel's final drain. Each stream is read to the stop by its
    // latency: the far side's first, whose output may hold more, then the microphone's, whose
    // wait is the shorter. Both files end at the stop on the meeting's time, whatever a stream
    // still delivered while the other one was read. A stream the sound server dropped and that
    // was not yet opened again delivered nothing since: its file is brought to the stop with
    // silence.
    const double end = MeetingChannel::monotonicNow() - origin_;
    for (const auto& channel : {micChannel_, systemChannel_})
        if (channel) channel->endAt(end);
    const bool micLost = !mic_ || !mic_->isRunning();
    const bool systemLost = systemChannel_ && !tap_.isRunning();
    tap_.stop();
    if (mic_) {
        mic_->stop();
        mic_.reset();
    }
    if (micLost && micChannel_) gapSeconds_ += fillGap(*micChannel_, end);
    if (systemLost) gapSeconds_ += fillGap(*systemChannel_, end);
    // A running stream's last moments its latency did not bring: so little is no gap.
    for (const auto& channel : {micChannel_, systemChannel_})
        if (channel) channel->fillUpTo(end, MeetingChannel::PLACE_TOLERANCE);
    for (const auto& channel : {micChannel_, systemChannel_})
        if (channel) gapSeconds_ += channel->reopenSilence();
    if (gapSeconds_ > 0)
        logLine(fmt("⚠ ВСТРЕЧА: звуковой сервер сбрасывал потоки - %.1f с без звука записано тишиной", {gapSeconds_}));
    micSink_ = nullptr;
    systemSink_ = nullptr;
    for (const auto& channel : {micChannel_, systemChannel_})
        if (channel && channel->leadingSilence() > 0)
            logLine(fmt("встреча/%@: звук пошёл через %.2f с после старта - начало файла заполнено тишиной",
                        {channel->name(), channel->leadingSilence()}));
    for (const auto& channel : {micChannel_, systemChannel_})
        if (channel && channel->leftOut() > 0)
            logLine(fmt("встреча/%@: поток принёс %.2f с, услышанных раньше своего места, - они не записаны",
                        {channel->name(), channel->leftOut()}));
    {
        std::lock_guard guard(feed_->lock);
        feed_->channel.reset();
    }

    const float micMax = micChannel_ ? micChannel_->writer().maxPeak() : 0;
    const float sysMax = systemChannel_ ? systemChannel_->writer().maxPeak() : 0;
    s.micPeak = micMax;
    s.systemPeak = sysMax;
    const float micRaw = micChannel_ ? micChannel_->rawPeak() : 0;
    const float sysRaw = systemChannel_ ? systemChannel_->rawPeak() : 0;
    const double micClip = micChannel_ ? micChannel_->writer().clipRatio() : 0;
    const double sysClip = systemChannel_ ? systemChannel_->writer().clipRatio() : 0;
    const bool micEmpty = !micChannel_ || !(micMax > 0);
    const bool sysEmpty = systemChannel_ && !(sysMax > 0);
    const bool hadSystem = systemChannel_ != nullptr;

    const double micSeconds = micChannel_ ? micChannel_->finish() : 0;
    const double sysSeconds = systemChannel_ ? systemChannel_->finish() : 0;
    const std::optional<std::pair<double, double>> lost = shortfall();
    micChannel_.reset();
    systemChannel_.reset();
    s.seconds = std::max(micSeconds, sysSeconds);

    // Which application played is asked of the display's window list: not of a lost display.
    if (!OrderlyQuit::displayLost()) sampleAudioSources();
    std::optional<QString> app;
    int best = 0;
    for (auto it = heardApps_.cbegin(); it != heardApps_.cend(); ++it) {
        if (it.value() > best) {
            best = it.value();
            app = it.key();
        }
    }
    MeetingStore::setRecordingFolder(std::nullopt);
    const MeetingStore::Folder folder = MeetingStore::rename(s.folder(), app);
    s.micURL = folder.mic();
    if (s.systemURL) s.systemURL = folder.system();
    // Both files end at the stop, each stream read to it: a far side shorter than the
    // microphone began later, by so much, and the transcript puts its words on the meeting's time.
    const double lateStart = hadSystem && !lost && micSeconds - sysSeconds >= SYSTEM_LATE_START ? micSeconds - sysSeconds : 0;
    MeetingStore::update(folder, [&](MeetingStore::Meta& m) {
        m.seconds = s.seconds;
        m.micOnly = s.micOnly();
        m.offeredSeconds = lost ? lost->second : 0;
        m.systemOffset = lateStart;
    });
    if (lost)
        logLine(fmt("⚠ ВСТРЕЧА: записано %.0f из %.0f с - запись на диск не удалась", {lost->first, lost->second}));
    heardApps_.clear();

    if (hadSystem)
        logLine(fmt("=== стоп записи встречи === микрофон %.1f с (пик %.4f, сырой %.4f), система %.1f с (пик %.4f, сырой %.4f)",
                    {micSeconds, double(micMax), double(micRaw), sysSeconds, double(sysMax), double(sysRaw)}));
    else
        logLine(fmt("=== стоп записи встречи (только микрофон) === %.1f с (пик %.4f, сырой %.4f)",
                    {micSeconds, double(micMax), double(micRaw)}));
    if (micClip >= MeetingChannel::CLIP_ALARM_RATIO)
        logLine(fmt("⚠ ВСТРЕЧА: микрофон перегружен, %.2f%% сэмплов срезано (сырой пик %.3f, громкость входа %.0f%%). "
                    "Расклипповать нельзя - срезано до нас; в следующий раз наушники или тише колонки",
                    {micClip * 100, double(micRaw), double(MeetingChannel::inputVolumePercent())}));
    if (sysClip >= MeetingChannel::CLIP_ALARM_RATIO)
        logLine(fmt("⚠ ВСТРЕЧА: системный канал перегружен, %.2f%% срезано (сырой пик %.3f)", {sysClip * 100, double(sysRaw)}));
    if (micEmpty)
        logLine(QStringLiteral("⚠ ВСТРЕЧА: микрофонный канал пуст (устройство ") + inputName() +
                QStringLiteral(") - речи владельца в записи нет"));
    if (sysEmpty)
        logLine(QStringLiteral("⚠ ВСТРЕЧА: системный канал пуст - собеседника в записи нет") +
                (systemAudioCapturable() ? QString() : QStringLiteral(", звук системы не открывается")));
    return s;
}

std::optional<std::pair<double, double>> MeetingCapture::shortfall() const {
    std::optional<std::pair<double, double>> worst;
    for (const auto& channel : {micChannel_, systemChannel_}) {
        if (!channel || !channel->writer().writeFailed()) continue;
        const std::pair<double, double> here{channel->writer().seconds(), channel->writer().offeredSeconds()};
        if (!worst || here.second - here.first > worst->second - worst->first) worst = here;
    }
    return worst;
}

void MeetingCapture::noteAnnounced() {
    if (!session_) return;
    MeetingStore::update(session_->folder(), [](MeetingStore::Meta& m) { m.announced = true; });
    logLine(QStringLiteral("встреча: владелец сообщил участникам о записи"));
}

std::pair<float, float> MeetingCapture::levels() {
    return {micChannel_ ? micChannel_->peak() : 0.0f, systemChannel_ ? systemChannel_->peak() : 0.0f};
}

void MeetingCapture::armSourceWatch() {
    sourceWatch_.cancel();
    std::weak_ptr<bool> alive = alive_;
    const quint64 generation = generation_;
    sourceWatch_ = MainQueue::shared().after(SOURCE_CHECK_PERIOD, [this, alive, generation] {
        if (alive.expired() || !isRecording() || generation_ != generation) return;
        followSources();
        if (isRecording() && generation_ == generation) armSourceWatch();
    });
}

double MeetingCapture::fillGap(MeetingChannel& channel, double until) {
    const double gap = channel.fillUpTo(until);
    if (gap > 0) logLine(fmt("встреча/%@: %.1f с без звука записано тишиной", {channel.name(), gap}));
    return gap;
}

bool MeetingCapture::reopen(MeetingChannel& channel, AudioSource source,
                            const std::function<bool(std::unique_ptr<FloatAudioCapture>)>& run) {
    AudioCaptureFailure failure = AudioCaptureFailure::none;
    QString why;
    auto capture = AudioInput::shared().makeFloatCapture(source, &failure, &why);
    if (!capture) return false;
    if (capture->format() != channel.inputFormat()) {
        logLine(QStringLiteral("встреча/") + channel.name() + QStringLiteral(": после перезапуска сервера формат другой (") +
                capture->format().description() + QStringLiteral(") - жду прежний"));
        return false;
    }
    gapSeconds_ += fillGap(channel, MeetingChannel::monotonicNow() - origin_);
    // The new stream's first sample may come later than now (an output's monitor gives
    // nothing for its first block) or bring what was heard before: it is placed by when it
    // was heard.
    channel.streamReopened();
    return run(std::move(capture));
}

void MeetingCapture::followSources() {
    const bool micLost = micChannel_ && (!mic_ || !mic_->isRunning());
    const bool systemLost = systemChannel_ && !tap_.isRunning();
    if (!micLost && !systemLost) {
        sourcesLostAt_.reset();
        return;
    }
    if (!sourcesLostAt_) {
        sourcesLostAt_ = MeetingChannel::monotonicNow();
        logLine(QStringLiteral("⚠ ВСТРЕЧА: звуковой сервер сбросил поток (") +
                (micLost && systemLost ? QStringLiteral("микрофон и система")
                                       : micLost ? QStringLiteral("микрофон") : QStringLiteral("система")) +
                QStringLiteral(") - открываю заново, пропуск запишется тишиной"));
    }
    // Each stream that comes back starts from the meeting's time now, its file filled up to it:
    // the two files stay in step however long the server was away.
    const bool micBack = !micLost || [&] {
        if (mic_) {
            mic_->stop();
            mic_.reset();
        }
        return reopen(*micChannel_, AudioSource::defaultInput, [this](std::unique_ptr<FloatAudioCapture> capture) {
            AudioCaptureFailure failure = AudioCaptureFailure::none;
            QString why;
            mic_ = std::move(capture);
            if (mic_->start(micSink_, &failure, &why)) return true;
            mic_.reset();
            return false;
        });
    }();
    const bool systemBack = !systemLost || [&] {
        tap_.stop();
        // The tap opens its own stream; the one made here only told the format.
        return reopen(*systemChannel_, AudioSource::defaultOutputMonitor, [this](std::unique_ptr<FloatAudioCapture>) {
            MeetingError error;
            return tap_.start(systemSink_, &error);
        });
    }();
    if (!micBack || !systemBack) return;
    logLine(fmt("встреча: потоки открыты заново через %.1f с", {MeetingChannel::monotonicNow() - *sourcesLostAt_}));
    sourcesLostAt_.reset();
}

void MeetingCapture::armSilenceWatchdog() {
    silenceWatchdog_.cancel();
    std::weak_ptr<bool> alive = alive_;
    silenceWatchdog_ = MainQueue::shared().after(SYSTEM_SILENCE_ALARM, [this, alive] {
        if (alive.expired()) return;
        silenceCheck();
    });
}

void MeetingCapture::silenceCheck() {
    if (!isRecording()) return;
    if (systemChannel_) {
        if (systemChannel_->writer().maxPeak() > 0) return;
        logLine(QStringLiteral("⚠ ВСТРЕЧА: за ") + QStringLiteral("20") + QStringLiteral(" с системный канал не дал НИ ОДНОГО ") +
                QStringLiteral("ненулевого сэмпла - пишется тишина. ") +
                (systemAudioCapturable() ? QStringLiteral("звук системы открывается - проверь, идёт ли вообще звук у собеседника")
                                         : QStringLiteral("звук системы НЕ открывается: проверь звуковой сервер и вывод "
                                                          "по умолчанию (pactl info)")));
        return;
    }
    if (micChannel_ && micChannel_->writer().maxPeak() > 0) return;
    logLine(QStringLiteral("⚠ ВСТРЕЧА (только микрофон): за ") + QStringLiteral("20") +
            QStringLiteral(" с микрофон не дал ни одного ") + QStringLiteral("ненулевого сэмпла, устройство ") + inputName());
}

void MeetingCapture::armEchoHint() {
    echoHinted_ = false;
    echoTimer_.cancel();
    scheduleEchoTick();
}

void MeetingCapture::scheduleEchoTick() {
    std::weak_ptr<bool> alive = alive_;
    echoTimer_ = MainQueue::shared().after(ECHO_PERIOD, [this, alive] {
        if (alive.expired() || !isRecording()) return;
        echoTick();
        if (isRecording()) scheduleEchoTick();
    });
}

void MeetingCapture::echoTick() {
    sampleAudioSources();
    if (echoHinted_ || !micChannel_ || !systemChannel_) return;
    const std::optional<float> r = echoCorrelation(micChannel_->writer().envelope(), systemChannel_->writer().envelope());
    if (!r || !(*r >= ECHO_CORR_ALARM) || !session_ || !session_->systemURL) return;
    // Loudness that rises and falls together is no echo yet: both sides may start and stop at
    // once. The microphone must hold the far side's sound itself.
    const std::optional<float> sound = farSoundInMicrophone(wavTail(session_->micURL, ECHO_SOUND_WINDOW),
                                                            wavTail(*session_->systemURL, ECHO_SOUND_WINDOW));
    if (!sound || !(*sound >= ECHO_SOUND_ALARM)) return;
    echoHinted_ = true;
    echoWasDetected_ = true;
    logLine(fmt("встреча: микрофон слышит колонки (связь огибающих %.2f, звука %.2f) - подсказываю убавить громкость",
                {double(*r), double(*sound)}));
    MeetingIndicator::shared().showEchoHint();
}

std::vector<qint16> MeetingCapture::wavTail(const QString& path, double seconds) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // What the file holds now, whatever its header claims while it is being written.
    const qint64 samples = std::max<qint64>(0, (file.size() - kWavHeaderBytes) / 2);
    const qint64 wanted = std::min(samples, qint64(seconds * MeetingEcho::SAMPLE_RATE));
    if (wanted <= 0 || !file.seek(kWavHeaderBytes + (samples - wanted) * 2)) return {};
    std::vector<qint16> out(size_t(wanted), 0);
    const qint64 read = file.read(reinterpret_cast<char*>(out.data()), wanted * 2);
    out.resize(size_t(std::max<qint64>(0, read) / 2));
    for (qint16& v : out) v = qFromLittleEndian(v);
    return out;
}

std::optional<float> MeetingCapture::farSoundInMicrophone(const std::vector<qint16>& mic, const std::vector<qint16>& far) {
    const size_t n = std::min(mic.size(), far.size());
    if (n < size_t(MeetingEcho::SAMPLE_RATE * 2)) return std::nullopt;
    // The same length from the end of each, compared at every delay up to the echo's farthest
    // either way, through the spectra.
    size_t size = 1;
    while (size < n + size_t(MeetingEcho::MAX_LAG)) size <<= 1;
    std::vector<std::complex<double>> a(size), b(size);
    double sa = 0, sb = 0;
    for (size_t i = 0; i < n; ++i) {
        const double x = mic[mic.size() - n + i], y = far[far.size() - n + i];
        a[i] = x;
        b[i] = y;
        sa += x * x;
        sb += y * y;
    }
    if (!(sa > 0) || !(sb > 0)) return std::nullopt;
    transform(a, false);
    transform(b, false);
    for (size_t i = 0; i < size; ++i) a[i] *= std::conj(b[i]);
    transform(a, true);
    // a[k]: the microphone's sample i + k against the far side's i; negative delays wrap around.
    double best = 0;
    for (qint64 lag = -MeetingEcho::MAX_LAG; lag <= MeetingEcho::MAX_LAG; ++lag)
        best = std::max(best, std::fabs(a[size_t((qint64(size) + lag) % qint64(size))].real()));
    return float(best / double(size) / std::sqrt(sa * sb));
}

std::optional<float> MeetingCapture::echoCorrelation(const std::vector<float>& mic, const std::vector<float>& system) {
    const size_t n = std::min(mic.size(), system.size());
    if (n < size_t(30000 / MeetingWAV::ENVELOPE_MS)) return std::nullopt;
    float meanA = 0, meanB = 0;
    for (size_t i = 0; i < n; ++i) {
        meanA += mic[i];
        meanB += system[i];
    }
    meanA /= float(n);
    meanB /= float(n);
    float cross = 0, sa = 0, sb = 0;
    for (size_t i = 0; i < n; ++i) {
        const float a = mic[i] - meanA;
        const float b = system[i] - meanB;
        cross += a * b;
        sa += a * a;
        sb += b * b;
    }
    if (!(sa > 1e-9f) || !(sb > 1e-9f)) return std::nullopt;
    return cross / (std::sqrt(sa) * std::sqrt(sb));
}

void MeetingCapture::sampleAudioSources() {
    for (const MeetingAudioSource::Entry& e : MeetingAudioSource::playing())
        if (MeetingAudioSource::isCallApp(e.bundleID)) heardApps_[e.name] += 1;
}

}  // namespace murmelo

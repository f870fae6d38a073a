#pragma once
#include "meetings/MeetingError.h"
#include "meetings/MeetingPreflight.h"
#include "meetings/MeetingStore.h"
#include "meetings/SystemAudioTap.h"
#include "platform/MainQueue.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace murmelo {

class FloatAudioCapture;
enum class AudioSource;
class MeetingChannel;

// The meeting recorder: the owner's microphone and what the desktop plays, each into a mono
// WAV of a new meeting folder, watched while it runs (silence, echo, which call application
// plays, participants, the speaker track) and named after the call application at stop.
// Start, stop and the watchers run on the main thread; the sound server's threads only push
// samples into the channels.
class MeetingCapture {
public:
    // One recording, as start and stop return it and recovery rebuilds it from a folder.
    struct Session {
        QDateTime started;
        QString micURL;
        std::optional<QString> systemURL;
        double seconds = 0;
        float micPeak = 0;
        float systemPeak = 0;

        bool micOnly() const { return !systemURL.has_value(); }
        MeetingStore::Folder folder() const;
        bool operator==(const Session&) const = default;
    };

    static constexpr double SYSTEM_SILENCE_ALARM = 20.0;
    // How often a running meeting looks whether the sound server still delivers its sources.
    static constexpr double SOURCE_CHECK_PERIOD = 1.0;
    static constexpr float ECHO_CORR_ALARM = 0.45f;
    static constexpr double ECHO_CHECK_AFTER = 30.0;
    static constexpr double ECHO_PERIOD = 15.0;
    // A far side this much shorter than the microphone at the stop started late.
    static constexpr double SYSTEM_LATE_START = 0.05;
    // The microphone's and the far side's sound compared over the last ECHO_SOUND_WINDOW
    // seconds; an echo from this share.
    static constexpr double ECHO_SOUND_WINDOW = 8.0;
    static constexpr float ECHO_SOUND_ALARM = 0.2f;
    static inline const QString ECHO_CANCEL_KEY = QStringLiteral("meetingEchoCancel");

    static MeetingCapture& shared();
    MeetingCapture();
    ~MeetingCapture();
    MeetingCapture(const MeetingCapture&) = delete;
    MeetingCapture& operator=(const MeetingCapture&) = delete;

    // The running session when one runs; otherwise a new recording, or none with the error.
    // Main thread.
    std::optional<Session> start(MeetingError* error = nullptr);
    // The finished session; none when nothing was recording. Main thread.
    std::optional<Session> stop();
    // Any thread.
    bool isRecording() const { return recording_.load(std::memory_order_acquire); }
    // The running session (main thread).
    const std::optional<Session>& session() const { return session_; }
    void noteAnnounced();
    // After a failed write (a full disk): the seconds the files hold and the seconds handed
    // in, of the channel that lost the most; none while every write succeeded. Main thread.
    std::optional<std::pair<double, double>> shortfall() const;
    // The meetings root.
    static QString dir();
    // Each channel's peak since the last read (0 without the channel); reading resets both.
    std::pair<float, float> levels();
    bool echoWasDetected() const { return echoWasDetected_; }
    static bool echoCancelEnabled();

    // Pearson correlation of two 100 ms envelopes, in single precision; none before both hold
    // 30 s or when either is flat.
    static std::optional<float> echoCorrelation(const std::vector<float>& mic, const std::vector<float>& system);
    // How much of the microphone's sound is the far side's: the normalised correlation of the
    // two 16 kHz channels at the delay, up to 1.5 s either way, where they agree best (0 to 1).
    // None below two seconds or when either is silent.
    static std::optional<float> farSoundInMicrophone(const std::vector<qint16>& mic, const std::vector<qint16>& far);
    // The last seconds of a meeting WAV as its file now holds them.
    static std::vector<qint16> wavTail(const QString& path, double seconds);
    // Whether the desktop's sound can be captured now (the output's monitor opens), with the
    // reason when it cannot.
    static bool systemAudioCapturable(QString* why = nullptr);

    // The readiness checks after a start, which log what failed; they run on a worker and ask
    // the sound server themselves.
    std::function<void()> runPreflight = [] { MeetingPreflight::runAfterStart(); };

private:
    struct SystemFeed;

    void cleanUpFailedStart(const MeetingStore::Folder& folder, bool twoChannels);
    void armSourceWatch();
    // A source whose stream the sound server dropped (it was restarted) is opened again and
    // goes on into its file, the stretch it missed written as silence.
    void followSources();
    // The source's stream opened anew in the channel's format, the gap filled up to now; run
    // starts it (with the capture made here, or its own). False while the server is not back.
    bool reopen(MeetingChannel& channel, AudioSource source, const std::function<bool(std::unique_ptr<FloatAudioCapture>)>& run);
    // Silence into the channel up to that many seconds of the meeting's time; the seconds put in.
    double fillGap(MeetingChannel& channel, double until);
    void armSilenceWatchdog();
    void silenceCheck();
    void armEchoHint();
    void scheduleEchoTick();
    void echoTick();
    void sampleAudioSources();

    std::optional<Session> session_;
    std::atomic<bool> recording_{false};
    std::shared_ptr<MeetingChannel> micChannel_;
    std::shared_ptr<MeetingChannel> systemChannel_;
    std::unique_ptr<FloatAudioCapture> mic_;
    SystemAudioTap tap_;
    // The sinks each source's stream feeds, kept to feed a reopened stream the same way.
    std::function<void(const float*, size_t)> micSink_;
    SystemAudioTap::OnAudio systemSink_;
    // The meeting's time starts here, in seconds of the monotonic clock.
    double origin_ = 0;
    TimerHandle sourceWatch_;
    // When the sound server's dropping of a source was first seen; none while all deliver.
    std::optional<double> sourcesLostAt_;
    // Seconds written as silence for stretches the sources missed.
    double gapSeconds_ = 0;
    // What the tap's thread reads to find the system channel.
    std::shared_ptr<SystemFeed> feed_;
    TimerHandle silenceWatchdog_;
    bool echoHinted_ = false;
    bool echoWasDetected_ = false;
    TimerHandle echoTimer_;
    QHash<QString, int> heardApps_;
    // Tells the scheduled work of a start from that of a later one.
    quint64 generation_ = 0;
    // Cleared when the recorder goes away, so late timers and flushes do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace murmelo

#pragma once
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

class QTemporaryDir;

namespace murmelo {

// The far side heard again through the speakers, taken out of the microphone channel with the
// far side's own channel as the reference (speexdsp's adaptive echo canceller with its residual
// echo suppression). The two channels are separate streams whose starts differ by some tens of
// milliseconds and whose speaker-to-microphone path adds more, so the reference is first lined
// up with the echo by correlating the channels' loudness, then handed to the canceller a little
// ahead of the echo, where its adaptive filter can follow the room.
namespace MeetingEcho {

inline constexpr int SAMPLE_RATE = 16000;
// One canceller step: 10 ms.
inline constexpr int FRAME = 160;
// How much room echo the filter follows after the line-up: 128 ms (the early reflections,
// where nearly all of a room's echo lies; a longer filter learns the room more slowly).
inline constexpr int TAIL = 2048;
// How far ahead of the echo the lined-up reference is placed: 20 ms, twice the line-up's step.
inline constexpr int LEAD = 320;
// The farthest the echo is looked for from the reference, either way: 1.5 s.
inline constexpr int MAX_LAG = 24000;
// The stretch of the channels the first line-up is found from: the first two minutes.
inline constexpr int LAG_WINDOW = 120 * SAMPLE_RATE;
// The echo's delay can move during a meeting (a stream catching up after an underrun): the
// line-up is found again every RECHECK from the LINE_UP_WINDOW around, and the reference moves
// with it.
inline constexpr int RECHECK = 10 * SAMPLE_RATE;
inline constexpr int LINE_UP_WINDOW = 40 * SAMPLE_RATE;

// The echo's delay behind the reference over the first two minutes, in samples, rounded to
// 10 ms blocks (negative when the microphone's copy comes earlier in its file than the
// reference in its own); 0 when the channels share nothing.
int echoDelay(const std::vector<qint16>& mic, const std::vector<qint16>& far);

// The microphone with the far side taken out, as long as the microphone.
std::vector<qint16> cancel(const std::vector<qint16>& mic, const std::vector<qint16>& far);

// Writes the microphone WAV with the far side taken out to out (a new owner-only file), both
// inputs being the meeting's 16 kHz mono channels; false with the reason in error otherwise.
// The recording itself is left as it is. delay, when given, gets the line-up in samples.
bool cancelFile(const QString& micPath, const QString& farPath, const QString& out, QString* error,
                int* delay = nullptr);

// The microphone channel a transcription recognises: with "meetingEchoCancel" on and a far
// channel, a copy without the far side's echo in a private temporary folder that goes with the
// object; otherwise (or when the copy fails, which is logged) the recording itself.
class EchoFreeMicrophone {
public:
    EchoFreeMicrophone(const QString& mic, const std::optional<QString>& far);
    ~EchoFreeMicrophone();
    EchoFreeMicrophone(const EchoFreeMicrophone&) = delete;
    EchoFreeMicrophone& operator=(const EchoFreeMicrophone&) = delete;
    const QString& path() const { return path_; }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString path_;
};

}  // namespace MeetingEcho
}  // namespace murmelo

#pragma once
#include "meetings/MeetingStore.h"

#include <QString>
#include <QtGlobal>
#include <functional>

namespace murmelo {

// A double press of the dictation key starts a meeting recording and the next one stops it.
// The event tap reports the dictation key's presses and releases and every key typed; two
// taps, each shorter than a dictation, released less than DOUBLE_TAP_WINDOW apart with
// nothing typed between, toggle the recording. Taps are timed by the key events' own times
// (`at`, uptime seconds), so a main thread that got to them late still reads them right.
// Nothing here swallows or delays a key: each tap still reaches dictation, which drops it as
// too short. Main thread.
namespace MeetingHotkey {

inline const QString enabledKey = QStringLiteral("meetingHotkey");
inline constexpr double DOUBLE_TAP_WINDOW = 0.3;

// The setting; true unless it holds a real false. Switching it off forgets a pending tap.
bool isEnabled();
void setEnabled(bool enabled);
// Right Shift and right Alt (60, 61) serve other hotkeys' chords and get no double press.
bool supportsDoublePress(qint64 keyCode);
bool isArmed();

void noteDictationKeyDown(bool otherModifiers, double at);
void noteDictationKeyUp(double at);
void noteRealKeyDown();

// Starts or stops the meeting recording, with the indicator; the one entry point for the
// double press, the indicator's stop item and the quick panel.
void toggle();

// Where a finished meeting goes next: the post-recording choice panel, set when the hotkey is
// installed (tests set their own).
void setChoicePanel(std::function<void(const MeetingStore::Folder&)> show);

// Puts the detector behind the event tap.
void install();
void resetForTesting();

}  // namespace MeetingHotkey
}  // namespace murmelo

#pragma once

namespace murmelo {

// What the meetings page asks of the settings window.
class PrefsMeetingsActions {
public:
    virtual ~PrefsMeetingsActions() = default;
    // Nothing while the double press is unavailable for the dictation key.
    virtual void toggleMeetingGesture() = 0;
    virtual void toggleMeetingPolish() = 0;
    virtual void pickMeetingAudioDays(int days) = 0;
    virtual void openMeetings() = 0;
};

}  // namespace murmelo

#pragma once
// Quick panel neighbours that stay quiet: nothing switched on, nothing recording, nothing to resume.
#include "presence/QuickPanelState.h"

namespace murmelo::test {

struct NoNeighbours : QuickPanelNeighbours {
    bool layoutEnabled() override { return false; }
    bool spellEnabled() override { return false; }
    bool meetingRecording() override { return false; }
    bool meetingHotkeyEnabled() override { return true; }
    bool onboardingCanResume() override { return false; }
    void resumeOnboarding() override {}
    void toggleMeetingCapture() override {}
    void openMeeting(const MeetingStore::Folder&) override {}
};

}  // namespace murmelo::test

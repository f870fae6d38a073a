#pragma once
#include "platform/Permissions.h"

#include <optional>
#include <thread>

namespace murmelo::linuxdesktop {

// The permissions on a Linux desktop, which asks for neither: the microphone is granted when
// a capture of the default PulseAudio source opens and denied when the sound server refuses
// (or none answers), never undecided. Accessibility is the session's switch
// org.a11y.Status.IsEnabled on the accessibility bus, and a request turns it on. The
// settings panels are GNOME's, where the session is GNOME's.
class LinuxPermissions : public Permissions {
public:
    // trusted: whether the accessibility connection holds and the switch is on.
    explicit LinuxPermissions(std::function<bool()> trusted);
    ~LinuxPermissions() override;

    MicrophoneAuthorization microphoneAuthorization() override;
    void requestMicrophoneAccess(std::function<void(bool)> answer) override;
    void readMicrophoneAhead() override;
    bool accessibilityTrusted() override;
    bool requestAccessibilityTrust() override;
    bool canOpenSettingsPane(PermissionPane pane) override;
    bool openSettingsPane(PermissionPane pane) override;

private:
    std::function<bool()> trusted_;
    bool recorded_ = false;
    // The reading started ahead and its answer, written by that thread before it ends.
    std::thread ahead_;
    std::optional<MicrophoneAuthorization> aheadAnswer_;
};

}  // namespace murmelo::linuxdesktop

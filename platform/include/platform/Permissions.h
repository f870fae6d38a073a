#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace murmelo {

// Where the system stands on this program's use of the microphone.
enum class MicrophoneAuthorization { notDetermined, authorized, denied, restricted };

// The desktop settings panels that grant what the program needs.
enum class PermissionPane { microphone, accessibility };

// The two permissions dictation needs: the microphone and access to other applications'
// text. A desktop without permission dialogs defines them by what works: the microphone is
// granted when a capture of the default input opens, accessibility when the session's
// assistive-technology switch is on.
class Permissions {
public:
    virtual ~Permissions() = default;

    // Reads it now.
    virtual MicrophoneAuthorization microphoneAuthorization() = 0;
    // Asks the system for microphone access; answer(granted) comes once, on any thread.
    virtual void requestMicrophoneAccess(std::function<void(bool granted)> answer) = 0;
    // Starts reading the microphone's status off the calling thread for a question that comes
    // soon: the next microphoneAuthorization() waits for that reading and answers with it.
    virtual void readMicrophoneAhead() = 0;
    virtual bool accessibilityTrusted() = 0;
    // Asks for trust with the system's own prompt, where it has one; true when trusted now.
    virtual bool requestAccessibilityTrust() = 0;
    // Whether the desktop has a settings panel for it that the program can open.
    virtual bool canOpenSettingsPane(PermissionPane pane) = 0;
    // Opens that panel; false when there is none or it did not start.
    virtual bool openSettingsPane(PermissionPane pane) = 0;

    static Permissions& shared();
    static void install(Permissions* permissions);
};

// The command that opens a desktop's settings panel: GNOME's control centre on a GNOME
// session. currentDesktop is XDG_CURRENT_DESKTOP; findProgram answers a program's path or
// an empty text.
std::optional<QStringList> settingsPaneCommand(PermissionPane pane, const QString& currentDesktop,
                                               const std::function<QString(const QString&)>& findProgram);

}  // namespace murmelo

#pragma once
#include "platform/Permissions.h"

#include <QObject>

namespace murmelo {

// The microphone and accessibility permissions as the onboarding window and the launch
// decision see them, read again on refresh(), and the requests for what is missing. Both
// microphone flags false means the user has not been asked yet. Main thread.
class PermissionsStatus : public QObject {
    Q_OBJECT
public:
    explicit PermissionsStatus(QObject* parent = nullptr) : QObject(parent) {}

    bool micGranted() const { return micGranted_; }
    bool micDenied() const { return micDenied_; }
    bool axGranted() const { return axGranted_; }
    bool requiredGranted() const { return micGranted_ && axGranted_; }

    void refresh();
    // Asks for the microphone while the system has not asked yet; once it has and access is
    // not granted, opens the microphone's settings panel.
    void requestMic();
    // Asks for trust, then opens the accessibility panel while it is still missing.
    void requestAccessibility();
    void openPrivacyPane(PermissionPane pane);

    // Whether a card can offer to open the panel; when not, it shows the instruction.
    static bool canOpenPane(PermissionPane pane);
    // How to grant it by hand on a desktop whose panel the program cannot open.
    static QString paneInstruction(PermissionPane pane);

signals:
    // After every refresh, also when nothing changed.
    void changed();

private:
    bool micGranted_ = false;
    bool micDenied_ = false;
    bool axGranted_ = false;
};

}  // namespace murmelo

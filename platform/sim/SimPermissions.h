#pragma once
#include "platform/Permissions.h"

#include <QList>

namespace murmelo::sim {

// Permissions as a test sets them: the microphone's status and what a request answers, the
// trust and whether a request grants it, which panels exist and which were opened.
class SimPermissions : public Permissions {
public:
    MicrophoneAuthorization microphone = MicrophoneAuthorization::notDetermined;
    // What the user answers when asked; none leaves the question open until answer() is called.
    std::optional<bool> userAllows = true;
    bool trusted = false;
    bool trustOnRequest = true;
    bool panesKnown = true;
    QList<PermissionPane> opened;
    int microphoneRequests = 0;
    int trustRequests = 0;
    int readsAhead = 0;

    MicrophoneAuthorization microphoneAuthorization() override { return microphone; }
    void requestMicrophoneAccess(std::function<void(bool)> answer) override {
        ++microphoneRequests;
        pending_ = std::move(answer);
        if (userAllows) this->answer(*userAllows);
    }
    // The status is the test's to set: a reading ahead is only counted.
    void readMicrophoneAhead() override { ++readsAhead; }
    // The user answers the dialog.
    void answer(bool allow) {
        microphone = allow ? MicrophoneAuthorization::authorized : MicrophoneAuthorization::denied;
        if (auto pending = std::exchange(pending_, nullptr)) pending(allow);
    }
    bool accessibilityTrusted() override { return trusted; }
    bool requestAccessibilityTrust() override {
        ++trustRequests;
        if (trustOnRequest) trusted = true;
        return trusted;
    }
    bool canOpenSettingsPane(PermissionPane) override { return panesKnown; }
    bool openSettingsPane(PermissionPane pane) override {
        if (!panesKnown) return false;
        opened.append(pane);
        return true;
    }

private:
    std::function<void(bool)> pending_;
};

}  // namespace murmelo::sim

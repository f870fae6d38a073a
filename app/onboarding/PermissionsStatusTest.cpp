#include "onboarding/PermissionsStatus.h"

#include "TestEnvironment.h"
#include "sim/SimPermissions.h"

#include <gtest/gtest.h>

using namespace murmelo;
using Mic = MicrophoneAuthorization;

namespace {

class PermissionsStatusTest : public ::testing::Test {
protected:
    test::TestEnvironment env;
    sim::SimPermissions system;
    ScopedService<Permissions> installed{static_cast<Permissions&>(system)};
    PermissionsStatus status;
};

}  // namespace

TEST_F(PermissionsStatusTest, RefreshReadsBothPermissions) {
    struct Case {
        Mic mic;
        bool trusted;
        bool granted, denied, required;
    };
    const std::vector<Case> cases{
        {Mic::notDetermined, false, false, false, false}, {Mic::authorized, false, true, false, false},
        {Mic::authorized, true, true, false, true},       {Mic::denied, true, false, true, false},
        {Mic::restricted, true, false, true, false},
    };
    int changes = 0;
    QObject::connect(&status, &PermissionsStatus::changed, [&] { ++changes; });
    EXPECT_FALSE(status.micGranted() || status.micDenied() || status.axGranted());
    for (const Case& c : cases) {
        system.microphone = c.mic;
        system.trusted = c.trusted;
        status.refresh();
        EXPECT_EQ(status.micGranted(), c.granted);
        EXPECT_EQ(status.micDenied(), c.denied);
        EXPECT_EQ(status.axGranted(), c.trusted);
        EXPECT_EQ(status.requiredGranted(), c.required);
    }
    status.refresh();  // nothing changed, and it still says so
    EXPECT_EQ(changes, int(cases.size()) + 1);
}

TEST_F(PermissionsStatusTest, AFirstMicrophoneRequestAsksAndTheAnswerArrivesOnTheMainQueue) {
    system.userAllows.reset();  // the dialog stays up
    status.requestMic();
    EXPECT_EQ(system.microphoneRequests, 1);
    system.answer(true);
    EXPECT_TRUE(env.logContains("доступ к микрофону: true"));
    EXPECT_FALSE(status.micGranted());  // not yet: the answer came on the system's thread
    env.runPending();
    EXPECT_TRUE(status.micGranted());
    EXPECT_TRUE(system.opened.isEmpty());

    // A refusal: the next request opens the panel and asks no more.
    system.microphone = Mic::notDetermined;
    system.userAllows = false;
    status.requestMic();
    env.runPending();
    EXPECT_TRUE(env.logContains("доступ к микрофону: false"));
    EXPECT_TRUE(status.micDenied());
    status.requestMic();
    EXPECT_EQ(system.microphoneRequests, 2);
    EXPECT_EQ(system.opened, QList<PermissionPane>{PermissionPane::microphone});
}

TEST_F(PermissionsStatusTest, ALaterRequestGoesByTheStatusReadNowNotTheOneShown) {
    // Shown as granted, taken away since: the panel opens.
    system.microphone = Mic::authorized;
    status.refresh();
    system.microphone = Mic::denied;
    status.requestMic();
    EXPECT_EQ(system.opened, QList<PermissionPane>{PermissionPane::microphone});

    // Shown as denied, granted since: nothing opens, and the card catches up.
    system.opened.clear();
    status.refresh();
    system.microphone = Mic::authorized;
    status.requestMic();
    EXPECT_TRUE(system.opened.isEmpty());
    EXPECT_TRUE(status.micGranted());
    EXPECT_EQ(system.microphoneRequests, 0);
}

TEST_F(PermissionsStatusTest, AccessibilityRequestOpensThePanelOnlyWhileTrustIsMissing) {
    struct Case {
        const char* name;
        bool trustOnRequest, panesKnown;
        QList<PermissionPane> opened;
    };
    const std::vector<Case> cases{
        {"the request grants it", true, true, {}},
        {"still missing", false, true, {PermissionPane::accessibility}},
        {"still missing, no panel", false, false, {}},
    };
    for (const Case& c : cases) {
        system.trusted = false;
        system.opened.clear();
        system.trustOnRequest = c.trustOnRequest;
        system.panesKnown = c.panesKnown;
        status.requestAccessibility();
        EXPECT_EQ(system.opened, c.opened) << c.name;
        EXPECT_EQ(status.axGranted(), c.trustOnRequest) << c.name;
        EXPECT_EQ(PermissionsStatus::canOpenPane(PermissionPane::accessibility), c.panesKnown) << c.name;
    }
    EXPECT_FALSE(PermissionsStatus::paneInstruction(PermissionPane::microphone).isEmpty());
    EXPECT_NE(PermissionsStatus::paneInstruction(PermissionPane::microphone),
              PermissionsStatus::paneInstruction(PermissionPane::accessibility));
}

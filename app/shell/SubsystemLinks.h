#pragma once
#include "ai/QuickActionsController.h"
#include "dictation/DictationPolish.h"
#include "layout/SwitcherDictation.h"
#include "layout/SwitcherPolish.h"
#include "presence/QuickPanel.h"

namespace murmelo {

// Joins subsystems that meet but may not include each other: a later subsystem's code fills
// an earlier one's seam. The shell knows both sides, so the joining happens here, once, before
// the start-up. It makes the application's switcher engine with its polish and dictation ports,
// and the dictation neighbours with their polish port.
void linkSubsystems();

// Typing without Command while a dictation records ends the dictation: the switcher asks
// recording control whether a take runs and stops it.
class SwitcherDictationLink final : public SwitcherDictation {
public:
    bool isRecording() override;
    void stopRecording() override;
};

// Cleaned dictation passes the same rewrite guard as polish and Quick Actions, and live
// polish stands down when a dictation starts.
class DictationPolishLink final : public DictationPolish {
public:
    QString rewriteGuardAccept(const QString& original, const QString& candidate, const QString& layer) override;
    void cancelPolishLive() override;
};

// The switcher's notes to polish: the polish key, Space and the cancel of a waiting tap go to
// the polish routes, every key to live polish, and undo packets to the edit audit.
class SwitcherPolishLink final : public SwitcherPolish {
public:
    void notePolishDown(double at) override;
    void notePolishUp(double at) override;
    void cancelPendingPolish(const QString& reason) override;
    void noteSpaceTyped() override;
    void notePolishLiveTyping() override;
    void auditUndoEdit(const AXElementPtr& el, const DeliveryRepair::EditPacket& packet, quint64 typedAtWrite) override;
};

// Quick Actions' words go to the personal dictionary and count against the recogniser's
// prompt; the switcher knows the words and sends the copy key; results pass the rewrite
// guard and count in the monthly statistics.
class QuickActionsLink final : public QuickActionsNeighbours {
public:
    std::optional<QString> dictionaryWord(const QString& text) override;
    bool addToDictionary(const QString& word) override;
    std::pair<int, int> personalPromptFit(const QString& bundleID, const QString& appName) override;
    bool knowsWord(const QString& word) override;
    std::optional<QString> rewriteRejection(const QString& original, const QString& candidate, bool mayShrink,
                                            bool mayGrow, bool mayChangeScript) override;
    void noteQuickAction() override;
    void sendCopyKey() override;
};

// The quick panel reads the layout switcher's switches and the meeting recorder, and its record
// control toggles a meeting as the double press does; onboarding answers whether a closed flow
// waits to resume, and resumes it. The meetings window is not built yet: a meeting row says in the log that
// the window is missing.
class QuickPanelLink final : public QuickPanelNeighbours {
public:
    bool layoutEnabled() override;
    bool spellEnabled() override;
    bool meetingRecording() override;
    bool meetingHotkeyEnabled() override;
    bool onboardingCanResume() override;
    void resumeOnboarding() override;
    void toggleMeetingCapture() override;
    void openMeeting(const MeetingStore::Folder& folder) override;
};

// The program's quick panel; the status item's click toggles it once the subsystems are linked.
QuickPanel& applicationQuickPanel();
// The status item's click toggles this panel, and a quit request folds it before its dialog.
void linkQuickPanel(QuickPanel& panel);

// The program's Quick Actions, over the shared panel and usage store.
QuickActionsController& applicationQuickActions();

}  // namespace murmelo

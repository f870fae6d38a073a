#pragma once
#include "presence/QuickPanelState.h"
#include "presence/Unfold.h"
#include "ui/Presence.h"

#include <functional>

namespace murmelo {

// The quick panel's controller without its windows: opening refreshes the model and plays the
// unfold, closing folds it back or, for an action that leaves the panel, stops at once; and
// what a tap on one of its rows does. The panel and flyout windows arrive separately; until
// then the entries that order them in and out say so in the log.
class QuickPanel : public QuickPanelController {
public:
    // After a close without animation the drop's hover may not open the panel again at once.
    static constexpr double ENTRY_BLOCK_AFTER_INSTANT_CLOSE = 0.6;
    // The recording switch reads the recorder again this long after it acted.
    static constexpr double MEETING_SWITCH_RECHECK = 0.4;

    explicit QuickPanel(QuickPanelNeighbours& neighbours);

    QuickPanelState state;
    UnfoldDriver driver;
    bool isOpen = false;
    // Media time before which a hover on the drop may not open the panel.
    double presenceEntryBlockedUntil = 0;

    std::function<void()> orderWindowsFront;
    std::function<void()> orderWindowsOut;

    void show();
    void hide(bool animated);
    void toggle(QScreen* screen) override;

    // Row taps: the panel closes without the fold, then the text goes back into the
    // application that was in front before the panel opened.
    void tapHistory(const QString& text);
    void tapCloudAction(const CloudActionHistoryItem& item);
    void tapClip(const ClipItem& item);
    void tapMeeting(const QuickMeetingItem& row);
    // The record control: starts or stops a meeting and shows the recorder's word for it.
    void toggleMeetingRecording();
    void dismissShortcutHint() { state.dismissShortcutHint(); }

private:
    QuickPanelNeighbours& neighbours_;
    std::shared_ptr<QuickPanel*> self_ = std::make_shared<QuickPanel*>(this);
};

}  // namespace murmelo

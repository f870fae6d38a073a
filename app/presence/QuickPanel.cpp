#include "presence/QuickPanel.h"

#include "base/Unbuilt.h"
#include "input/HistoryMenus.h"

namespace murmelo {

QuickPanel::QuickPanel(QuickPanelNeighbours& neighbours)
    : state(neighbours),
      orderWindowsFront(unbuilt("quickPanelWindow")),
      orderWindowsOut([] {}),
      neighbours_(neighbours) {}

void QuickPanel::show() {
    state.refresh();
    state.closeFlyoutImmediately();
    orderWindowsFront();
    isOpen = true;
    driver.play();
}

void QuickPanel::hide(bool animated) {
    if (!isOpen) return;
    state.closeFlyoutImmediately();
    isOpen = false;
    if (animated) {
        std::weak_ptr<QuickPanel*> panel = self_;
        driver.reverse([panel] {
            if (const auto alive = panel.lock()) (*alive)->orderWindowsOut();
        });
        return;
    }
    presenceEntryBlockedUntil =
        std::max(presenceEntryBlockedUntil, Clock::shared().uptime() + ENTRY_BLOCK_AFTER_INSTANT_CLOSE);
    driver.finish();
    orderWindowsOut();
}

void QuickPanel::toggle(QScreen*) {
    if (isOpen)
        hide(true);
    else
        show();
}

void QuickPanel::tapHistory(const QString& text) {
    hide(false);
    HistoryMenus::pasteReturningFocus(text, QStringLiteral("истории"));
}

void QuickPanel::tapCloudAction(const CloudActionHistoryItem& item) {
    hide(false);
    HistoryMenus::pasteReturningFocus(item.text, QStringLiteral("облачных действий"));
}

void QuickPanel::tapClip(const ClipItem& item) {
    ClipboardManager::shared().markUsed(item.id);
    hide(false);
    HistoryMenus::pasteReturningFocus(item.text, QStringLiteral("буфера"));
}

void QuickPanel::tapMeeting(const QuickMeetingItem& row) {
    hide(false);
    neighbours_.openMeeting(row.folder);
}

void QuickPanel::toggleMeetingRecording() {
    neighbours_.toggleMeetingCapture();
    state.meetingRecording = neighbours_.meetingRecording();
    emit state.changed();
    std::weak_ptr<QuickPanel*> panel = self_;
    MainQueue::shared().after(MEETING_SWITCH_RECHECK, [panel] {
        const auto alive = panel.lock();
        if (!alive) return;
        QuickPanel& p = **alive;
        p.state.meetingRecording = p.neighbours_.meetingRecording();
        p.state.refresh();
    });
}

}  // namespace murmelo

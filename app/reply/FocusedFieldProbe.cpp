#include "reply/FocusedFieldProbe.h"

#include "input/AXText.h"
#include "platform/Accessibility.h"
#include "platform/MainQueue.h"
#include "platform/Workspace.h"

namespace murmelo::FocusedFieldProbe {

FocusedFieldSnapshot snapshot(qint32 targetPID) {
    FocusedFieldSnapshot s;
    // The front is read before, and independently of, the target.
    if (const auto front = Workspace::shared().frontmostApplication()) s.frontmostPID = qint32(front->pid);

    const double started = Clock::shared().uptime();
    const auto overran = [&] { return Clock::shared().uptime() - started > totalBound; };
    Accessibility& ax = Accessibility::shared();
    const AXElementPtr app = ax.applicationElement(targetPID);
    if (!app) return s;
    ax.setMessagingTimeout(*app, messagingTimeout);
    AXError error = AXError::success;
    const AXElementPtr focused = ax.focusedElementOf(*app, &error);
    if (error != AXError::success || !focused || overran()) return s;
    ax.setMessagingTimeout(*focused, messagingTimeout);
    const bool editable = AXText::isEditable(focused);
    if (overran()) return s;
    const bool secure = AXText::isSecure(focused);
    if (overran()) return s;
    s.isEditableTextField = editable;
    s.isSecure = secure;
    return s;
}

QString replyAfter(const QString& selected, const QString& reply) {
    if (selected.isEmpty() || reply.isEmpty() || selected.back().isSpace() || reply.front().isSpace()) return reply;
    return QLatin1Char(' ') + reply;
}

SelectionCollapse collapseSelectionToEnd(qint32 targetPID, QString* selected) {
    Accessibility& ax = Accessibility::shared();
    const AXElementPtr app = ax.applicationElement(targetPID);
    if (!app) return SelectionCollapse::nothingSelected;
    ax.setMessagingTimeout(*app, messagingTimeout);
    const AXElementPtr focused = ax.focusedElementOf(*app);
    if (!focused) return SelectionCollapse::nothingSelected;
    const auto selection = AXText::selectedRange(focused);
    if (selection && selection->length == 0) return SelectionCollapse::nothingSelected;
    // A field that hides its range may still hold a selection: only its selected text tells.
    if (!selection) {
        const auto text = AXText::selectedText(focused);
        return text && !text->isEmpty() ? SelectionCollapse::stuck : SelectionCollapse::nothingSelected;
    }
    const AXRange caret{selection->location + selection->length, 0};
    if (selected) *selected = AXText::selectedText(focused).value_or(QString());
    if (!AXText::setSelectedRange(focused, caret)) return SelectionCollapse::stuck;
    // Some toolkits apply the move a moment later.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (AXText::selectedRange(focused) == caret) return SelectionCollapse::collapsed;
        ax.settle(collapseSettle);
    }
    return SelectionCollapse::stuck;
}

}  // namespace murmelo::FocusedFieldProbe

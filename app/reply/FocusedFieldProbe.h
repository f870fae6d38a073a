#pragma once
#include "reply/ScreenReplyDeliveryDecision.h"

namespace murmelo {

// Reads, through accessibility, whether the target application's focused element takes text
// and whether it is a password field. Main thread; blocks for a few bounded round trips.
namespace FocusedFieldProbe {
// Each call to the target may wait this long.
inline constexpr float messagingTimeout = 0.6f;
// The whole probe may wait this long; one that overran it knows nothing for certain, and
// its field counts as neither editable nor secure, so the reply goes to the preview.
inline constexpr double totalBound = 1.5;
// How long a field is given to show a moved selection before it is asked again.
inline constexpr double collapseSettle = 0.05;

FocusedFieldSnapshot snapshot(qint32 targetPID);

// A paste replaces the selection, and the selected text is usually what the reply answers:
// before a reply goes in, the selection of the target's focused field becomes a caret at its
// end. `stuck`: text is selected and the field would not let go of it (or could not say).
// `around` (if given) receives the text on either side of where the reply will go in: what
// precedes it (the selected text when the field tells nothing more) and the rest of its line.
enum class SelectionCollapse { nothingSelected, collapsed, stuck };
struct InsertionPoint {
    QString before;
    QString after;
    bool singleLine = false;  // a one-line field (an entry, a search field): a line break does not belong
};
SelectionCollapse collapseSelectionToEnd(qint32 targetPID, InsertionPoint* around = nullptr);
// The reply as a person would start it there: on a new line after a message that ends its
// sentence and its line, else after a space; nothing added where the joining rule every
// writer follows (TextJoin) asks for no space.
QString replyAfter(const InsertionPoint& around, const QString& reply);
// The text as the field can hold it: in a one-line field its line breaks become single spaces,
// and none leads where a space already stands or nothing precedes.
QString fitToField(const InsertionPoint& around, const QString& text);
}  // namespace FocusedFieldProbe

}  // namespace murmelo

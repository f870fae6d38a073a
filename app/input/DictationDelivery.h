#pragma once
#include "input/TextWriteTrace.h"

#include <QString>

namespace murmelo {

enum class DictationInsertionRoute { directUnicode, clipboard };

// A text longer than this many characters goes by clipboard.
inline constexpr int DIRECT_TYPING_MAX_CHARS = 200;

DictationInsertionRoute dictationInsertionRoute(const QString& text, bool clipboardMode);

// The one door for a finished dictation into the focused application: refuses empty text
// and password fields, then types it directly (and audits it) or pastes it. A dictation that
// lands right after text joins it as TextJoin says, by what precedes the caret: read from the
// field, or where the field tells nothing, from what this door itself typed there last.
void pasteText(const QString& text, TextWriteOrigin origin = TextWriteOrigin::unknown);

// The person clicked somewhere: the caret may have moved, so what this door typed last no
// longer tells what precedes it. (Their keys are counted by the delivery audit.)
void noteCaretMayHaveMoved();

}  // namespace murmelo

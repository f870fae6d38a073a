#pragma once
#include <QString>

namespace murmelo {

// How a text written into another application's field stands apart from what precedes it.
// One rule for every writer that adds to what is already there (a dictation, a screen reply).
namespace TextJoin {

// Whether `text`, going in right after `before` (what precedes the caret), needs one space
// in front: not at the field's or a line's start, not after white space or an opening
// bracket or quote, not when the text itself starts with white space or closing punctuation.
bool needsSpace(const QString& before, const QString& text);

// The text as it goes in after `before`: with the space the rule asks for, if any.
QString after(const QString& before, const QString& text);

}  // namespace TextJoin
}  // namespace murmelo

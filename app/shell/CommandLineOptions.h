#pragma once
#include <QString>
#include <span>

namespace murmelo::OneShotModes {

// The options the command line knows, in the help's order: the flag, whether it is a mode
// (else it changes a normal start), whether the arguments after it are its operands, and the
// help line (key and Russian text).
struct KnownOption {
    const char* flag;
    bool mode;
    bool takesOperands;
    const char* key;
    const char* text;
};
std::span<const KnownOption> knownOptions();

// The kinds of meeting notes the sender knows.
bool isNotesKind(const QString& word);

}  // namespace murmelo::OneShotModes

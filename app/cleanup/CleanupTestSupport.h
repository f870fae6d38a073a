#pragma once
#include <QString>
#include <ostream>

// Failures show the texts, not their bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace murmelo::test {

inline const QString LF = "\n";
// A spoken list and the numbered list that the list rules make of it.
inline const QString LIST_INPUT = "План, во-первых, проверить, во-вторых, перезапустить, в-третьих, заработать.";
inline const QString LIST_OUTPUT = "План:\n1. проверить\n2. перезапустить\n3. заработать.";

}  // namespace murmelo::test

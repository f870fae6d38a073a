#pragma once
// The recognition and corrector server programs that the orphan and health tests tell the
// sweep are ours.
#include <QString>

namespace murmelo::test {

inline const QString WHISPER = QStringLiteral("/opt/murmelo/bin/whisper-server");
inline const QString CORRECTOR = QStringLiteral("/opt/murmelo/bin/corrector-server");

}  // namespace murmelo::test

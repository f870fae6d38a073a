#pragma once
#include <QDateTime>
#include <QString>

namespace murmelo::test {

// An ISO 8601 time as a UTC date-time.
inline QDateTime utc(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC(); }

}  // namespace murmelo::test

#pragma once
#include <QString>
#include <QVariantList>

namespace murmelo {

// Fills a printf-style format of the interface texts without a locale: "%@" and "%1$@"
// (any value as text), "%d"/"%ld"/"%lld"/"%i"/"%u" (integer), "%x"/"%X" (hexadecimal),
// "%.Nf"/"%f" (real), "%%"; with the flags "-", "0", "+" and a width ("%02d", "%-22@").
// Positional and sequential specifiers may be mixed as printf allows. A specifier with no
// argument stays as it is.
QString formatSpec(const QString& format, const QVariantList& args);

// An amount of some unit (megabytes, gigabytes) in whole units, and below one unit to one
// decimal rounded up, so that something never reads as nothing: 0.3 is "0.3", 0.002 is "0.1",
// 12.4 is "12"; nothing at all is "0".
QString wholeOrTenthUp(double units);

}  // namespace murmelo

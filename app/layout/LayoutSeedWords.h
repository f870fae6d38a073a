#pragma once
#include <QSet>
#include <QString>

namespace murmelo {

// Words that are never converted: commands, acronyms, product names, short English words.
const QSet<QString>& layoutExceptionSeed();
// Beginnings of a web address.
const QSet<QString>& urlSchemes();

}  // namespace murmelo

#pragma once
#include <QLocale>
#include <QString>
#include <QVariantList>

namespace murmelo::Plural {

// The forms a noun takes after a number. Russian has three (1 встреча, 2 встречи, 5 встреч;
// 21 встреча, 11 встреч); English two (one, other), told by `one` and `many`.
enum class Form { one, few, many };

// The form for n by the rules of the language ("ru", "en", ...); languages without rules of
// their own here count as English does.
Form formFor(qint64 n, const QString& language);

// The noun for n in the interface language: the Russian forms are the call site's defaults; a
// translation gives its own under key + ".one", ".few" and ".many" (English: ".one" and
// ".many").
QString noun(qint64 n, const QString& key, const QString& ruOne, const QString& ruFew, const QString& ruMany);
// The number, a space and the noun: "5 встреч", "1 meeting".
QString count(qint64 n, const QString& key, const QString& ruOne, const QString& ruFew, const QString& ruMany);
// A whole sentence whose words follow n ("Наружу уйдёт %d символ…", "…уйдут %d символа…"): the
// form's format, chosen as noun() chooses, filled with the arguments (formatSpec).
QString format(qint64 n, const QString& key, const QString& ruOne, const QString& ruFew, const QString& ruMany,
               const QVariantList& args);

// The interface language's locale, for dates and numbers shown to the user.
QLocale interfaceLocale();

}  // namespace murmelo::Plural

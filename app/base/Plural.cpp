#include "base/Plural.h"

#include "base/Format.h"
#include "base/Localization.h"

namespace murmelo::Plural {
namespace {

bool slavic(const QString& language) {
    const QString base = language.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
    return base == QLatin1String("ru") || base == QLatin1String("uk") || base == QLatin1String("be");
}

}  // namespace

Form formFor(qint64 n, const QString& language) {
    const quint64 a = n < 0 ? quint64(-(n + 1)) + 1 : quint64(n);
    if (!slavic(language)) return a == 1 ? Form::one : Form::many;
    const quint64 last = a % 10, lastTwo = a % 100;
    if (last == 1 && lastTwo != 11) return Form::one;
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) return Form::few;
    return Form::many;
}

QString noun(qint64 n, const QString& key, const QString& ruOne, const QString& ruFew, const QString& ruMany) {
    switch (formFor(n, Localization::language())) {
    case Form::one: return L(key + QStringLiteral(".one"), ruOne);
    case Form::few: return L(key + QStringLiteral(".few"), ruFew);
    case Form::many: break;
    }
    return L(key + QStringLiteral(".many"), ruMany);
}

QString count(qint64 n, const QString& key, const QString& ruOne, const QString& ruFew, const QString& ruMany) {
    return QString::number(n) + QLatin1Char(' ') + noun(n, key, ruOne, ruFew, ruMany);
}

QString format(qint64 n, const QString& key, const QString& ruOne, const QString& ruFew, const QString& ruMany,
               const QVariantList& args) {
    return formatSpec(noun(n, key, ruOne, ruFew, ruMany), args);
}

QLocale interfaceLocale() { return QLocale(Localization::language()); }

}  // namespace murmelo::Plural

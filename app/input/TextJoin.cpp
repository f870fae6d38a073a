#include "input/TextJoin.h"

namespace murmelo::TextJoin {

namespace {

bool opens(const QString& before) {
    const QChar last = before.back();
    const auto category = last.category();
    if (category == QChar::Punctuation_Open || category == QChar::Punctuation_InitialQuote) return true;
    // A straight quote opens where a word could start before it, and closes after a word.
    if (last == u'"' || last == u'\'') return before.size() == 1 || before.at(before.size() - 2).isSpace() || opens(before.chopped(1));
    return false;
}

bool closes(QChar first) {
    const auto category = first.category();
    return category == QChar::Punctuation_Close || category == QChar::Punctuation_FinalQuote ||
           QStringLiteral(",.;:!?…%").contains(first);
}

}  // namespace

bool needsSpace(const QString& before, const QString& text) {
    if (before.isEmpty() || text.isEmpty()) return false;
    if (before.back().isSpace() || opens(before)) return false;
    return !text.front().isSpace() && !closes(text.front());
}

QString after(const QString& before, const QString& text) {
    return needsSpace(before, text) ? QLatin1Char(' ') + text : text;
}

}  // namespace murmelo::TextJoin

#pragma once
#include "base/Localization.h"

#include <QString>
#include <QStringList>

namespace murmelo::HistoryMarks {

// What the dictation history holds in place of a text: a dictation that yielded nothing, and a
// recognition reply that could not be read. Stored in the language in use at the time, shown in
// today's.
inline const QString LEAD = QStringLiteral("·  ");

// Each mark's text in every language, today's first.
inline QStringList silenceTexts() {
    return Localization::textsInEveryLanguage(QStringLiteral("history.silence"), QStringLiteral("(тишина / ничего не распознано)"));
}
inline QStringList unreadableTexts() {
    return Localization::textsInEveryLanguage(QStringLiteral("history.unreadable"),
                                              QStringLiteral("(ответ распознавания не прочитан)"));
}

inline QString silence() { return LEAD + silenceTexts().first(); }
inline QString unreadable() { return LEAD + unreadableTexts().first(); }

// A stored entry as it is shown: a mark stored in any shipped language becomes today's mark;
// anything else is the dictated text and stays as it is.
inline QString shown(const QString& stored) {
    if (!stored.startsWith(LEAD)) return stored;
    const QString body = stored.mid(LEAD.size());
    for (const QStringList& texts : {silenceTexts(), unreadableTexts()})
        if (texts.contains(body)) return LEAD + texts.first();
    return stored;
}

}  // namespace murmelo::HistoryMarks

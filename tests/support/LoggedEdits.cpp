#include "LoggedEdits.h"

#include <QMap>
#include <QSet>

#include <algorithm>

namespace murmelo::test {

QList<LoggedEdit> loggedEdits(const QString& log) {
    struct Form {
        const char* head;
        const char* middle;
        const char* tail;
        LoggedEdit::Kind kind;
    };
    static const Form forms[] = {
        {"layout: исправлено [", "] -> [", "] (", LoggedEdit::Kind::made},
        {"layout: LIVE-флип [", "] -> [", "] (", LoggedEdit::Kind::live},
        {"layout: LIVE-знак [", "] -> [", "] (", LoggedEdit::Kind::live},
        {"layout: LIVE-откат [", "] -> [", "] (", LoggedEdit::Kind::undone},
        {"⚠ layout: правка [", "] -> [", "] не дошла", LoggedEdit::Kind::dropped},
    };
    QList<LoggedEdit> out;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        // A key typed while our switch of the layout is on its way, given in the new layout.
        if (const qsizetype at = line.indexOf(QStringLiteral("layout: grace-мост [")); at >= 0) {
            const qsizetype from = at + 20, mid = line.indexOf(QStringLiteral("]→["), from);
            const qsizetype end = mid < 0 ? -1 : line.indexOf(QStringLiteral("] ("), mid + 3);
            if (end > 0)
                out.append({LoggedEdit::Kind::live, line.mid(from, mid - from), line.mid(mid + 3, end - mid - 3), line.trimmed(), true});
            continue;
        }
        for (const Form& f : forms) {
            const QString head = QString::fromUtf8(f.head), middle = QString::fromUtf8(f.middle);
            const qsizetype at = line.indexOf(head);
            if (at < 0 || (at > 0 && line[at - 1] != QLatin1Char(' '))) continue;
            const qsizetype from = at + head.size();
            const qsizetype mid = line.indexOf(middle, from);
            const qsizetype end = mid < 0 ? -1 : line.indexOf(QString::fromUtf8(f.tail), mid + middle.size());
            if (end < 0) continue;
            QString a = line.mid(from, mid - from), b = line.mid(mid + middle.size(), end - mid - middle.size());
            // An undo names the word as shown first and as typed second.
            if (f.kind == LoggedEdit::Kind::undone) std::swap(a, b);
            out.append({f.kind, a, b, line.trimmed()});
            break;
        }
    }
    return out;
}

std::optional<int> switchAskedFor(const QString& log) {
    std::optional<int> group;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("exact TIS отменён"))) group.reset();
        for (const char* asked : {"раскладка запланирована", "TIS запланирован"}) {
            for (const char* lang : {"en", "ru"}) {
                if (line.contains(QStringLiteral("(%1, %2").arg(QLatin1String(lang), QString::fromUtf8(asked))))
                    group = QLatin1String(lang) == QLatin1String("ru") ? 1 : 0;
            }
        }
    }
    return group;
}

bool conversionsLogged(const QString& log) {
    // Decided: "layout: [word] ... -> convert" (or "-> convert·text"); a few corrections come
    // without a line of their own decision (short words taken together), so the made and
    // dropped ones need only be as many.
    int decided = 0;
    for (const QString& line : log.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("layout: [")) &&
            (line.endsWith(QStringLiteral("-> convert")) || line.endsWith(QStringLiteral("-> convert·text"))))
            ++decided;
    const QList<LoggedEdit> edits = loggedEdits(log);
    const auto done = std::count_if(edits.begin(), edits.end(), [](const LoggedEdit& e) { return e.ended(); });
    return done >= decided;
}

namespace {

bool mixesScripts(const QString& word) {
    bool latin = false, cyrillic = false;
    for (QChar c : word) {
        if (c.script() == QChar::Script_Cyrillic) cyrillic = true;
        else if (c.script() == QChar::Script_Latin) latin = true;
    }
    return latin && cyrillic;
}

bool isSpace(const TypedLine& l, qsizetype i) { return l.keys.value(i).keycode == PersonKeyboard::kSpace; }

// The text the program read can be the keys from `at` on, each in either layout.
bool keysGive(const PersonKeyboard& person, const TypedLine& l, qsizetype at, const QString& text) {
    if (at < 0 || at + text.size() > l.keys.size()) return false;
    for (qsizetype j = 0; j < text.size(); ++j)
        if (text[j] != person.charOf(l.keys[at + j], 0) && text[j] != person.charOf(l.keys[at + j], 1)) return false;
    return true;
}

// Where in the line the edit's text as read stands: the first such place not yet taken by an
// edit with the same log text. A correction made at a word's end ends at a word's end; a live
// one, inside a word. -1 when nowhere.
// Edits come in the order typed, but for a correction whose keys landed late: the search
// starts where the edit before stood, and only then from the line's start. An edit inside a
// word never starts inside the text the edit before it read, only where that one started (a
// flip again or undo of the same word) or after it: a letter bridged after a flip whose word
// holds the same key is not the flip's letter, even its first. (A correction at a word's end
// may: the sign after a word converted before goes with the next word.)
struct Cursor {
    qsizetype at = 0, end = 0;
};
qsizetype place(const PersonKeyboard& person, const TypedLine& l, const LoggedEdit& e, QSet<QString>& taken,
                Cursor& cursor) {
    const bool inWord = e.kind == LoggedEdit::Kind::live || e.kind == LoggedEdit::Kind::undone;
    for (qsizetype from : {cursor.at, qsizetype(0)})
        for (qsizetype at = from; at + e.from.size() <= l.keys.size(); ++at) {
            // A bridged key came after the keys the edit before read, its first one included.
            if (inWord && (at > cursor.at || (e.bridged && at == cursor.at)) && at < cursor.end) continue;
            const qsizetype end = at + e.from.size();
            if (!inWord && end < l.keys.size() && !isSpace(l, end)) continue;
            if (!keysGive(person, l, at, e.from)) continue;
            const QString key = QStringLiteral("%1@%2").arg(e.line.section(QLatin1Char(' '), 1, -1)).arg(at);
            if (taken.contains(key)) continue;
            taken.insert(key);
            cursor = {at, end};
            return at;
        }
    return -1;
}

}  // namespace

// The edits are taken in the order logged; a later one of a character stands over an earlier one.
QStringList logAndLineDisagree(const PersonKeyboard& person, const TypedLine& line, const TypedLine* previous,
                               const QList<LoggedEdit>& edits, const QStringList& wanted, const QStringList& known) {
    struct Want {
        QChar c;
        const LoggedEdit* because;
    };
    QStringList problems;
    QMap<qsizetype, Want> want, wantBefore;
    QSet<QString> taken, takenBefore;
    Cursor cursor, cursorBefore;
    qsizetype firstEdited = line.got.size();
    for (const LoggedEdit& e : edits) {
        bool here = true;
        qsizetype at = place(person, line, e, taken, cursor);
        if (at < 0 && previous) {
            at = place(person, *previous, e, takenBefore, cursorBefore);
            here = at < 0;
        }
        if (at < 0) {
            problems << QStringLiteral("the log has a change of text the line does not hold: %1").arg(e.line);
            continue;
        }
        if (here) firstEdited = std::min(firstEdited, at);
        // Made or live: the new text stands there; dropped: the text as typed is left.
        const QString& stands = e.kind == LoggedEdit::Kind::dropped ? e.from : e.to;
        QMap<qsizetype, Want>& into = here ? want : wantBefore;
        for (qsizetype j = 0; j < stands.size(); ++j) into[at + j] = {stands[j], &e};
    }
    const auto check = [&](const TypedLine& l, const QMap<qsizetype, Want>& w) {
        QSet<const LoggedEdit*> told;
        for (auto it = w.begin(); it != w.end(); ++it) {
            if ((it.key() < l.got.size() && l.got[it.key()] == it->c) || told.contains(it->because)) continue;
            told.insert(it->because);
            problems << QStringLiteral("%1 reads «%2», but the log says %3").arg(l.name, l.got.trimmed(), it->because->line);
        }
    };
    check(line, want);
    if (previous) check(*previous, wantBefore);
    // Before the first character the log changed, the layout is the person's: all as typed.
    if (line.got.left(firstEdited) != line.typed.left(firstEdited))
        problems << QStringLiteral("«%1» changed to «%2» with no change of it in the log")
                        .arg(line.typed.left(firstEdited).trimmed(), line.got.left(firstEdited).trimmed());
    const QStringList typedWords = line.typed.trimmed().split(QLatin1Char(' '));
    const QStringList gotWords = line.got.trimmed().split(QLatin1Char(' '));
    for (qsizetype i = 0; i < gotWords.size(); ++i) {
        if (mixesScripts(gotWords[i]) && !mixesScripts(typedWords.value(i)) && !mixesScripts(wanted.value(i)) &&
            !mixesScripts(known.value(i)))
            problems << QStringLiteral("word %1 «%2» mixes Latin and Cyrillic").arg(i + 1).arg(gotWords[i]);
    }
    return problems;
}

}  // namespace murmelo::test

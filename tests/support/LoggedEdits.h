#pragma once
// The program's log of its layout corrections against what a line typed by the person shows:
// the real-application rows and the side-by-side bench read both. The program must run with
// the user's text allowed in its log ("logUserText"), so that its lines name the words.
#include "PersonKeyboard.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace murmelo::test {

// A change of the line the program logged, with the text as it read it and as it made it.
struct LoggedEdit {
    enum class Kind {
        made,     // "layout: исправлено [X] -> [Y]": its keys landed
        live,     // "layout: LIVE-флип [X] -> [Y]", "layout: LIVE-знак [X] -> [Y]", "layout: grace-мост [X]→[Y]":
                  // inside the word being typed
        undone,   // "layout: LIVE-откат [Y] -> [X]": back to the start as typed
        dropped,  // "⚠ layout: правка [X] -> [Y] не дошла": nothing of it reached the field
    } kind;
    QString from, to;  // with live and undone, the start of the word being typed
    QString line;      // the log line, for the message
    bool bridged = false;  // "grace-мост": a key typed after the switch the edit before asked for

    // The program is done with it: made, or known not to have reached the field.
    bool ended() const { return kind == Kind::made || kind == Kind::dropped; }
};

// The edits in a stretch of the log, in its order.
QList<LoggedEdit> loggedEdits(const QString& log);

// The layout group (0 English, 1 Russian) of the last switch the stretch of the log says the
// program asked for with a correction, which lands a moment later; none when it asked for none
// or took it back.
std::optional<int> switchAskedFor(const QString& log);

// Every conversion the stretch of the log says was decided is logged as made or dropped: a
// correction is logged once its keys landed, which may be after the line shows it, and what
// it asked of the layout is known only then.
bool conversionsLogged(const QString& log);

// One typed line and what the application shows of it, key by key.
struct TypedLine {
    QString name;             // "row 7", for messages
    QString typed;            // what the person's keys give as they typed them, the last space included
    QList<PhysicalKey> keys;  // one per character of `typed`
    QString got;              // the line, its last space included
};

// What the log says of the line and the line do not agree on, one message each: a correction
// logged as made that is not in the line, one logged as dropped that is, text changed before
// the first logged change (nothing logged it), a word mixing Latin and Cyrillic (unless the
// person typed it so, or `wanted` or `known` has it so). Edits that fit nothing of this line
// are tried on `previous`: a dropped key's line can be written as the next line starts.
QStringList logAndLineDisagree(const PersonKeyboard& person, const TypedLine& line, const TypedLine* previous,
                               const QList<LoggedEdit>& edits, const QStringList& wanted, const QStringList& known);

}  // namespace murmelo::test

#pragma once
// The phrases the real-application tests and the side-by-side bench type as a person does
// (tests/desktop/RealAppPhrases.txt), with what each should end as, and the person's plan
// for typing one.
#include "PersonKeyboard.h"

#include <QList>
#include <QString>

namespace murmelo::test {

struct Phrase {
    QString typed, wanted, got;  // got: the table's listed exception, or empty
    // Typed fast: each key still down as the next goes, the last space held as Return comes
    // (a line "fast<TAB>phrase").
    bool fast = false;
    // The last word ended by Return alone, with no space before it (a line "return<TAB>phrase",
    // which may follow "fast<TAB>").
    bool returnEnds = false;
    // With returnEnds: the Return goes down so many ms after the last letter went down, and the
    // person types on at once (a line "return N<TAB>phrase"); 0 for a person's usual pace.
    int returnAfterMs = 0;
};

// What the person types right after a Return timed by the row, before looking: the keys must
// reach the application after the line, whatever the program still does to it.
inline const QString kTypedAfterReturn = QStringLiteral("42");

// The tests' phrases, with the expectations of the switcher's own table
// (app/layout/LayoutPhrases.tsv) where it has the phrase.
// `file`: another table of the same form under the source root.
QList<Phrase> readPhrases(const QString& file = QStringLiteral("tests/desktop/RealAppPhrases.txt"));

// The layout whose keys give the word's letters (1: Russian), as the table's own test
// decides it; a word without letters keeps the one before.
int groupOfWord(const QString& word, int before);

// What the person does for a phrase: which layout they start in, the keys, and, for a phrase
// typed right that mixes the two, their own switch before each word of the other language.
// A phrase typed in the wrong layout is typed on without a switch: the person has not
// noticed. The keys of the line's characters are kept for the check.
struct Plan {
    int startGroup = 0;
    QList<PersonStep> steps;
    QList<PhysicalKey> keys;  // one per character of the line, the final space (if any) included
    QString missing;          // characters no key gives
};
Plan planFor(const PersonKeyboard& person, const Phrase& p);

QString keysAsLayout(const PersonKeyboard& person, const QList<PhysicalKey>& keys, int group);
// The line as the keys of the US layout that give it, for messages: "приве а" -> "ghbdt f".
QString lineAsUsKeys(const PersonKeyboard& person, const QString& line);

}  // namespace murmelo::test

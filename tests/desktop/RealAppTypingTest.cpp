// The layout switcher as a person meets it: the real program, a real application in front
// (scripts/desktop-session --app: mousepad, featherpad or xterm), and a person typing with
// real key timing from another X client (PersonKeyboard). The person presses physical keys;
// what they give depends on the layout locked at that moment, the program's switches
// included. Each phrase is typed on a line of its own and read back from the application.
//
// A phrase holds when
// - no key was lost or doubled: the line has one character per key typed, each one that
//   key gives in one of the two layouts (a correction retypes in the other layout, it never
//   changes keys);
// - every word ends as the switcher's own table wants it, or as the table's listed
//   exception for that word;
// - the terminal received no control byte (a copy or paste chord reaches xterm as ^C, ^V);
// - the program's log and the line agree: every correction it logged as made is in the line,
//   one it logged as dropped is not, no word changed before the line's first logged
//   correction (nothing changed it unlogged), and no word mixes Latin and Cyrillic.
#include "RealAppTest.h"
#include "LoggedEdits.h"
#include "RealAppPhrases.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace murmelo;
using test::PersonStep;
using test::PhysicalKey;
using test::TypedLine;
using test::loggedEdits;
using test::logAndLineDisagree;
using test::switchAskedFor;
using test::Phrase;
using test::Plan;
using test::readPhrases;
using test::planFor;
using test::keysAsLayout;
using test::lineAsUsKeys;

namespace {

struct RealAppTyping : test::RealAppTest {

    void start(bool live) {
        // The user's text allowed in the log: its corrections name the words, which the rows
        // compare with the line.
        ASSERT_TRUE(program.start(live ? R"({"logUserText": true})" : R"({"layoutLiveConvert": false, "logUserText": true})"))
            << program.log().toStdString();
        ASSERT_TRUE(app->focus()) << app->why().toStdString();
    }
    QString where(bool live) const {
        return app->name() + (live ? QStringLiteral(", live correction on") : QStringLiteral(", live correction off"));
    }

    // The double Shift's conversion is over once the program says so: the field read its paste
    // (or the paste was given up on, unconfirmed), the word was typed again from the program's record, or
    // the log says why nothing was converted. `from`: the log's length at the gesture.
    bool conversionOver(qsizetype from) const {
        bool pasting = false;
        for (const QString& line : program.log().mid(from).split(QLatin1Char('\n'))) {
            if (pasting && line.contains(QStringLiteral("вставка: буфер восстановлен"))) return true;
            if (!line.contains(QStringLiteral("ручная конвертация"))) continue;
            if (line.contains(QStringLiteral("не подтверждена"))) return true;
            if (!line.contains(QStringLiteral(" -> ")) || line.contains(QStringLiteral("по записи набора"))) return true;
            pasting = true;
        }
        return false;
    }

    // The line after `before` once the double Shift's conversion is done with it: the wanted
    // text ends the wait at once; else the field's stillness counts only from the program's
    // word that the conversion is over (a loaded editor pastes late, after a still moment).
    QString settleConversion(const QString& before, const QString& wanted, qsizetype logFrom) {
        QElapsedTimer over;
        const QString now = app->settledText(
            [&](const QString& text, qint64 still) {
                if (text.startsWith(before) && text.mid(before.size()) == wanted) return true;
                if (!over.isValid() && conversionOver(logFrom)) over.start();
                return over.isValid() && over.elapsed() > 600 && still > 600;
            },
            20);
        return now.mid(before.size());
    }

    // Waits until the text after `before` settles: a line ended by Return when `lineEnded`
    // (the Return of the phrase came through), unchanged for `stillMs`. The expected text
    // ends the wait at once.
    QString settle(const QString& before, const QStringList& expected, bool lineEnded = true, int stillMs = 600) {
        return app->settledText(
            [&](const QString& now, qint64 still) {
                if (!now.startsWith(before)) return still > stillMs;
                const QString rest = now.mid(before.size());
                if (expected.contains(rest)) return true;
                return (!lineEnded || rest.endsWith(QLatin1Char('\n'))) && still > stillMs;
            },
            8);
    }

    // Types each phrase on a line of its own and checks what the line holds.
    // Without the program (`alone`) every line must read exactly as typed: a check of the
    // person and of the reading, which the program's own rows rest on.
    // `beforeRow`: what the person does before each row (after the program's switch for the row before has landed).
    // `table`: the rows' file under the source root.
    void typePhrases(bool live, bool alone = false, int rows = -1, const std::function<void()>& beforeRow = {},
                     const QString& table = QStringLiteral("tests/desktop/RealAppPhrases.txt")) {
        QList<Phrase> phrases = readPhrases(table);
        ASSERT_GE(phrases.size(), 20);
        // MURMELO_REALAPP_ROWS=3,17 types only those rows (with the seed printed, as they ran).
        QList<int> only;
        for (const QString& n : qEnvironmentVariable("MURMELO_REALAPP_ROWS").split(QLatin1Char(','), Qt::SkipEmptyParts))
            only << n.toInt();
        int checked = 0, silent = 0, retypedLetters = 0, right = 0, typedRows = 0;
        std::optional<TypedLine> previousLine;
        qsizetype previousLogBefore = program.log().size();
        // The waits for the log and the line to agree, and for the program's switch, share a
        // budget: a table whose rows all disagree fails once, within the test's time.
        double budget = 20;
        const auto spendWait = [&](const std::function<bool()>& done, double seconds) {
            if (budget <= 0) return done();
            QElapsedTimer spent;
            spent.start();
            const bool ok = test::waitUntil(done, std::min(seconds, budget));
            budget -= double(spent.elapsed()) / 1000;
            return ok;
        };
        bool previousSwitched = false;
        for (const Phrase& phrase : phrases) {
            ++checked;
            if (rows >= 0 && checked > rows) break;
            if (!only.isEmpty() && !only.contains(checked)) continue;
            ++typedRows;
            person->beginTake(unsigned(checked));
            const QString row = QStringLiteral("[%1] row %2 «%3»")
                                    .arg(alone ? app->name() + QStringLiteral(", no program") : where(live))
                                    .arg(checked)
                                    .arg(phrase.typed);
            const Phrase p = alone ? Phrase{phrase.typed, phrase.typed, QString()} : phrase;
            if (p.wanted.isEmpty()) {
                failures << row + QStringLiteral(": no expectation (not in LayoutPhrases.tsv and none given)");
                continue;
            }
            const Plan plan = planFor(*person, phrase);
            if (!plan.missing.isEmpty()) {
                failures << row + QStringLiteral(": no key gives «%1»").arg(plan.missing);
                continue;
            }
            // A switch the program asked for with the line before lands a moment later: the
            // person takes their layout once it has, else it could land as they type.
            // (After a line where the person switched themselves, theirs may stand over it.)
            if (!alone && !previousSwitched) {
                // Known once the line before's corrections are all logged, which may be after
                // the line showed them.
                spendWait([&] { return test::conversionsLogged(program.log().mid(previousLogBefore)); }, 3);
                if (const std::optional<int> asked = switchAskedFor(program.log().mid(previousLogBefore)))
                    spendWait([&] { return person->lockedGroup() == *asked; }, 3);
            }
            if (beforeRow) beforeRow();
            const QString before = app->text();
            const QStringList controlsBefore = app->controlBytes();
            const qsizetype bytesBefore = app->isTerminal() ? app->bytes().size() : 0;
            const qsizetype logBefore = program.log().size();
            previousLogBefore = logBefore;
            previousSwitched = std::any_of(plan.steps.begin(), plan.steps.end(),
                                           [](const PersonStep& s) { return s.kind == PersonStep::Kind::lockGroup; });
            if (person->lockedGroup() != plan.startGroup) person->lockGroup(plan.startGroup);
            person->perform(plan.steps);
            // Keys typed right after a timed Return come on a line of their own.
            const QString typedOn = phrase.returnAfterMs > 0 ? test::kTypedAfterReturn + QLatin1Char('\n') : QString();
            const QString ending = (phrase.returnEnds ? QStringLiteral("\n") : QStringLiteral(" \n")) + typedOn;
            QStringList expected{p.wanted + ending};
            if (!p.got.isEmpty()) expected << p.got + ending;
            QString after = settle(before, expected);
            // The line alone, without what was typed on after it (which must be there whole).
            bool typedOnKept = true;
            const auto lineOf = [&](const QString& text) {
                QString rest = text.mid(before.size());
                typedOnKept = rest.endsWith(QLatin1Char('\n') + typedOn);
                if (!typedOn.isEmpty() && typedOnKept) rest.chop(typedOn.size());
                rest.chop(rest.endsWith(QLatin1Char('\n')) ? 1 : 0);
                return rest;
            };
            // The log and the line: a correction is logged once its keys landed, which may be
            // after the line shows it, and a line may show it after it was logged; each side is
            // read again until they agree, or for a few seconds when they never do.
            TypedLine typed{QStringLiteral("row %1").arg(checked), p.typed + (phrase.returnEnds ? QString() : QStringLiteral(" ")),
                            plan.keys, {}};
            QStringList disagreements;
            const auto audit = [&] {
                typed.got = lineOf(after);
                disagreements = logAndLineDisagree(*person, typed, previousLine ? &*previousLine : nullptr,
                                                   loggedEdits(program.log().mid(logBefore)), p.wanted.split(QLatin1Char(' ')),
                                                   (p.got.isEmpty() ? p.wanted : p.got).split(QLatin1Char(' ')));
                return disagreements.isEmpty();
            };
            if (!alone && after.startsWith(before) && !audit()) {
                spendWait([&] {
                    after = app->text();
                    return after.startsWith(before) && audit();
                }, 5);
            }
            previousLine = typed;
            // Nothing at all reaches the application (it lost the focus, or hung): three such
            // rows in a row end the table, which would only wait out every row.
            silent = after == before ? silent + 1 : 0;
            if (silent == 3) {
                failures << row + QStringLiteral(": nothing reached %1 for three rows; the rest is not typed").arg(app->name());
                break;
            }
            if (!after.startsWith(before)) {
                failures << row + QStringLiteral(": the text before the line changed: «%1» became «%2»")
                                      .arg(before.right(60), after.right(80));
                continue;
            }
            const QString line = lineOf(after);
            QStringList problems;
            if (!typedOn.isEmpty() && !typedOnKept)
                problems << QStringLiteral("«%1» typed %2 ms after the last letter's Return did not come whole on the next line")
                                .arg(test::kTypedAfterReturn)
                                .arg(phrase.returnAfterMs);
            // Keys: one character per key, each what that key gives in one of the layouts.
            bool keysKept = line.size() == plan.keys.size();
            for (qsizetype i = 0; keysKept && i < line.size(); ++i)
                keysKept = line[i] == person->charOf(plan.keys[i], 0) || line[i] == person->charOf(plan.keys[i], 1);
            if (!keysKept)
                problems << QStringLiteral("keys lost or doubled: typed %1, got %2 (as US keys: typed «%3», got «%4»)")
                                .arg(plan.keys.size())
                                .arg(line.size())
                                .arg(keysAsLayout(*person, plan.keys, 0), lineAsUsKeys(*person, line));
            // Words: as the table wants them, or as its listed exception.
            const QStringList got = QString(line).chopped(line.endsWith(QLatin1Char(' ')) ? 1 : 0).split(QLatin1Char(' '));
            const QStringList wanted = p.wanted.split(QLatin1Char(' '));
            const QStringList known = (p.got.isEmpty() ? p.wanted : p.got).split(QLatin1Char(' '));
            QStringList wrongWords;
            for (qsizetype i = 0; i < std::max(got.size(), wanted.size()); ++i) {
                if (got.value(i) != wanted.value(i) && got.value(i) != known.value(i))
                    wrongWords << QStringLiteral("«%1» for «%2»").arg(got.value(i), wanted.value(i));
            }
            if (!wrongWords.isEmpty()) problems << QStringLiteral("words: ") + wrongWords.join(QStringLiteral(", "));
            for (const QString& d : disagreements) problems << QStringLiteral("log and line: ") + d;
            const QStringList controls = app->controlBytes().mid(controlsBefore.size());
            if (!controls.isEmpty()) problems << QStringLiteral("control bytes reached the terminal: ") + controls.join(QStringLiteral(", "));
            // A letter erased and typed again as it was, with nothing of ours between: the
            // text ends right, but the terminal's line saw it go and come back for nothing.
            if (app->isTerminal()) {
                const QString sent = QString::fromUtf8(app->bytes().mid(bytesBefore));
                QStringList retyped;
                for (qsizetype i = 0; i + 2 < sent.size(); ++i)
                    if (sent[i].isLetter() && (sent[i + 1] == QChar(0x08) || sent[i + 1] == QChar(0x7f)) && sent[i + 2] == sent[i])
                        retyped << QString(sent[i]) + QStringLiteral("⌫") + sent[i];
                if (!retyped.isEmpty()) {
                    retypedLetters += int(retyped.size());
                    const QString shown = QString(sent).replace(QChar(0x08), QStringLiteral("⌫")).replace(QChar(0x7f), QStringLiteral("⌫"));
                    problems << QStringLiteral("letters erased and typed again unchanged: %1 (the terminal received «%2»)")
                                    .arg(retyped.join(QStringLiteral(", ")), shown);
                }
            }
            if (problems.isEmpty()) ++right;
            else
                failures << row + QStringLiteral("\n      want «%1»%2\n      got  «%3»\n      ")
                                      .arg(p.wanted, p.got.isEmpty() ? QString() : QStringLiteral(" or «%1»").arg(p.got), line) +
                                problems.join(QStringLiteral("\n      "));
        }
        RecordProperty("phrases", checked);
        RecordProperty("right", right);
        std::printf("[%s] %s: %d of %d rows right\n", qPrintable(alone ? app->name() : where(live)), qPrintable(table), right,
                    typedRows);
        if (app->isTerminal()) {
            RecordProperty("retyped_letters", retypedLetters);
            std::printf("letters erased and typed again unchanged: %d\n", retypedLetters);
        }
        RecordProperty("failed", int(failures.size()));
    }

    // Types a word key by key as a person who watches the screen, and stops as soon as the
    // program flips it; then the space, when it was not flipped. Returns the text as typed
    // (before any correction), which the undo must bring back.
    // flipsAt: the letter at which live correction flips the word (0: none awaited). The
    // person waits there until the flip shows: on a busy machine it shows late, and any key
    // typed before the program has made it ends the chance to undo it by Backspace.
    QString typeWatching(const QString& word, int group, int flipsAt = 0) {
        if (person->lockedGroup() != group) person->lockGroup(group);
        const QString before = app->text();
        QString typed;
        for (QChar c : word) {
            const auto k = person->keyFor(c, group);
            if (!k) return {};
            typed += c;
            person->perform({{PersonStep::Kind::key, *k, 0}});
            if (typed.size() == flipsAt) {
                // Flipped: the line holds other letters than typed (not just fewer of them).
                test::waitUntil([&] {
                    const QString shown = app->text().mid(before.size());
                    return shown != typed && !typed.startsWith(shown);
                }, 8);
                return typed;
            }
            // The person looks: the line as it stands a moment after the key.
            const QString shown = settle(before, {}, false, 250).mid(before.size());
            if (shown != typed) return typed;  // flipped while typed
        }
        person->tap(test::PersonKeyboard::kSpace);
        return typed + QLatin1Char(' ');
    }

    // Backspace right after each kind of correction brings back what was typed, and no card
    // comes up; the next line starts with Return.
    void undoEachCorrection(bool live) {
        struct Case {
            const char* what;
            QString word;
            int group;
            int flipsLiveAt;  // the letter live correction flips it at (the switcher's own decision)
        };
        const QList<Case> cases{
            {"a short Russian word", QStringLiteral("ljv"), 0, 3},
            {"a long Russian word", QStringLiteral("rjvgm.nth"), 0, 3},
            {"an English word", QStringLiteral("цщкдв"), 1, 2},
        };
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            person->beginTake(unsigned(1000 + i));
            const QString row = QStringLiteral("[%1] Backspace after %2 «%3»").arg(where(live), QString::fromLatin1(c.what), c.word);
            const QString before = app->text();
            const qsizetype logBefore = program.log().size();
            const QString typed = typeWatching(c.word, c.group, live ? c.flipsLiveAt : 0);
            // Without live correction the word is corrected at its space, and the program says
            // so once the keys have landed: the person waits for that word, not for the line to
            // stand still a while, which on a loaded machine it does before the correction comes.
            if (!live)
                test::waitUntil([&] {
                    const QList<test::LoggedEdit> edits = loggedEdits(program.log().mid(logBefore));
                    return std::any_of(edits.begin(), edits.end(), [](const test::LoggedEdit& e) { return e.ended(); });
                }, 8);
            // The correction has landed: the line no longer reads as typed.
            const QString correctedLine = settle(before, {}, false, 300).mid(before.size());
            if (correctedLine == typed) {
                failures << row + QStringLiteral(": not corrected, the line is «%1»").arg(correctedLine);
            } else {
                person->tap(test::PersonKeyboard::kBackSpace);
                const QString line = settle(before, {typed}, false).mid(before.size());
                if (line != typed)
                    failures << row + QStringLiteral(": typed «%1», corrected to «%2», and Backspace left «%3»")
                                          .arg(typed, correctedLine, line);
            }
            person->lockGroup(0);
            person->tap(test::PersonKeyboard::kReturn);
            settle(before, {}, true);
        }
    }

    // Double right Shift converts the word just typed, with no chord reaching a terminal.
    void convertByDoubleShift(bool live) {
        person->beginTake(2000);
        const QString row = QStringLiteral("[%1] double right Shift after «hello»").arg(where(live));
        const QString before = app->text();
        const QStringList controlsBefore = app->controlBytes();
        person->lockGroup(0);
        QList<PersonStep> steps;
        for (QChar c : QStringLiteral("hello")) steps.append({PersonStep::Kind::key, *person->keyFor(c, 0), 0});
        person->perform(steps);
        settle(before, {QStringLiteral("hello")}, false);
        const qsizetype logFrom = program.log().size();
        person->perform({{PersonStep::Kind::key, {test::PersonKeyboard::kRightShift, false}, 0},
                         {PersonStep::Kind::key, {test::PersonKeyboard::kRightShift, false}, 0}});
        const QString line = settleConversion(before, QStringLiteral("руддщ"), logFrom);
        if (line != QStringLiteral("руддщ"))
            failures << row + QStringLiteral(": the line is «%1», not «руддщ» (the field ends «%2»)").arg(line, app->text().right(60));
        const QStringList controls = app->controlBytes().mid(controlsBefore.size());
        if (!controls.isEmpty())
            failures << row + QStringLiteral(": control bytes reached the terminal: ") + controls.join(QStringLiteral(", "));
        person->lockGroup(0);
        person->tap(test::PersonKeyboard::kReturn);
        settle(before, {}, true);
    }

    // Double right Shift over a selection of two lines: the line end stays the one the field
    // had (GTK's copy hands it over as "\r\n"; pasted back as such it leaves a "\r").
    void convertSelectionOverALineEnd(bool live) {
        if (app->isTerminal()) return;  // nothing is selected with keys there
        person->beginTake(2200);
        const QString row = QStringLiteral("[%1] double right Shift over «hello⏎world» selected").arg(where(live));
        const QString before = app->text();
        person->lockGroup(0);
        QList<PersonStep> steps;
        for (QChar c : QStringLiteral("hello")) steps.append({PersonStep::Kind::key, *person->keyFor(c, 0), 0});
        steps.append({PersonStep::Kind::key, {test::PersonKeyboard::kReturn, false}, 0});
        for (QChar c : QStringLiteral("world")) steps.append({PersonStep::Kind::key, *person->keyFor(c, 0), 0});
        // Shift+Up, then Shift+Home: both lines selected, from the first one's start.
        constexpr unsigned kUp = 111, kHome = 110;
        steps.append({PersonStep::Kind::key, {kUp, true}, 0});
        steps.append({PersonStep::Kind::key, {kHome, true}, 0});
        person->perform(steps);
        settle(before, {QStringLiteral("hello\nworld")}, false);
        const qsizetype logFrom = program.log().size();
        person->perform({{PersonStep::Kind::key, {test::PersonKeyboard::kRightShift, false}, 0},
                         {PersonStep::Kind::key, {test::PersonKeyboard::kRightShift, false}, 0}});
        const QString wanted = QStringLiteral("руддщ\nцщкдв");
        const QString line = settleConversion(before, wanted, logFrom);
        if (line != wanted)
            failures << row + QStringLiteral(": the lines are «%1», not «%2»")
                                  .arg(QString(line).replace(QLatin1Char('\r'), QStringLiteral("\\r")), wanted);
        constexpr unsigned kEnd = 115;
        person->tap(kEnd);
        person->lockGroup(0);
        person->tap(test::PersonKeyboard::kReturn);
        settle(before, {}, true);
    }

    // Double right Shift after a BackSpace took the blank after the word: the word before the
    // caret is converted. In a terminal, where nothing can be copied, the program's record of
    // the line gives it; once the line is sent there is nothing to convert, and the program
    // says so with its card.
    void convertByDoubleShiftAfterBackSpace(bool live) {
        person->beginTake(2500);
        const QString row = QStringLiteral("[%1] double right Shift after «world » and BackSpace").arg(where(live));
        const QString before = app->text();
        const QStringList controlsBefore = app->controlBytes();
        person->lockGroup(0);
        QList<PersonStep> steps;
        for (QChar c : QStringLiteral("world ")) steps.append({PersonStep::Kind::key, *person->keyFor(c, 0), 0});
        steps.append({PersonStep::Kind::key, {test::PersonKeyboard::kBackSpace, false}, 0});
        person->perform(steps);
        settle(before, {QStringLiteral("world")}, false);
        const qsizetype logFrom = program.log().size();
        person->perform({{PersonStep::Kind::key, {test::PersonKeyboard::kRightShift, false}, 0},
                         {PersonStep::Kind::key, {test::PersonKeyboard::kRightShift, false}, 0}});
        const QString line = settleConversion(before, QStringLiteral("цщкдв"), logFrom);
        if (line != QStringLiteral("цщкдв"))
            failures << row + QStringLiteral(": the line is «%1», not «цщкдв» (the field ends «%2»)").arg(line, app->text().right(60));
        person->lockGroup(0);
        person->tap(test::PersonKeyboard::kReturn);
        const QString sent = settle(before, {}, true);
        if (app->isTerminal()) {
            const qsizetype notes = program.log().count(QStringLiteral("layout/exception-card: заметка"));
            person->perform({{PersonStep::Kind::key, {test::PersonKeyboard::kRightShift, false}, 0},
                             {PersonStep::Kind::key, {test::PersonKeyboard::kRightShift, false}, 0}});
            if (!test::waitUntil([&] { return program.log().count(QStringLiteral("layout/exception-card: заметка")) > notes; }, 8))
                failures << row + QStringLiteral(": after Return a double Shift showed no card that nothing is converted");
            if (app->text() != sent)
                failures << row + QStringLiteral(": after Return a double Shift changed the text: «%1»").arg(app->text().right(40));
        }
        const QStringList controls = app->controlBytes().mid(controlsBefore.size());
        if (!controls.isEmpty())
            failures << row + QStringLiteral(": control bytes reached the terminal: ") + controls.join(QStringLiteral(", "));
    }

    // The next message in a box emptied by select-all and erase: its first word is corrected
    // as any other, with the comma typed with it.
    void firstWordAfterSelectAllAndErase(bool live) {
        if (app->isTerminal()) return;  // Ctrl+A is the line's start there
        person->beginTake(3000);
        const QString row = QStringLiteral("[%1] first word after Ctrl+A and BackSpace").arg(where(live));
        person->lockGroup(0);
        person->controlChord(test::PersonKeyboard::kA);
        person->tap(test::PersonKeyboard::kBackSpace);
        if (!test::waitUntil([&] { return app->text().isEmpty(); }, 8)) {
            failures << row + QStringLiteral(": the field was not emptied, it holds «%1»").arg(app->text().right(60));
            return;
        }
        QList<PersonStep> steps;
        for (QChar c : QStringLiteral("Ghbdtn? rfr ltkf ")) steps.append({PersonStep::Kind::key, *person->keyFor(c, 0), 0});
        person->perform(steps);
        // The sign after the first word is the comma its key gives in Russian: the next word
        // goes on in lower case.
        const QStringList wanted{QStringLiteral("Привет, как дела ")};
        const QString line = settle(QString(), wanted, false);
        if (!wanted.contains(line))
            failures << row + QStringLiteral(": the field holds «%1», not «%2»").arg(line, wanted.join(QStringLiteral("» or «")));
        person->lockGroup(0);
        person->tap(test::PersonKeyboard::kReturn);
        settle(line, {}, true);
    }

    // Caps Lock's key set up as people do, while the program runs: the layout key, Escape or
    // Ctrl. The person presses it once more before each row, so the rows follow odd and even
    // counts of presses; every correction must come in the case the person typed.
    static bool setKeyboardOptions(const QString& option) {
        QStringList args{QStringLiteral("-layout"), QStringLiteral("us,ru"), QStringLiteral("-option"), QString()};
        if (!option.isEmpty()) args << QStringLiteral("-option") << option;
        return QProcess::execute(QStringLiteral("setxkbmap"), args) == 0;
    }

    void typePhrasesAfterTheCapsKey(const QString& option) {
        const auto restore = qScopeGuard([&] { setKeyboardOptions(QString()); });
        ASSERT_TRUE(setKeyboardOptions(option)) << "setxkbmap -option " << option.toStdString();
        constexpr unsigned kCapsKey = 66;
        typePhrases(true, false, 20, [this] { person->tap(kCapsKey); });
        for (QString& f : failures) f.prepend(QStringLiteral("[%1] ").arg(option));
    }

    void reportFailures() {
        // Cards come up on the audit's time, after the line was checked: looked for at the end.
        for (const QString& card : program.log().split(QLatin1Char('\n')).filter(QStringLiteral("card shown")))
            failures << QStringLiteral("[%1] a card came up: %2").arg(app->name(), card);
        EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failed (person seed " << person->seed() << "):\n"
                                        << failures.join(QLatin1Char('\n')).toStdString();
    }
};

// The person's keys, overlapping ones and capitals among them, all reach the application as
// typed when no program is there to correct them; the application is read back whole.
TEST_F(RealAppTyping, KeysArriveAsTypedWithoutTheProgram) {
    ASSERT_TRUE(app->focus()) << app->why().toStdString();
    typePhrases(true, true, 12);
    reportFailures();
}

// The rows' reading of the log, on a line the program got right on a busy machine: the word
// flipped while typed holds the key of the letter bridged after it (the switch back after the
// word had not landed), which that letter is not; the short word is then corrected. A line
// the log does not explain is still told.
TEST_F(RealAppTyping, TheLogIsReadInTheOrderTyped) {
    const Phrase phrase{QStringLiteral("Рфму ф пкуфе цуулутв"), QStringLiteral("Have a great weekend"), QString()};
    const Plan plan = planFor(*person, phrase);
    ASSERT_TRUE(plan.missing.isEmpty()) << plan.missing.toStdString();
    const QString log = QStringLiteral(
        "13:22:25 layout: LIVE-флип [Рфму] -> [Have] (en, TIS на время слова, text.layout_selected, FeatherPad)\n"
        "13:22:25 layout: слово кончилось — раскладка назад: ru\n"
        "13:22:25 layout: grace-мост [a]→[ф] (ru)\n"
        "13:22:25 layout: исправлено [ф] -> [a] (en, раскладка не тронута, FeatherPad)\n"
        "13:22:26 layout: исправлено [пкуфе] -> [great] (en, раскладка запланирована: ждём exact receipt, FeatherPad)\n"
        "13:22:26 layout: grace-мост [ц]→[w] (en)\n");
    const QStringList wanted = phrase.wanted.split(QLatin1Char(' '));
    for (const auto& [got, agree] : {std::pair{QStringLiteral("Have a great weekend "), true},
                                     std::pair{QStringLiteral("Hфve a great weekend "), false},
                                     std::pair{QStringLiteral("Have ф great weekend "), false}}) {
        const TypedLine line{QStringLiteral("row 19"), phrase.typed + QLatin1Char(' '), plan.keys, got};
        const QStringList problems = logAndLineDisagree(*person, line, nullptr, loggedEdits(log), wanted, wanted);
        EXPECT_EQ(problems.isEmpty(), agree) << got.toStdString() << ": " << problems.join(QLatin1Char('\n')).toStdString();
    }
    // The letter bridged after the word has the key of the word's first letter.
    const Phrase next{QStringLiteral("Открой сщташпюоыщт сейчас"), QStringLiteral("Открой config.json сейчас"), QString()};
    const Plan nextPlan = planFor(*person, next);
    ASSERT_TRUE(nextPlan.missing.isEmpty()) << nextPlan.missing.toStdString();
    const QString nextLog = QStringLiteral(
        "16:06:53 layout: LIVE-флип [сщташ] -> [confi] (en, TIS на время слова, text.layout_selected, Mousepad)\n"
        "16:06:54 layout: слово кончилось — раскладка назад: ru\n"
        "16:06:54 layout: grace-мост [c]→[с] (ru)\n");
    const QStringList nextWanted = next.wanted.split(QLatin1Char(' '));
    for (const auto& [got, agree] : {std::pair{QStringLiteral("Открой config.json сейчас "), true},
                                     std::pair{QStringLiteral("Открой config.json cейчас "), false}}) {
        const TypedLine line{QStringLiteral("row 80"), next.typed + QLatin1Char(' '), nextPlan.keys, got};
        const QStringList problems = logAndLineDisagree(*person, line, nullptr, loggedEdits(nextLog), nextWanted, nextWanted);
        EXPECT_EQ(problems.isEmpty(), agree) << got.toStdString() << ": " << problems.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(RealAppTyping, PhrasesLiveOn) {
    start(true);
    ASSERT_FALSE(HasFatalFailure());
    typePhrases(true);
    reportFailures();
}

TEST_F(RealAppTyping, PhrasesLiveOff) {
    start(false);
    ASSERT_FALSE(HasFatalFailure());
    typePhrases(false);
    reportFailures();
}

// Short lines ended by Return alone at 30-400 ms after their last letter, and longer ones,
// typed on the wrong layout in either direction: every word is converted before the Return
// reaches the application, and the keys typed right after it come whole.
TEST_F(RealAppTyping, LinesEndedByReturn) {
    start(true);
    ASSERT_FALSE(HasFatalFailure());
    typePhrases(true, false, -1, {}, QStringLiteral("tests/desktop/RealAppReturnLines.txt"));
    reportFailures();
}

TEST_F(RealAppTyping, LinesEndedByReturnLiveCorrectionOff) {
    start(false);
    ASSERT_FALSE(HasFatalFailure());
    typePhrases(false, false, -1, {}, QStringLiteral("tests/desktop/RealAppReturnLines.txt"));
    reportFailures();
}

// Lines that open with or hold short words (first words, two-letter words, words on the «;»,
// «,» and «.» keys), the switcher's own table of them typed into the application: the short
// words go with their converted line.
TEST_F(RealAppTyping, ShortWordLines) {
    start(true);
    ASSERT_FALSE(HasFatalFailure());
    typePhrases(true, false, -1, {}, QStringLiteral("app/layout/LayoutShortWords.tsv"));
    reportFailures();
}

// Lines that mix the two languages, each word typed on its own layout: no right word changed.
TEST_F(RealAppTyping, MixedLanguageLines) {
    start(true);
    ASSERT_FALSE(HasFatalFailure());
    typePhrases(true, false, -1, {}, QStringLiteral("tests/desktop/RealAppMixedLines.txt"));
    reportFailures();
}

TEST_F(RealAppTyping, CapsKeyAsTheLayoutKey) {
    start(true);
    ASSERT_FALSE(HasFatalFailure());
    typePhrasesAfterTheCapsKey(QStringLiteral("grp:caps_toggle"));
    reportFailures();
}

TEST_F(RealAppTyping, CapsKeyAsEscape) {
    start(true);
    ASSERT_FALSE(HasFatalFailure());
    typePhrasesAfterTheCapsKey(QStringLiteral("caps:escape"));
    reportFailures();
}

TEST_F(RealAppTyping, CapsKeyAsControl) {
    start(true);
    ASSERT_FALSE(HasFatalFailure());
    typePhrasesAfterTheCapsKey(QStringLiteral("ctrl:nocaps"));
    reportFailures();
}

// With Caps Lock's key as the layout key, Shift and that key give Caps Lock: the layout stays,
// the letters come in capitals, and the word typed on the wrong layout is corrected in them.
TEST_F(RealAppTyping, CapsKeyWithShiftUnderTheLayoutKeyIsCapsLock) {
    start(true);
    ASSERT_FALSE(HasFatalFailure());
    const auto restore = qScopeGuard([&] { setKeyboardOptions(QString()); });
    ASSERT_TRUE(setKeyboardOptions(QStringLiteral("grp:caps_toggle")));
    constexpr unsigned kCapsKey = 66;
    if (person->lockedGroup() != 0) person->lockGroup(0);
    const QString before = app->text();
    const qsizetype logBefore = program.log().size();
    person->perform({{PersonStep::Kind::key, {kCapsKey, true}, 0}});
    EXPECT_EQ(person->lockedGroup(), 0) << "Shift and the layout key switched the layout";
    QList<PersonStep> steps;
    for (QChar c : QStringLiteral("ghbdtn ")) steps.append({PersonStep::Kind::key, *person->keyFor(c, 0), 0});
    person->perform(steps);
    const QString line = settle(before, {QStringLiteral("ПРИВЕТ ")}, false).mid(before.size());
    person->perform({{PersonStep::Kind::key, {kCapsKey, true}, 0}});
    person->tap(test::PersonKeyboard::kReturn);
    EXPECT_EQ(line.toStdString(), "ПРИВЕТ ") << program.log().mid(logBefore).toStdString();
    reportFailures();
}

TEST_F(RealAppTyping, UndoAndConversionLiveOn) {
    start(true);
    ASSERT_FALSE(HasFatalFailure());
    undoEachCorrection(true);
    convertByDoubleShift(true);
    convertSelectionOverALineEnd(true);
    convertByDoubleShiftAfterBackSpace(true);
    firstWordAfterSelectAllAndErase(true);
    reportFailures();
}

TEST_F(RealAppTyping, UndoAndConversionLiveOff) {
    start(false);
    ASSERT_FALSE(HasFatalFailure());
    undoEachCorrection(false);
    convertByDoubleShift(false);
    convertSelectionOverALineEnd(false);
    convertByDoubleShiftAfterBackSpace(false);
    firstWordAfterSelectAllAndErase(false);
    reportFailures();
}

// Another account given the display (xhost +SI:localuser:nobody) starts its copy there while
// the person's runs, in a home of its own: it leaves the display to the person's copy, says so in
// its log and ends with a status of its own; the person's typing, corrections included, comes out
// right, and what the person copies reaches nothing of the other account's.
TEST_F(RealAppTyping, AnotherAccountsCopyOnTheDisplayTakesNothingLiveOn) {
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "needs root and setpriv (a second account)";
    start(true);
    ASSERT_FALSE(HasFatalFailure());

    constexpr int kNobody = 65534;
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    ::chmod(QFile::encodeName(other.path()).constData(), 0755);
    const QString home = other.filePath(QStringLiteral("home"));
    for (const char* sub : {"", "/config", "/state", "/data", "/cache", "/tmp", "/run"}) {
        const QByteArray dir = QFile::encodeName(home + QLatin1String(sub));
        ASSERT_EQ(::mkdir(dir.constData(), 0700), 0) << dir.constData();
        ASSERT_EQ(::chown(dir.constData(), kNobody, kNobody), 0) << dir.constData();
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    for (const auto& [name, sub] : {std::pair{"XDG_CONFIG_HOME", "/config"}, {"XDG_STATE_HOME", "/state"},
                                    {"XDG_DATA_HOME", "/data"}, {"XDG_CACHE_HOME", "/cache"}, {"TMPDIR", "/tmp"},
                                    {"XDG_RUNTIME_DIR", "/run"}})
        env.insert(QString::fromLatin1(name), home + QLatin1String(sub));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home + QStringLiteral("/run/no-bus"));
    env.remove(QStringLiteral("XAUTHORITY"));
    QProcess copy;
    copy.setProcessEnvironment(env);
    copy.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                           QStringLiteral("--clear-groups"),
                                           QCoreApplication::applicationDirPath() + QStringLiteral("/murmelo")});
    ASSERT_TRUE(copy.waitForStarted(20000));
    // Bounded only so that a copy that stays is still seen doing harm below.
    const bool ended = copy.waitForFinished(60000);
    EXPECT_TRUE(ended) << "the other account's copy stayed on the person's display";
    if (ended) EXPECT_EQ(copy.exitCode(), 3) << copy.readAllStandardError().toStdString();
    QFile otherLog(home + QStringLiteral("/state/Murmelo/murmelo.log"));
    ASSERT_TRUE(otherLog.open(QIODevice::ReadOnly));
    const QString refusal = QString::fromUtf8(otherLog.readAll());
    EXPECT_TRUE(refusal.contains(QStringLiteral("уже обслуживает копия другой учётной записи (uid 0, pid %1)")
                                     .arg(program.pid())))
        << refusal.toStdString();

    // The person copies a secret, then types.
    const QString secret = QStringLiteral("мой пароль от банка");
    QProcess owner;
    owner.start(QCoreApplication::applicationDirPath() + QStringLiteral("/murmelo_clipboard_owner"), {secret});
    ASSERT_TRUE(owner.waitForStarted(20000) && owner.waitForReadyRead(20000));
    typePhrases(true, false, 10);
    owner.closeWriteChannel();
    owner.waitForFinished(10000);
    if (!ended) {
        copy.kill();
        copy.waitForFinished(10000);
    }
    reportFailures();
    QDirIterator files(home, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile f(files.next());
        if (!f.open(QIODevice::ReadOnly)) continue;
        EXPECT_FALSE(f.read(16 << 20).contains(secret.toUtf8())) << "the person's copy in " << f.fileName().toStdString();
    }
}

}  // namespace

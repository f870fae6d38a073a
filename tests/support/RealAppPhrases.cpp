#include "RealAppPhrases.h"

#include "base/DevPaths.h"

#include <QFile>
#include <QHash>
#include <QStringList>

namespace murmelo::test {

QList<Phrase> readPhrases(const QString& file) {
    QHash<QString, Phrase> table;
    QFile t(murmeloSourceRoot() + QStringLiteral("/app/layout/LayoutPhrases.tsv"));
    if (t.open(QIODevice::ReadOnly)) {
        for (const QByteArray& raw : t.readAll().split('\n')) {
            const QStringList c = QString::fromUtf8(raw).split(QLatin1Char('\t'));
            if (c.size() >= 2 && !c[0].startsWith(QLatin1Char('#'))) table.insert(c[0], {c[0], c[1], c.value(2)});
        }
    }
    QList<Phrase> out;
    QFile f(murmeloSourceRoot() + QLatin1Char('/') + file);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        QString line = QString::fromUtf8(raw);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const bool fast = line.startsWith(QLatin1String("fast\t"));
        if (fast) line = line.mid(5);
        const bool returnEnds = line.startsWith(QLatin1String("return\t")) || line.startsWith(QLatin1String("return "));
        int returnAfterMs = 0;
        if (returnEnds) {
            const qsizetype tab = line.indexOf(QLatin1Char('\t'));
            returnAfterMs = line.mid(7, tab - 7).trimmed().toInt();
            line = line.mid(tab + 1);
        }
        const QStringList c = line.split(QLatin1Char('\t'));
        if (c.size() >= 2) out.append({c[0], c[1], QString()});
        else if (table.contains(c[0])) out.append(table.value(c[0]));
        else out.append({c[0], QString(), QString()});  // reported by the test: no expectation
        out.last().fast = fast;
        out.last().returnEnds = returnEnds;
        out.last().returnAfterMs = returnAfterMs;
    }
    return out;
}

int groupOfWord(const QString& word, int before) {
    int cyrillic = 0, latin = 0;
    for (QChar c : word) {
        if (c.script() == QChar::Script_Cyrillic) ++cyrillic;
        else if (c.isLetter()) ++latin;
    }
    return cyrillic + latin == 0 ? before : cyrillic > latin ? 1 : 0;
}

Plan planFor(const PersonKeyboard& person, const Phrase& p) {
    Plan plan;
    const QStringList words = p.typed.split(QLatin1Char(' '));
    int group = -1;
    for (const QString& w : words) group = group < 0 && groupOfWord(w, -1) >= 0 ? groupOfWord(w, 0) : group;
    plan.startGroup = group < 0 ? 0 : group;
    group = plan.startGroup;
    const bool typedRight = p.typed == p.wanted;
    auto key = [&](PhysicalKey k) {
        plan.steps.append({PersonStep::Kind::key, k, 0, p.fast});
        plan.keys.append(k);
    };
    for (qsizetype i = 0; i < words.size(); ++i) {
        const int wordGroup = groupOfWord(words[i], group);
        if (i > 0) key({PersonKeyboard::kSpace, false});
        if (typedRight && wordGroup != group) plan.steps.append({PersonStep::Kind::lockGroup, {}, wordGroup});
        group = wordGroup;
        for (QChar c : words[i]) {
            if (const auto k = person.keyFor(c, group)) key(*k);
            else plan.missing += c;
        }
    }
    if (!p.returnEnds) key({PersonKeyboard::kSpace, false});
    plan.steps.append({PersonStep::Kind::key, {PersonKeyboard::kReturn, false}, 0, false, p.returnAfterMs});
    if (p.returnAfterMs > 0) {
        for (QChar c : kTypedAfterReturn) {
            if (const auto k = person.keyFor(c, group)) plan.steps.append({PersonStep::Kind::key, *k, 0});
            else plan.missing += c;
        }
        plan.steps.append({PersonStep::Kind::key, {PersonKeyboard::kReturn, false}, 0});
    }
    return plan;
}

QString keysAsLayout(const PersonKeyboard& person, const QList<PhysicalKey>& keys, int group) {
    QString out;
    for (const PhysicalKey& k : keys) out += person.charOf(k, group);
    return out;
}

QString lineAsUsKeys(const PersonKeyboard& person, const QString& line) {
    QString out;
    for (QChar c : line) {
        const int g = c.script() == QChar::Script_Cyrillic ? 1 : 0;
        const auto k = person.keyFor(c, g);
        out += k ? person.charOf(*k, 0) : QStringLiteral("?");
    }
    return out;
}

}  // namespace murmelo::test

#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

namespace murmelo {

// What a Hunspell dictionary accepts, answered from a mapped word set ("<language>.spell",
// made by scripts/layout-data from the dictionary's expanded forms) instead of the
// dictionary's tens of megabytes of heap. The set holds every form as the dictionary writes
// it, and under a \x01 prefix the forms Hunspell accepts only in capitals (its hidden
// initial-capital twins of "iPhone" or "NASA's"). accepts() repeats Hunspell's own steps
// around its lookups: the typographic apostrophe read as "'", trailing full stops, numbers,
// the letter-case classes and the breaks at hyphens; and, for English, the ordinal numbers
// that its compound rules make ("21st", "112th").
class SpellingSet {
public:
    // Nothing when the file is missing or not a word set.
    static std::unique_ptr<SpellingSet> open(const QString& path, bool ordinals);
    ~SpellingSet();

    quint64 size() const;
    // Hunspell's verdict on the word.
    bool accepts(const QString& word) const;

private:
    struct Impl;
    explicit SpellingSet(std::unique_ptr<Impl> impl);
    bool spell(const QString& word, QStringList& asked) const;
    bool spellOnce(const QString& word, QStringList& asked) const;
    // Hunspell's dictionary lookup of one spelling; `upperOnly` lets the capitals-only
    // forms count.
    bool known(const QString& word, bool upperOnly) const;

    std::unique_ptr<Impl> impl_;
};

}  // namespace murmelo

#pragma once
#include "platform/MainQueue.h"
#include "platform/SpellChecker.h"

#include <QHash>
#include <vector>
#include <QStringList>
#include <memory>
#include <mutex>

class Hunspell;

namespace murmelo {

class SpellingSet;

// The spell checker on Hunspell dictionaries: every "<name>.aff" with its "<name>.dic" in
// the dictionary folders is a language named <name>, and so is every "<name>.spell" word set
// in the set folders. A language with a set is checked from the mapped set, which gives
// Hunspell's verdicts without its heap (the Russian dictionary holds over 20 MB); its
// dictionary is opened only for suggestions and closed again after RELEASE_SECONDS without
// one. A language without a set opens its dictionary on the first question (the Russian one
// takes a fraction of a second) and keeps it. Safe from any thread: the lexicon load asks
// on a worker thread.
class HunspellSpellChecker : public SpellChecker {
public:
    static constexpr double RELEASE_SECONDS = 120;

    // Folders searched in order; the first holding a name wins.
    explicit HunspellSpellChecker(QStringList folders = {QStringLiteral("/usr/share/hunspell")},
                                  QStringList setFolders = {});
    ~HunspellSpellChecker() override;

    QStringList availableLanguages() override;
    bool accepts(const QString& text, const QString& language) override;
    QStringList guesses(const QString& word, const QString& language) override;
    // Hunspell accepts the all-capitals form of every word it knows (bar words marked to
    // keep their case), so a word rejected as typed whose capitals are accepted is known in
    // another case. That spares a suggestion search, which for Russian costs milliseconds.
    bool knowsInOtherCase(const QString& word, const QString& language) override;

    // How many Hunspell dictionaries are open now.
    int openDictionaries();

private:
    struct Dictionary;
    // All under mutex_.
    void scanLocked();
    Dictionary* dictionary(const QString& language);
    const SpellingSet* setFor(const QString& language);
    bool acceptsLocked(const QString& text, const QString& language);
    // Closes, after a quiet while, the dictionaries that only suggestions need.
    void releaseLater();
    void releaseNow();

    QStringList folders_;
    QStringList setFolders_;
    std::mutex mutex_;
    bool scanned_ = false;
    QHash<QString, QString> paths_;     // language -> path without extension
    QHash<QString, QString> setPaths_;  // language -> set file
    QStringList languages_;
    QHash<QString, std::shared_ptr<Dictionary>> open_;
    // Asked on every word check: a short list, as there are only a few languages, read without
    // hashing the language's name.
    std::vector<std::pair<QString, std::shared_ptr<const SpellingSet>>> sets_;
    TimerHandle release_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Typing asks about the same common words again and again; Hunspell's answer costs
    // microseconds of affix rules, a remembered one a lookup. Per language, cleared whole
    // once it holds ANSWER_LIMIT words. The dictionaries never change while open.
    QHash<QString, QHash<QString, bool>> answers_;
    static constexpr qsizetype ANSWER_LIMIT = 4096;
};

}  // namespace murmelo

#pragma once
#include "settings/model/PrefsActions.h"
#include "settings/model/PrefsState.h"
#include "ui/Water.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace murmelo {

class PrefsDisclosureCard;
class PrefsField;
class PrefsPicker;
class PrefsPill;
class PrefsTextArea;

// The dictation page's personalisation block: the words card (terms for a scope, word
// replacements, personal words, each with its save row) and the reply-style card (global
// signature, the application's reply profile). Both start closed; an open card follows the
// model: text areas keep the caret, pickers are remade when their choice or list changes.
class PrefsPersonalization : public QWidget {
public:
    PrefsPersonalization(PrefsState& st, PrefsDictationActions& ctl, const Water& w, QWidget* parent = nullptr);
    // The cards' bodies are children: QWidget deletes them after this object's members are
    // gone, when their watchers must no longer write into it.
    ~PrefsPersonalization() override;

    static constexpr int termsHeight = 104, replacementsHeight = 90, myWordsHeight = 70, ownRuleHeight = 46;

    PrefsDisclosureCard* wordsCard() const { return words_; }
    PrefsDisclosureCard* replyCard() const { return reply_; }

    // Pieces of the open cards, for the page's callers; none while a card is closed.
    struct WordsPieces {
        PrefsPicker* scope = nullptr;
        PrefsTextArea *terms = nullptr, *replacements = nullptr, *myWords = nullptr;
        QLabel *termsSaved = nullptr, *replacementsSaved = nullptr, *myWordsSaved = nullptr, *budget = nullptr;
        PrefsPill *saveTerms = nullptr, *saveReplacements = nullptr, *saveMyWords = nullptr;
    };
    struct ReplyPieces {
        PrefsField *globalSignature = nullptr, *signature = nullptr;
        PrefsPicker *scope = nullptr, *medium = nullptr, *tone = nullptr, *length = nullptr;
        PrefsTextArea* ownRule = nullptr;
        PrefsPill* reset = nullptr;
        QLabel* saved = nullptr;
    };
    const WordsPieces& wordsPieces() const { return wp_; }
    const ReplyPieces& replyPieces() const { return rp_; }

private:
    QWidget* wordsContent();
    QWidget* replyContent();
    void syncWords(PrefsModelField f);
    void syncReply(PrefsModelField f);
    void remakeWordsPicker();
    void remakeReplyPickers();
    // What the reply pickers show, to tell whether they must be remade.
    QString replyKey() const;

    PrefsState& st_;
    PrefsDictationActions& ctl_;
    Water w_;
    PrefsDisclosureCard* words_ = nullptr;
    PrefsDisclosureCard* reply_ = nullptr;
    WordsPieces wp_;
    ReplyPieces rp_;
    QVBoxLayout* wordsPickerBox_ = nullptr;
    QVBoxLayout* replyPickerBox_ = nullptr;
    QString replyMade_;
    QList<QMetaObject::Connection> bodyWatch_;
};

}  // namespace murmelo

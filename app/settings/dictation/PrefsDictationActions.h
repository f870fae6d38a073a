#pragma once
#include "settings/model/PrefsState.h"

#include <QString>

namespace murmelo {

// What the dictation page's cards ask of the settings window. The window implements it; each
// choice writes through its owner and reads the owner back into the model.
class PrefsDictationActions {
public:
    virtual ~PrefsDictationActions() = default;

    // The keys card. COMMAND_HOTKEY_OFF switches the command key off.
    virtual void pickDictationKey(qint64 code) = 0;
    virtual void pickCommandKey(qint64 code) = 0;
    virtual void toggleCloud() = 0;

    // The recognition cards.
    virtual void pickRecogLang(const QString& code) = 0;
    virtual void selectModel(const QString& id) = 0;
    virtual void pickSmartCleanupMode(SmartCleanupMode mode) = 0;
    // Asks, then removes the model files the selection does not use.
    virtual void cleanup() = 0;

    // The words card: the terms editor's scope and the three savers.
    virtual void pickVocabScope(const QString& id) = 0;
    virtual void saveVocab() = 0;
    virtual void saveReplacements() = 0;
    virtual void saveMyWords() = 0;
    // The reply-style card: every change of a profile control stores the whole profile.
    virtual void setGlobalSignature(const QString& text) = 0;
    virtual void pickReplyScope(const QString& id) = 0;
    virtual void setReplyMedium(int index) = 0;
    virtual void setReplyTone(int index) = 0;
    virtual void setReplyLength(int index) = 0;
    virtual void setReplySignature(const QString& text) = 0;
    virtual void setReplyExtra(const QString& text) = 0;
    virtual void replyProfileReset() = 0;
};

}  // namespace murmelo

#pragma once
#include "input/ClipboardManager.h"

#include <QString>

namespace murmelo {

// What the history page asks of the settings window: the two histories' switches and clearing,
// and the clipboard list's row actions.
class PrefsHistoryActions {
public:
    virtual ~PrefsHistoryActions() = default;
    virtual void toggleDictationHistory() = 0;
    virtual void clearDictationHistory() = 0;
    virtual void toggleClip() = 0;
    virtual void insertClipboardItem(const ClipItem& item) = 0;
    virtual void toggleClipboardPin(const QString& id) = 0;
    virtual void deleteClipboardItem(const QString& id) = 0;
    virtual void clearClipboardHistory() = 0;
};

}  // namespace murmelo

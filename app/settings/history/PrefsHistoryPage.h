#pragma once
#include "settings/model/PrefsActions.h"
#include "settings/model/PrefsState.h"
#include "ui/Water.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace murmelo {

class PrefsClipboardRow;
class PrefsHistoryRow;
class PrefsPill;
class PrefsSearchField;
class PrefsSettingsRow;
class PrefsSwitch;

// The root view's state this page reads and flips; it lives with the root view, so an open
// list and its search text survive a page switch.
struct PrefsHistoryViewState {
    bool& showDictationHistory;
    bool& showClipboardHistory;
    QString& dictationHistoryQuery;
    QString& clipboardHistoryQuery;
};

// The history page: the dictation history card and the clipboard card. It draws from the
// model and calls the controller's actions; opening a list and typing a search change only
// the view state.
class PrefsHistoryPage : public QWidget {
public:
    PrefsHistoryPage(PrefsState& st, PrefsHistoryActions& ctl, PrefsHistoryViewState view, const Water& w,
                     QWidget* parent = nullptr);

    // What the page shows now, for tests and pictures.
    PrefsSwitch* dictationSwitch() const { return dictationSwitch_; }
    PrefsSwitch* clipboardSwitch() const { return clipSwitch_; }
    PrefsSettingsRow* dictationCountRow() const { return dictationCount_; }
    PrefsSettingsRow* clipboardCountRow() const { return clipCount_; }
    PrefsPill* dictationShowPill() const { return dictationShow_; }
    PrefsPill* clipboardShowPill() const { return clipShow_; }
    PrefsPill* dictationClearPill() const { return dictationClear_; }
    PrefsPill* clipboardClearPill() const { return clipClear_; }
    PrefsSearchField* dictationSearch() const { return dictationSearch_; }
    PrefsSearchField* clipboardSearch() const { return clipSearch_; }
    // "M / 50" beside each search field.
    QString dictationMatchesText() const;
    QString clipboardMatchesText() const;
    QList<PrefsHistoryRow*> dictationRows() const;
    QList<PrefsClipboardRow*> clipboardRows() const;
    // The line under the dictation rows ("Ничего не найдено", "И ещё 3"), empty when none.
    QString dictationFooterText() const;
    // The texts of the empty clipboard list, none while entries are listed.
    QStringList clipboardEmptyTexts() const;
    // The note under the clipboard list (an entry copied rather than pasted), empty when none.
    QString clipboardNoteText() const;
    QWidget* dictationList() const { return dictationBlock_; }
    QWidget* clipboardList() const { return clipBlock_; }
    QScrollArea* clipboardScroll() const { return clipScroll_; }

    // Rebuilds what depends on the model and the view state.
    void sync();

private:
    void buildDictationCard(QVBoxLayout* column);
    void buildClipboardCard(QVBoxLayout* column);
    void syncDictation();
    void syncClipboard();

    PrefsState& st_;
    PrefsHistoryActions& ctl_;
    PrefsHistoryViewState view_;
    Water w_;

    PrefsSwitch* dictationSwitch_ = nullptr;
    PrefsSettingsRow* dictationCount_ = nullptr;
    PrefsPill* dictationShow_ = nullptr;
    QWidget* dictationBlock_ = nullptr;
    PrefsSearchField* dictationSearch_ = nullptr;
    QLabel* dictationMatches_ = nullptr;
    QWidget* dictationRowsBox_ = nullptr;
    QList<PrefsHistoryRow*> dictationRows_;
    QLabel* dictationFooter_ = nullptr;
    PrefsPill* dictationClear_ = nullptr;

    PrefsSwitch* clipSwitch_ = nullptr;
    PrefsSettingsRow* clipCount_ = nullptr;
    PrefsPill* clipShow_ = nullptr;
    QWidget* clipBlock_ = nullptr;
    PrefsSearchField* clipSearch_ = nullptr;
    QLabel* clipMatches_ = nullptr;
    QScrollArea* clipScroll_ = nullptr;
    QPointer<QWidget> clipRowsBox_;
    QList<PrefsClipboardRow*> clipRows_;
    QLabel* clipNote_ = nullptr;
    PrefsPill* clipClear_ = nullptr;
};

}  // namespace murmelo

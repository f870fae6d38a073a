#pragma once
#include "settings/model/PrefsActions.h"
#include "settings/model/PrefsState.h"
#include "ui/Water.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace murmelo {

class PrefsBar;
class PrefsDisclosureCard;
class PrefsPicker;
class PrefsPill;

// The dictation page's recognition block: the model card (language, model with its
// description and speed, download progress and status line, clean-up mode) and the card of
// every catalog model with the disk line. Rebuilt from the model whenever a field it shows
// changes.
class PrefsRecognitionCards : public QWidget {
public:
    PrefsRecognitionCards(PrefsState& st, PrefsDictationActions& ctl, const Water& w, QWidget* parent = nullptr);

    // The language choices for the selected model: "auto" alone for the transducer.
    static QList<PrefsOption<QString>> languageOptions(const QString& modelID);
    static QList<PrefsOption<SmartCleanupMode>> cleanupOptions();
    static QString cleanupHint(SmartCleanupMode mode);

    PrefsPicker* languagePicker() const { return language_; }
    PrefsPicker* modelPicker() const { return model_; }
    PrefsPicker* cleanupPicker() const { return cleanup_; }
    QLabel* progressLabel() const { return progressText_; }
    PrefsBar* progressBar() const { return bar_; }
    QLabel* footerLabel() const { return footer_; }
    PrefsDisclosureCard* modelsCard() const { return disk_; }
    // The open models card's row button of a model, and the disk line's pill; none while closed.
    PrefsPill* rowPill(const QString& modelID) const;
    PrefsPill* freePill() const;
    QLabel* diskLabel() const;

    void sync();

private:
    QWidget* modelCard();
    QWidget* diskContent();
    void fillDisk();
    QWidget* modelRow(const struct ModelChoice& model, QWidget* parent);

    PrefsState& st_;
    PrefsDictationActions& ctl_;
    Water w_;
    QVBoxLayout* modelBox_ = nullptr;
    QWidget* card_ = nullptr;
    PrefsPicker* language_ = nullptr;
    PrefsPicker* model_ = nullptr;
    PrefsPicker* cleanup_ = nullptr;
    QLabel* progressText_ = nullptr;
    PrefsBar* bar_ = nullptr;
    QLabel* footer_ = nullptr;
    PrefsDisclosureCard* disk_ = nullptr;
    // The open models card's content; gone while the card is closed.
    QPointer<QWidget> diskHolder_;
    // The rows of now; the old ones stay hidden children until they go.
    QPointer<QWidget> diskBody_;
};

}  // namespace murmelo

#pragma once
#include "settings/model/PrefsState.h"
#include "settings/stats/StatsDrawing.h"
#include "settings/stats/StatsPrefsView.h"
#include "ui/AlertPresenter.h"
#include "ui/Water.h"

#include <QAbstractButton>
#include <QWidget>
#include <functional>

class QLabel;

namespace murmelo {

// One term of the voice formula: a centred title of at most two lines on a tinted box.
class StatsMethodFormulaStep : public QWidget {
public:
    StatsMethodFormulaStep(const QString& title, QColor color, QColor fill, Water w, QWidget* parent = nullptr);
    // The title's font after fitting the current width: shrunk to at most 88 % before a
    // third line would be needed.
    QFont titleFont() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QLabel* title_;
    QColor fill_;
    Water w_;
};

// Typing minus dictation and processing equals the saving, with its explanation.
class StatsMethodVoiceFormula : public QWidget {
public:
    explicit StatsMethodVoiceFormula(Water w, QWidget* parent = nullptr);
    const QList<StatsMethodFormulaStep*>& steps() const { return steps_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Water w_;
    QList<StatsMethodFormulaStep*> steps_;
};

// One flat-credit item: icon tile, title with the credit, detail.
class StatsMethodAdditiveItem : public QWidget {
public:
    StatsMethodAdditiveItem(const QString& icon, const QString& title, const QString& detail, QColor color, Water w,
                            QWidget* parent = nullptr);
    QString credit() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Water w_;
    QLabel* credit_;
};

// One explanation of the facts panel.
class StatsMethodFact : public QWidget {
public:
    StatsMethodFact(const QString& title, const QString& detail, Water w, QWidget* parent = nullptr);
};

// The privacy card: what statistics keep, the delete-all action and the collection switch.
// Both controls act through the statistics facade, then raise the page's revision.
class StatsMethodPrivacy : public QWidget {
public:
    StatsMethodPrivacy(PrefsState& st, Water w, std::function<void()> dismiss, QWidget* parent = nullptr);

    // The delete button's action: asks first ("Удалить" first, "Отмена" second) and only the
    // first answer deletes; then the page shows the current month and the sheet closes.
    // With nothing stored to delete there is no question and nothing changes.
    void confirmDelete();
    // The switch's write.
    void setCollecting(bool on);
    // The switch's read, afresh on every call.
    static bool collecting();
    // The question asked before deleting.
    static AlertModel deleteQuestion();
    // Whether any tracked month holds a counted value.
    static bool hasStatisticsToDelete();

    QAbstractButton* deleteButton() const { return delete_; }
    QAbstractButton* collectSwitch() const { return switch_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PrefsState& st_;
    Water w_;
    std::function<void()> dismiss_;
    QAbstractButton* delete_;
    QAbstractButton* switch_;
};

// The methodology sheet's content: how saved time is counted, and the privacy card at its
// end. 720 wide; its height follows the content. The statistics page shows it in a
// window-modal dialog over the settings window and hands in how to close that dialog.
class StatsMethodSheet : public QWidget {
public:
    static constexpr int sheetWidth = 720;
    StatsMethodSheet(PrefsState& st, Water w, std::function<void()> dismiss, QWidget* parent = nullptr);

    QAbstractButton* closeButton() const { return close_; }
    StatsMethodPrivacy* privacy() const { return privacy_; }
    StatsMethodVoiceFormula* formula() const { return formula_; }
    const QList<StatsMethodAdditiveItem*>& additiveItems() const { return additive_; }
    // The sheet's background colour.
    QColor background() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Water w_;
    std::function<void()> dismiss_;
    QAbstractButton* close_;
    StatsMethodVoiceFormula* formula_;
    QList<StatsMethodAdditiveItem*> additive_;
    StatsMethodPrivacy* privacy_;
};

// The statistics page's methodology sheet: the content above over the page's model.
StatsPageSheet statsMethodSheet();

}  // namespace murmelo

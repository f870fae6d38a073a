#pragma once
#include "meetings/MeetingsState.h"
#include "ui/Water.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace murmelo {

// The content of the Meetings window: the searchable list of meetings on the left, the
// selected meeting on the right with its tabs, its text, the naming of the far side and the
// actions. It keeps no state of its own: everything is read from and written to the model,
// and the panes are built again whenever the model changes.
class MeetingsView : public QWidget {
public:
    MeetingsView(MeetingsState& st, const Water& w, QWidget* parent = nullptr);
    ~MeetingsView() override;

    // The texts of the list and the detail, as they are shown.
    static QString marks(const MeetingsState::Row& row);
    // The mark of a recording a failed write cut short: how much of it is there and why.
    static std::optional<QString> cutShort(const std::optional<MeetingStore::Meta>& meta);
    // Why the far side of a transcribed meeting is one voice, when the models to tell voices
    // apart are missing, and where to get them.
    static std::optional<QString> voicesNotTold(const MeetingsState::Row& row);
    static QString subtitle(const MeetingsState::Row& row);
    static QString footer(const QVector<MeetingsState::Row>& rows, int audioDays);
    static QString emptyHeading(const QVector<MeetingsState::Row>& rows);
    // The far side's voices, longest first, equal lengths by label.
    static QList<QPair<QString, double>> voiceOrder(const std::optional<MeetingStore::Meta>& meta);
    // Names in the shown notes or summary that the transcript does not support; none on the
    // transcript tab.
    QSet<QString> ungrounded(const MeetingsState::Row& row, const QString& text) const;
    QString statusText(const MeetingsState::Row& row) const;
    QString placeholder(const MeetingsState::Row& row) const;

    // The actions of the tabs and pills.
    void transcribe(const MeetingsState::Row& row);
    void open(const MeetingsState::Row& row, MeetingNotes::Kind kind);
    // The request on a worker, once the user agreed.
    void sendNow(const MeetingsState::Row& row, MeetingNotes::Kind kind);
    void copyShown();
    void revealShown();

    // Builds both panes again from the model.
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuildList();
    void rebuildDetail();
    QWidget* header(const MeetingsState::Row& row);
    QWidget* tabs(const MeetingsState::Row& row);
    QWidget* content(const MeetingsState::Row& row);
    QWidget* bottom(const MeetingsState::Row& row);
    QWidget* nameRow(const MeetingsState::Row& row);
    QWidget* singleNameRow(const MeetingsState::Row& row);
    QWidget* voiceRows(const MeetingsState::Row& row);
    QWidget* rerunItems(const MeetingsState::Row& row);
    // An action pill, or with `tab` a tab pill: selected when `on`, with the plus until `ready`.
    QWidget* pill(const QString& title, const QString& symbol, const QString& objectName, std::function<void()> act,
                  bool tab = false, bool on = false, bool ready = true);
    QLineEdit* nameField(const QString& text, std::function<void(const QString&)> edited, std::function<void()> save);

    MeetingsState& st_;
    Water w_;
    QLineEdit* search_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QLabel* footer_ = nullptr;
    QWidget* detail_ = nullptr;
    QVBoxLayout* detailLayout_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace murmelo

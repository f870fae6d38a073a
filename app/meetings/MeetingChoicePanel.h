#pragma once
#include "meetings/MeetingNotes.h"
#include "meetings/MeetingStore.h"
#include "platform/MainQueue.h"

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;

namespace murmelo {

class Spinner;

// What the card says; the controller keeps one and the card shows it.
struct MeetingChoiceState {
    QString title;
    QString meta;
    QString hint;
    bool busy = false;
};

// The card: the header with the close button, three pills, the hint line with its spinner.
class MeetingChoiceView : public QWidget {
public:
    static constexpr int WIDTH = 380;
    // act: none transcribes, else notes or a summary.
    MeetingChoiceView(bool dark, std::function<void(std::optional<MeetingNotes::Kind>)> act, std::function<void()> close);
    void refresh(const MeetingChoiceState& state);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QAbstractButton* pill(const QString& title, const QString& symbol, bool accent, std::function<void()> act);

    bool dark_;
    QLabel* title_ = nullptr;
    QLabel* meta_ = nullptr;
    QLabel* hint_ = nullptr;
    Spinner* spinner_ = nullptr;
    QList<QAbstractButton*> pills_;
};

// The card that offers a transcription, notes or a summary when a meeting recording stops.
// It floats at the bottom-right of the primary screen without taking the focus, hides itself
// after AUTO_HIDE unless an action was pressed, and on success opens the meetings window on
// the meeting and the matching tab. Main thread.
class MeetingChoicePanel {
public:
    static constexpr double AUTO_HIDE = 90.0;
    static constexpr double SCREEN_GAP = 20.0;

    static MeetingChoicePanel& shared();
    MeetingChoicePanel();
    ~MeetingChoicePanel();
    MeetingChoicePanel(const MeetingChoicePanel&) = delete;
    MeetingChoicePanel& operator=(const MeetingChoicePanel&) = delete;

    void show(const MeetingStore::Folder& folder);
    void hide();
    // The three pills: none transcribes, else notes or a summary.
    void act(std::optional<MeetingNotes::Kind> kind);
    // The question before the transcript leaves, then the request on the worker.
    void askThenSend(quint64 card, const MeetingStore::Folder& folder, MeetingNotes::Kind kind);

    const MeetingChoiceState& state() const { return state_; }
    QWidget* window() const { return window_.get(); }

    // The details line: the length, then the call application.
    static QString details(const std::optional<MeetingStore::Meta>& meta);
    // The hint of a fresh card: where the notes would be made, by the cloud switch as it is now.
    static QString cloudHint();

private:
    void build();
    void scheduleHide();
    void setState(const std::function<void(MeetingChoiceState&)>& change);
    // The end of a job on the main thread; card says which card started it.
    void finish(quint64 card, const MeetingStore::Folder& folder, std::optional<MeetingNotes::Kind> kind,
                std::optional<QString> error);

    std::unique_ptr<QWidget> window_;
    MeetingChoiceView* view_ = nullptr;
    std::optional<MeetingStore::Folder> folder_;
    TimerHandle hideWork_;
    MeetingChoiceState state_;
    // Counts the cards shown: a job that ends after a newer card appeared leaves that card be.
    quint64 card_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The cloud switch turned meanwhile (here or by another copy) changes an idle card's hint.
    QMetaObject::Connection cloudWatch_;
};

}  // namespace murmelo

#pragma once
#include "ai/CloudActionHistory.h"
#include "input/ClipboardManager.h"
#include "keepawake/StayAwake.h"
#include "meetings/MeetingStore.h"
#include "platform/MainQueue.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace murmelo {

// What the quick panel reads from subsystems that presence may not include: the layout
// switcher, meeting recording and onboarding. The shell joins the real ones; tests pass fakes.
class QuickPanelNeighbours {
public:
    virtual ~QuickPanelNeighbours() = default;
    virtual bool layoutEnabled() = 0;
    virtual bool spellEnabled() = 0;
    virtual bool meetingRecording() = 0;
    virtual bool meetingHotkeyEnabled() = 0;
    virtual bool onboardingCanResume() = 0;
    // Brings back the onboarding flow that was closed before it finished.
    virtual void resumeOnboarding() = 0;
    // Starts or stops a meeting recording as the double press of the dictation key does.
    virtual void toggleMeetingCapture() = 0;
    // Opens the meetings window on this meeting.
    virtual void openMeeting(const MeetingStore::Folder& folder) = 0;
};

// One meeting row of the panel.
struct QuickMeetingItem {
    QString id;  // the folder's name
    MeetingStore::Folder folder;
    QString title;
    bool operator==(const QuickMeetingItem&) const = default;
};

// Everything the quick panel shows, as copies taken when it opens, and which side flyout is
// open. Main thread only. Apart from the shortcut hint's dismissal it never writes back to the
// owners it reads.
class QuickPanelState : public QObject {
    Q_OBJECT
public:
    enum class FlyoutKind { history, cloudActions, clips, meetings };

    // What the embedded flyout needs of the panel window.
    struct FlyoutNeed {
        std::optional<FlyoutKind> kind;
        double height = 0;
        bool operator==(const FlyoutNeed&) const = default;
        // A change of kind, or of height by half a point or more; smaller wobbles of the
        // measured height would resize the window on every layout pass.
        bool supersedes(const FlyoutNeed& other) const;
    };

    static constexpr int meetingsFlyoutRowCap = 50;
    static constexpr double flyoutCloseDelay = 2.0;
    static inline const QString shortcutHintDismissedKey = QStringLiteral("quickPanel.shortcutHintDismissed");

    explicit QuickPanelState(QuickPanelNeighbours& neighbours);

    // Shown by the panel's views; refresh() reloads all but ready, awakeWarning and flyout.
    bool ready = false;
    // What the panel says while recognition is not ready: the model's download, its failure,
    // its absence, or the server starting.
    QString notice;
    // The notice as the panel shows it (the server starting until one was computed).
    QString shownNotice() const;
    // Computes the notice again and tells of a change (the server may have given up meanwhile).
    void refreshNotice();
    QStringList history;
    QList<CloudActionHistoryItem> cloudActions;
    std::vector<ClipItem> clips;
    QList<QuickMeetingItem> meetingRows;
    bool layoutOn = false;
    bool spellOn = false;
    bool quickOn = false;
    bool polishOn = false;
    QString polishKey;
    int pausedLeft = 0;
    int meetings = 0;
    bool meetingRecording = false;
    bool commandOn = false;
    bool clipboardOn = true;
    bool meetingHotkeyOn = true;
    bool awakeOn = false;
    QString awakeHint;
    QString awakeWarning;
    bool awakeUsable = true;
    int awakeHours = 8;
    QString savedTime;
    bool shortcutHintVisible = true;
    // The dictation and command keys as the shortcut hint names them.
    QString dictationKeyTitle;
    QString commandKeyTitle;
    bool onboardingNeedsResume = false;
    std::optional<FlyoutKind> flyout;

    // Where the cloud results come from: the program's history unless a test gives its own
    // (read at each refresh, so nothing binds to the history before the panel first opens).
    std::function<QList<CloudActionHistoryItem>()> cloudHistory;
    // How a delayed close is scheduled; the main queue unless an owner replaces it.
    std::function<TimerHandle(double seconds, std::function<void()> work)> flyoutCloseScheduler;
    TimerHandle flyoutCloseWork;
    int flyoutCloseGeneration = 0;
    FlyoutNeed flyoutNeed;
    std::function<void(const FlyoutNeed&)> onFlyoutNeed;
    QMap<FlyoutKind, double> sectionCapTops;
    std::function<void()> onSectionCapTops;

    void refresh();
    void syncStayAwake();
    void setReady(bool value);
    void dismissShortcutHint();

    void openFlyout(FlyoutKind kind);
    void updateFlyoutTriggerHover(FlyoutKind kind, bool inside, double at);
    void updateFlyoutBodyHover(FlyoutKind kind, bool inside);
    void scheduleFlyoutClose(FlyoutKind kind);
    void closeFlyoutImmediately();
    void reportSectionCapTops(const QMap<FlyoutKind, double>& tops);

    // The title of a meeting row: the trimmed title, else the call application, else the start
    // as "d MMM HH:mm", and the folder's name when the record cannot be read.
    static QuickMeetingItem meetingRow(const MeetingStore::Folder& folder);
    // What the model and the recognition server give the notice now.
    static QString currentNotice();
    // The caption of a section of the panel, and the title of its flyout.
    static QString sectionTitle(FlyoutKind kind);
    // The keep-awake line under the switch; the deadline is seconds since 1970, 0 for none.
    static QString awakeHintText(StayAwake::Status status, double armedUntil);
    // "≈ 1 ч 30 мин сэкономлено за <month>" for the month of now; empty when that month has
    // no estimate.
    static QString savedTimeText(const QDateTime& now);
    static QString savedTimeText(const QDateTime& now, std::optional<double> savedSeconds);

signals:
    // A shown field changed; the views redraw.
    void changed();
    void flyoutChanged();
    void readyChanged();

private:
    void stepGeneration();
    void setFlyout(std::optional<FlyoutKind> kind);

    QuickPanelNeighbours& neighbours_;
    // A pending close holds this weakly: a close that outlives the model does nothing.
    std::shared_ptr<QuickPanelState*> self_ = std::make_shared<QuickPanelState*>(this);
};

}  // namespace murmelo

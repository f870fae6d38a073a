#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "platform/MainQueue.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace murmelo {

// The second tray icon while a meeting records: a recording mark with the elapsed time,
// refreshed every second, and a menu that stops the recording, copies the announcement for
// the call's chat and opens the meetings root. Trays show no text, so the title runs are
// painted into the icon as its mark and given whole as its tooltip. Main thread only.
class MeetingIndicator {
public:
    // One run of the title: its text, its colour ("red", "orange", "green"; empty for the
    // plain text colour) and its size in points.
    struct Run {
        QString text;
        QString colour;
        int points = 11;
        bool monospacedDigits = false;
        bool operator==(const Run&) const = default;
    };

    static MeetingIndicator& shared();
    MeetingIndicator();
    ~MeetingIndicator();

    void show(const QDateTime& started, bool micOnly);
    void hide();
    void showEchoHint();

    // Menu actions.
    void stopFromMenu();
    void announceTapped();
    void revealFolder();

    bool isShown() const { return tray_ != nullptr; }
    // The title as it stands, and as plain text.
    const QList<Run>& title() const { return title_; }
    QString titleText() const;
    // The menu's item titles from the top, separators as empty texts.
    QStringList menuTitles() const;
    bool echoing() const { return echoing_; }
    bool announced() const { return announced_; }

    // "0:59", "59:59", "1:00:00".
    static QString timeText(qint64 seconds);
    // written: after a failed write, the seconds the files hold and the seconds handed in.
    static QList<Run> titleRuns(qint64 seconds, bool micOnly, bool echoing, bool announced,
                                std::optional<std::pair<qint64, qint64>> written = std::nullopt);
    // "записано N из M с".
    static QString writtenText(qint64 written, qint64 offered);

    // Opens a folder in the file manager; tests record instead.
    std::function<void(const QString& path)> openFolder;

private:
    void tick();
    void buildItem();
    void scheduleTick();

    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<QMenu> menu_;
    TimerHandle timer_;
    std::optional<QDateTime> started_;
    bool micOnly_ = false;
    QAction* echoHint_ = nullptr;
    bool echoing_ = false;
    bool announced_ = false;
    QList<Run> title_;
    bool noTrayLogged_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace murmelo

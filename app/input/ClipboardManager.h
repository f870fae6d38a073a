#pragma once
#include "input/TemporaryClipboardLease.h"
#include "platform/MainQueue.h"

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace murmelo {

class Pasteboard;
class SerialQueue;

// One copied plain text in the history.
struct ClipItem {
    QString id;
    QString text;
    double date = 0;  // seconds since 1970-01-01 UTC; kept when the item moves
    bool pinned = false;
    bool operator==(const ClipItem&) const = default;
};

inline constexpr int CLIPBOARD_MAX = 50;

// Pasteboard changes that carry one of these types stay out of the history: transient
// (our own pastes), concealed and auto-generated (nspasteboard.org), and KDE's hint that
// Linux password managers set.
extern const QStringList CLIPBOARD_HISTORY_MARKER_TYPES;

// The single owner of the program's pasteboard work: the history of copied texts, the
// poll that feeds it, the program's own writes that must stay out of it, and the one
// temporary clipboard lease.
class ClipboardManager {
public:
    // The settings key the history lived under before it had a file of its own; read once
    // and moved over.
    static inline const QString STORE_KEY = QStringLiteral("clipboardHistory");
    static inline const QString ENABLED_KEY = QStringLiteral("clipboardEnabled");
    static constexpr int MAX = CLIPBOARD_MAX;
    static constexpr double POLL_INTERVAL = 0.6;
    // Changes are written together this long after the first of them.
    static constexpr double SAVE_DELAY = 1.0;
    // A copied text larger than this (UTF-8) is not kept in the history.
    static constexpr qsizetype MAX_ITEM_BYTES = 1024 * 1024;
    // The history's own file: $XDG_DATA_HOME/Murmelo/clipboard-history.json. Fifty items of a
    // megabyte and a few pinned ones fit; a larger file is not ours and is set aside unread.
    static QString historyPath();
    static constexpr qint64 MAX_FILE_BYTES = 64 * 1024 * 1024;

    // The stored history is read on historyReader(), not on the main thread, and handed over
    // on the main queue; until then copies are taken as usual and nothing is written.
    explicit ClipboardManager(Pasteboard* pasteboard = nullptr);
    ~ClipboardManager();
    ClipboardManager(const ClipboardManager&) = delete;
    ClipboardManager& operator=(const ClipboardManager&) = delete;

    static ClipboardManager& shared();
    static void install(ClipboardManager* manager);

    // History
    bool isEnabled() const;
    void setEnabled(bool enabled);
    void start();
    void stop();
    // Watching the pasteboard: told of its changes, or polling it where it cannot tell.
    bool isPolling() const { return polling_ != nullptr; }
    void poll();
    void capture(const QString& text);
    void togglePin(const QString& id);
    void deleteItem(const QString& id);
    void markUsed(const QString& id);
    void clearUnpinned();
    const std::vector<ClipItem>& items() const { return items_; }
    // Every change of the history calls each observer, in the order they were added (the
    // settings window and the quick panel both follow it).
    using ObserverID = int;
    ObserverID addChangeObserver(std::function<void()> observer);
    void removeChangeObserver(ObserverID id);
    // Writes a pending change now (quit, tests); a history still being read is waited for
    // first (its read is bounded by MAX_FILE_BYTES), so that the write loses none of it.
    void flush();
    // Whether the stored history has been read and taken in.
    bool isLoaded() const { return loaded_; }
    // The worker every manager reads its stored history on.
    static SerialQueue& historyReader();

    // The program's own writes: the body writes to the pasteboard, the poll never sees it.
    void writeInternally(const std::function<void()>& body);

    // A copy the user asked for in one of the program's windows: the clipboard is cleared and
    // the items written, and the history takes the text as it takes any copy. A lease still
    // waiting to give the old clipboard back ends first, so that its restore cannot replace
    // this copy a moment later. False when the pasteboard refuses the write.
    bool copyForUser(const QList<PasteboardItem>& items);

    // The lease.
    TemporaryClipboardLease::Token beginTemporaryLease(std::function<void()> restore);
    // A lease that gives the user's clipboard back as it was when it began. A copy key posted
    // to the front application under it must be told (noteCopyKeySent): a stopped or loaded
    // application answers it late, after the lease has ended, and would leave the user with
    // the field's text instead of their own. While copy keys of an ended lease are still
    // unanswered, for LATE_COPY_WINDOW seconds, each new owner of the clipboard (up to that
    // many) takes the user's contents back again, until the person copies or cuts with their
    // own keys, or another program than the one the keys went to copies.
    TemporaryClipboardLease::Token beginPreservingPasteboard(Pasteboard* pasteboard = nullptr);
    bool cancelTemporaryLease();
    bool isTemporaryLeaseActive(const TemporaryClipboardLease::Token& token) const;
    bool finishTemporaryLease(const TemporaryClipboardLease::Token& token);
    bool cancelTemporaryLease(const TemporaryClipboardLease::Token& token);
    bool cancelTemporaryLeaseForUserCommand();
    void noteCopyKeySent(const TemporaryClipboardLease::Token& token);
    // The person's own copy or cut shortcut: from now on what lands on the clipboard is theirs
    // (their keys reach the application after ours, so its answer comes after any late one).
    void notePersonsCopyKey();
    // A press of the person's mouse button. A copy through a menu takes two (open it, choose),
    // and ends the wait; one may be a click while the application still holds our keys, whose
    // late copy then comes first.
    void notePersonsMousePress();
    // An application held by a loaded machine may take seconds to come to our keys.
    static constexpr double LATE_COPY_WINDOW = 8.0;
    static constexpr double LATE_COPY_CHECK = 0.05;

    // Stored form (a JSON array as data); items that do not decode are skipped, and counted
    // in the report when one is given.
    struct DecodeReport {
        bool array = true;  // false: the whole is no JSON array
        int damaged = 0;
        int tooLarge = 0;
        int tooLargePinned = 0;
        bool complete() const { return array && damaged == 0 && tooLarge == 0; }
    };
    static QByteArray encode(const std::vector<ClipItem>& items);
    static std::vector<ClipItem> decode(const QByteArray& data, DecodeReport* report = nullptr);

private:
    // What the reader made of the stored file; handed to the main thread once.
    struct Stored {
        std::vector<ClipItem> items;
    };
    struct Reading {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Stored> stored;  // set by the reader
        bool finished = false;
    };
    static Stored read();
    void startReading();
    // Takes the history the reader left, once: what was copied meanwhile stays on top.
    // `tell`: whether the observers hear of it (not while the manager goes).
    void adopt(bool tell);
    void moveFromSettings();
    void tellObservers();
    void scheduleSave();
    // Empty when written; otherwise why not.
    QString writeFile(const std::vector<ClipItem>& items);
    void changed();
    void schedulePoll();
    // A lease that preserves the clipboard: its copy keys since the last change of the
    // clipboard that it saw.
    struct LeaseCopies {
        Pasteboard* board = nullptr;
        int open = 0;
        qint64 countAtLast = 0;
        // The program whose window had the keys when the last one went.
        std::optional<qint64> target;
        // The change count moved since the last copy key or write: the keys so far were answered.
        void settle() {
            if (board->changeCount() != countAtLast) open = 0;
        }
    };
    // The ended lease's copy keys still unanswered, and what to give back when one lands.
    struct LateCopy {
        Pasteboard* board = nullptr;
        PasteboardSnapshot snapshot;
        int copies = 0;
        qint64 count = 0;
        double until = 0;  // uptime
        std::optional<qint64> target;
        int presses = 0;
    };
    void leaseGaveBack(Pasteboard& board, const PasteboardSnapshot& snapshot, const LeaseCopies& copies);
    // True when a late copy was found and the clipboard given back again.
    bool checkLateCopy();
    void scheduleLateCopyCheck();

    Pasteboard& pasteboard_;
    std::vector<ClipItem> items_;
    std::vector<std::pair<ObserverID, std::function<void()>>> observers_;
    ObserverID nextObserver_ = 1;
    qint64 lastChangeCount_ = 0;
    std::shared_ptr<TimerHandle> polling_;
    TimerHandle saving_;
    bool dirty_ = false;
    bool loaded_ = false;
    // The user emptied the unpinned history before the stored one arrived.
    bool clearedWhileReading_ = false;
    std::shared_ptr<Reading> reading_;
    bool flushRegistered_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    TemporaryClipboardLease temporaryLease_;
    std::shared_ptr<LeaseCopies> leaseCopies_;
    std::optional<LateCopy> lateCopy_;
    TimerHandle lateCopyCheck_;
};

// The age of a capture in Russian: "только что", "N мин назад", "N ч назад", or the date.
QString relTime(double capturedAt);

}  // namespace murmelo

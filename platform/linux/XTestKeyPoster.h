#pragma once
#include "linux/OrderedPoster.h"
#include "linux/XkbKeymap.h"
#include "platform/KeyEventPoster.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace murmelo::linuxdesktop {

class XiEventTap;

// Synthetic keys through XTest, on the main thread with an X connection of its own.
// Every key sent is written into the own-event ledger with the event's user data.
// - A key event without text presses the key of its virtual key code; modifier flags that
//   our own posted modifier keys do not already hold are pressed around a key down.
// - A key down with text types the text: each character on a key of the current layout
//   group; else on a key of another group, which is locked for as long as the run of such
//   characters lasts and locked back as the batch of keys closes, before the server is let
//   go when it is held for them, so that no key of the user's lands in the borrowed layout
//   (the borrow is written into the ledger: it is no choice of the user's); else, for characters
//   no group has, on spare key codes given those characters in one remap and unmapped
//   again at the next turn. The key up of such an event sends nothing: the text was
//   pressed and released with its key down.
// - A shortcut some applications take differently (Command-V in a terminal) is adjusted
//   for the application in front; see AppKeyExceptions.
// - Never on a key the user holds down: X keeps one state per key, so our press of a held
//   key is lost in the application and our release ends the user's press. Nor while the
//   user holds a modifier (our letters would become capitals or shortcuts). Such an event
//   waits, and every event after it with it, in order, until the user lets go (at most
//   HELD_WAIT seconds), and until the keys the user typed meanwhile have been answered; see
//   UserKeys. A space is the exception: a spare key code kept
//   giving a space stands in for the user's space key, so the boundary a correction types
//   back never waits for the space the user still holds (a Return would overtake it). So are
//   the keys of the main block: each has a twin, a spare key code kept giving what it gives
//   in the first two groups, and a character on a key the user holds goes out on its twin
//   (a word typed back on the keys the user typed it with would else wait for the last of
//   them, which a person still holds when the space goes down). Posts
//   still waiting when a Return, click or shortcut of the user's lands would land after it,
//   in the wrong place: they are dropped. The user's keys erased to make way for them stay
//   where they were typed when their erase waited too (their typing again is dropped with
//   it); one whose erase went out already is typed again, never lost.
// - Never behind a key of the user's that we have not seen: what we type answers the keys
//   the key stream had read, and a key that reached the server after them but before ours
//   would sit in front of our text. So our keys (a batch, or a lone post) go out with the
//   server held (XGrabServer) once the key stream has read all it was sent before the grab
//   (the fence, XiEventStream); when a key of the user's turns up that the answer did not
//   count, our keys wait like keys behind a held key, and that key's answer makes way for
//   them. Shortcuts, and characters typed on spare key codes, go out without the fence:
//   they need other connections, or other clients, to be served meanwhile.
class XTestKeyPoster : public QObject, public KeyEventPoster, public OrderedPoster {
public:
    explicit XTestKeyPoster(const QString& displayName = {});
    ~XTestKeyPoster() override;
    bool isConnected() const { return dpy_ != nullptr; }

    bool post(const KeyEvent& event) override;

    // OrderedPoster: what the tap needs to keep the user's keys and ours in order.
    bool postAhead(const KeyEvent& event) override;
    int waiting() const override { return int(waiting_.size()); }
    void userKeysChanged() override { resume(false); }
    void beginBatch() override;
    void endBatch() override;
    // Maps the twins (below) for as long as the poster lives or until releaseTwins; first
    // takes back the twins a copy that ended without unmapping them left (KeyTwinRecord). A
    // poster that only sends (one-shot modes, the key stream never started) maps none.
    void keyStreamStarted() override { keepTwins(); }
    int neutralKeycode() override;
    void keepTwins();
    // Gives every key code we mapped back (twins, spare key codes lent to characters, the
    // borrowed group) and drops our line of the record: at every end of the program.
    void releaseTwins();
    // Whether the poster's own connection to the server still stands (the server may be gone
    // while the application's connection broke for another reason).
    bool connectionIntact() const;
    // Async-signal-safe (writes and reads on a connection that nothing else uses): unmaps the
    // twins and lent key codes of the poster that keeps them, for a crash handler, and waits
    // (at most 2 s) until the server has run that; nothing once they were given back.
    static void releaseTwinsAtDeath();

    // Whether a space goes out at once while the user holds their space key: the second
    // space key is mapped and clients have had the time to read the map.
    bool spaceTwinReady() const;
    // The same for the twins of the main block's keys; how many keys have one.
    bool keyTwinsReady() const;
    bool hasTwin(int xKeycode) const { return twinOf_.contains(xKeycode); }
    // Off: a character on a key the user holds waits for it, as keys without a twin do.
    void setKeyTwins(bool on) { keyTwinsOn_ = on; }

    // The longest a post waits for the user to let go of a key before it goes out anyway.
    static constexpr double HELD_WAIT = 1.0;

    // The key stream whose fence our keys pass (the application's event tap); without one
    // they go out as soon as they are posted.
    void setKeyStream(XiEventTap* tap) { keyStream_ = tap; }
    // The longest the server is held while the key stream reads up to our fence (all holds of
    // one fence together); then our keys wait and the fence is tried again after as long.
    static constexpr double FENCE_WAIT = 0.05;
    // How often the server is held again for a fence that the stream's own wait for a reply
    // stalled.
    static constexpr int FENCE_TRIES = 3;

    // The ids of the application in front (application id, window class names), asked
    // only for a shortcut that may differ. Without one, the installed Workspace's front
    // application id.
    void setFrontApplicationIds(std::function<QStringList()> ids) { frontIds_ = std::move(ids); }
    // Puts the clipboard's text into the PRIMARY selection, for a paste into a terminal that
    // only pastes that (Shift+Insert); false when there was nothing to put.
    void setPrimaryMirror(std::function<bool()> mirror) { primaryMirror_ = std::move(mirror); }

    FrontEditing frontEditing() override;
    // On a key code with no symbols (nothing takes it), around the queue of posts waiting for
    // the user to let go: it is meant to land while the user's modifier is held.
    bool postNeutralKey() override;
    // When the event stream has seen our last key (the own-event ledger claimed it); posts
    // still waiting for a held key go out first.
    void afterLanding(std::function<void()> landed) override;

    // Server-side pause (XTest's delay: the server holds our later requests too) before a
    // key on a freshly remapped key code, so that clients have re-read the mapping first.
    // Qt clients on Xvfb missed keys at 25 ms when idle and at 60 ms under load.
    static constexpr unsigned long REMAP_SETTLE_MS = 150;

private:
    void beginLoneBatch();
    bool finishBatch();
    bool commit();
    bool fence(const std::vector<KeyEvent>& keys);
    bool send(const KeyEvent& event);
    bool blocked(const KeyEvent& event);
    bool blocked(const KeyEvent& event, int& group);
    size_t firstBlocked(const std::vector<KeyEvent>& keys);
    QString whyBlocked(const std::vector<KeyEvent>& keys);
    std::vector<int> keycodesOf(const KeyEvent& event, int& group);
    void resume(bool anyway);
    struct Place {
        int keycode = 0;
        int group = 0;
        bool shift = false;
    };
    std::optional<Place> placeOf(char32_t c, int group);
    // What the twins need, as key codes and the keys they copy (mapTwins sends it).
    void mapSpaceTwin(std::vector<std::pair<int, int>>& copies);
    void mapKeyTwins(std::vector<std::pair<int, int>>& copies);
    void mapTwins(bool space, bool keys);
    bool keyTwinsStale() const;
    void takeBackDeadTwins();
    void writeRecord(bool present);
    void prepareDeathRelease();
    bool isTwin(int keycode) const {
        return keycode == spaceTwin_ || keycode == neutral_ || twinKeys_.contains(keycode);
    }
    bool typeText(const QString& text, qint64 userData);
    bool sendKey(int keycode, bool press, qint64 userData, unsigned long delayMs = 0);
    int currentGroup();
    QStringList frontIds() const;
    int keycodeForKeysym(unsigned long keysym) const;
    // A key code with no symbols at all, not yet lent to another character, for the
    // character; 0 when none is left. `used`: key codes the text types on already.
    int spareKeycodeFor(unsigned long keysym, const std::vector<int>& used);
    void scheduleRestore();
    void restore();
    bool lockBack();
    void watchLanding(std::function<void()> landed);
    void checkLanding();

    Display* dpy_ = nullptr;
    XkbKeymap keymap_;
    quint64 heldFlags_ = 0;        // modifiers our own posted modifier keys hold down
    int userGroup_ = -1;           // the group to return to after a locked run, -1 none
    int lockedGroup_ = -1;         // the group the last run left locked, while one is borrowed
    QHash<int, unsigned long> remapped_;  // spare key code -> keysym given to it
    bool restoreScheduled_ = false;
    std::function<QStringList()> frontIds_;
    std::function<bool()> primaryMirror_;
    bool clipboardKeyInTerminal(const KeyEvent& event, bool& ok);
    void refreshKeymap();
    unsigned long keymapSeen_ = 0;  // the server change count the copy of the map was read at
    std::deque<KeyEvent> waiting_;  // posts held back behind a key the user holds
    quint64 waitingSince_ = 0;      // the user's latest key when the first of them was held back
    double waitStarted_ = 0;        // uptime when they were held back
    QString waitingFor_;            // what held them back, for the log
    const char* fenceMissed_ = "";  // why the last fence let nothing through
    int batch_ = 0;                 // open batches: sent keys are written out when the last closes
    bool restoreAfterBatch_ = false;  // the group and spare keys come back once it is written out
    bool batchSent_ = false;        // keys of the open batch are waiting to be written out
    unsigned long batchRequest_ = 0;  // the connection's next request when the batch opened
    int batchGroup_ = -1;           // the group inside the batch, once asked (asking writes out)
    bool lockOn_ = false;           // the server's Lock (Caps Lock) when the group was last asked or read
    int spaceTwin_ = 0;             // a spare key code kept giving a space, 0 none
    double spaceTwinReadyAt_ = 0;   // uptime from which clients have read its mapping
    QHash<int, int> twinOf_;        // main block key code -> its twin
    QHash<int, std::array<unsigned long, 4>> twinKeys_;  // twin -> the symbols it was given
    std::vector<int> twinned_;      // the keys with a twin, the ones that end most words first
    bool twinsBorrowed_ = false;    // a twin was lent to a character no group has
    int twinsTold_ = -1;            // how many twins the log last heard of
    double keyTwinsReadyAt_ = 0;
    bool keyTwinsOn_ = true;
    bool twinsKept_ = false;         // keepTwins ran and releaseTwins has not
    int serial_ = 0;
    int neutral_ = 0;
    Display* deathDpy_ = nullptr;    // the connection the death release writes on                // a key code kept without symbols for postNeutralKey, 0 none yet                 // this poster among the process's posters in the record
    std::vector<KeyEvent> pending_;  // posts of the open batch, written when it closes
    size_t pendingAhead_ = 0;        // of which the first so many came through postAhead
    quint64 batchKnown_ = 0;         // the user's latest key when the batch opened
    bool loneBatch_ = false;         // opened by a post outside the tap's answers
    bool unfenced_ = false;          // the batch goes out without the fence (held too long)
    bool grabbed_ = false;           // the server is held for the batch's keys
    quint64 fenceMark_ = 0;
    unsigned long groupMark_ = 0;    // the property marking our group locks (GroupLockMarks)
    XiEventTap* keyStream_ = nullptr;
    QTimer fenceRetry_;
    QTimer heldTimer_;
    std::vector<std::function<void()>> afterWaiting_;  // landings asked while posts wait
    std::vector<std::pair<quint64, std::function<void()>>> landing_;  // ledger number -> who waits
    std::shared_ptr<std::atomic<bool>> landingWatched_;  // the ledger's claims are of interest
    QTimer landingTimer_;  // the most a landing is waited for: an event that never shows
};

}  // namespace murmelo::linuxdesktop

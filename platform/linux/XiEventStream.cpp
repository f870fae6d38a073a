#include "linux/XiEventStream.h"

// Qt before Xlib, whose macros clash with Qt's names.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include "linux/DesktopContext.h"
#include "linux/HeldLineKeys.h"
#include "linux/KeyTable.h"
#include "linux/OwnEventLedger.h"
#include "linux/PromptWakeups.h"
#include "linux/ServerClock.h"
#include "linux/UserKeys.h"
#include "linux/XErrorTrap.h"
#include "linux/XEventDrain.h"
#include "linux/XiEventTap.h"
#include "linux/XkbKeymap.h"
#include "platform/MainQueue.h"

#include <QString>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <utility>
#include <vector>
#include <sys/eventfd.h>
#include <unistd.h>

namespace murmelo::linuxdesktop {
namespace {

// The slave devices through which XTest events arrive.
std::set<int> xtestDevices(Display* d) {
    std::set<int> ids;
    int n = 0;
    XIDeviceInfo* info = XIQueryDevice(d, XIAllDevices, &n);
    for (int i = 0; i < n; ++i)
        if (QString::fromLatin1(info[i].name).contains(QLatin1String("XTEST"))) ids.insert(info[i].deviceid);
    XIFreeDeviceInfo(info);
    return ids;
}

// A grab must hold whatever the lock keys' state: one grab per combination of them. False
// when the server refused any of them (BadAccess: another client holds the chord).
bool applyGrab(Display* d, int keycode, unsigned modifiers, bool grab) {
    XErrorTrap trap(d);
    const unsigned locks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
    for (unsigned l : locks) {
        if (grab)
            XGrabKey(d, keycode, modifiers | l, DefaultRootWindow(d), True, GrabModeAsync, GrabModeAsync);
        else
            XUngrabKey(d, keycode, modifiers | l, DefaultRootWindow(d));
    }
    if (!trap.finish()) return true;
    qWarning("XInput: %s key %d with modifiers 0x%x failed: %s", grab ? "grabbing" : "releasing", keycode, modifiers,
             qPrintable(trap.describe()));
    if (grab) {
        // Half a grab (some lock combinations only) would make the chord depend on Caps Lock.
        XErrorTrap undo(d);
        for (unsigned l : locks) XUngrabKey(d, keycode, modifiers | l, DefaultRootWindow(d));
        undo.finish();
    }
    return false;
}

// What a key down types: the current group's symbol at Shift's level (the server's Lock turning
// letters), empty for keys that type nothing. Return and Tab give the line end and the tab
// the core expects of them: they end a word.
QString typedText(const XkbKeymap& keymap, int keycode, quint64 flags, int group, bool levelThree) {
    const unsigned long sym = keymap.produced(keycode, group, flags & KeyTable::FLAG_SHIFT, levelThree);
    if (sym == XK_Return || sym == XK_KP_Enter) return QStringLiteral("\r");
    if (sym == XK_Tab) return QStringLiteral("\t");
    QString text = XkbKeymap::text(sym);
    if ((flags & KeyTable::FLAG_CAPS_LOCK) && text.size() == 1 && text.at(0).isLetter())
        text = text.at(0).isUpper() ? text.toLower() : text.toUpper();
    return text;
}

class StreamReader;

}  // namespace

struct XiEventStream::Shared {
    struct GrabRequest {
        int keycode;
        unsigned modifiers;
        bool grab;
        quint64 id;
    };
    enum class Start { pending, running, failed };

    Shared(std::function<void(const StreamEvent&)> h, MainQueue& q) : handler(std::move(h)), queue(q) {
        wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    ~Shared() {
        if (wakeFd >= 0) close(wakeFd);
    }
    void wake() {
        const uint64_t one = 1;
        if (wakeFd >= 0) (void)!write(wakeFd, &one, sizeof one);
    }

    // Events read but not yet handled, in the server's order. One drain at a time waits in
    // the main queue and takes all of them: a burst read while the main thread is busy costs
    // it one wake-up, not one per event. What the main thread reads itself it drains itself
    // once it has let go of the connection.
    void hand(StreamEvent event, const std::shared_ptr<Shared>& self) {
        bool post = false;
        {
            std::lock_guard lock(handMutex);
            handed.push_back(std::move(event));
            post = !mainReading && !std::exchange(drainPosted, true);
        }
        if (post) queue.post([self] { self->drain(); });
    }
    void drain() {
        std::vector<StreamEvent> batch;
        {
            std::lock_guard lock(handMutex);
            batch.swap(handed);
            drainPosted = false;
        }
        // The handler may end the stream (the tap made again): what is left is dropped then.
        for (const StreamEvent& e : batch)
            if (*alive) handler(e);
    }

    std::function<void(const StreamEvent&)> handler;
    MainQueue& queue;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    int wakeFd = -1;

    std::mutex handMutex;
    std::vector<StreamEvent> handed;
    bool drainPosted = false;

    // The listening connection and what is read from it belong to whoever holds readMutex:
    // the main thread while it waits in its event loop, the stream's thread otherwise.
    std::mutex readMutex;
    StreamReader* reader = nullptr;  // set while the stream's thread has an open connection
    bool mainReading = false;        // under readMutex: the main thread is reading
    int xFd = -1;
    // How many want the stream's thread to watch the listening connection: 1 until the main
    // thread watches it, and one more for each wait on a fence (the main thread waits then).
    std::atomic<int> threadWatches{1};

    std::mutex mutex;
    std::condition_variable changed;
    Start start = Start::pending;
    std::vector<GrabRequest> requests;
    std::vector<std::function<void()>> sentinels;
    quint64 requested = 0, applied = 0;
    std::map<quint64, bool> outcomes;  // whether each grab request held, by its number
    // Where a poster sends its fence marks (a window of the listening connection and the
    // message type), 0 until open; and the latest mark read, in the server's order.
    std::atomic<unsigned long> fenceWindow{0}, fenceType{0};
    quint64 fenceSeen = 0;
    int fenceGroup = -1;  // the layout group at the latest mark, -1 when not followed
    bool fenceLock = false;  // the Lock modifier at the latest mark
    // Requests with a reply in progress (a sentinel's round trip, a keymap read): a client
    // that holds the server keeps that reply back, and the mark behind it unread.
    int awaitingReply = 0;
    // keepAloneFromActing: a bit per X key code, the neutral key code and its ledger mark.
    std::atomic<quint64> aloneKeys[4] = {0, 0, 0, 0};
    std::atomic<int> neutralKeycode{0};
    std::atomic<qint64> neutralMark{0};
    // holdLineEnds: wanted by the tap, and in force on the grabbing connection.
    std::atomic<bool> holdWanted{false};
};

namespace {

// Around a request that waits for the server's reply: a fence waiting for a mark learns that
// the stream cannot read it while the server is held (waitForFence), and when it can again.
class ReplyWait {
public:
    explicit ReplyWait(XiEventStream::Shared& s) : s_(s) { change(1); }
    ~ReplyWait() { change(-1); }
    ReplyWait(const ReplyWait&) = delete;
    ReplyWait& operator=(const ReplyWait&) = delete;

private:
    void change(int by) {
        {
            std::lock_guard lock(s_.mutex);
            s_.awaitingReply += by;
        }
        s_.changed.notify_all();
    }
    XiEventStream::Shared& s_;
};

// The stream's thread: one X connection that listens, and a second one that holds grabs.
class StreamReader {
public:
    explicit StreamReader(std::shared_ptr<XiEventStream::Shared> shared) : s_(std::move(shared)) {}
    ~StreamReader() {
        if (grabber_) XCloseDisplay(grabber_);  // its grabs end with it
        if (d_) XCloseDisplay(d_);
    }

    // The handshake: XInput 2.2 on the server, raw events selected, the keymap read.
    bool open() {
        d_ = XOpenDisplay(nullptr);
        // XInput 2.2: raw events keep coming while a grab (ours or anyone's) is active.
        int ev = 0, err = 0, major = 2, minor = 2;
        if (!d_ || !XQueryExtension(d_, "XInputExtension", &opcode_, &ev, &err) ||
            XIQueryVersion(d_, &major, &minor) != Success)
            return false;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        XISetMask(bits, XI_RawButtonPress);
        XISetMask(bits, XI_RawButtonRelease);
        XISelectEvents(d_, DefaultRootWindow(d_), &mask, 1);
        keymap_.load(d_);
        // The group and modifiers come with the keys, in the server's order: a key is read in
        // the group it was typed in, with no question per key.
        int xkbError, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion, xkbOpcode;
        if (XkbQueryExtension(d_, &xkbOpcode, &xkbEvent_, &xkbError, &xkbMajor, &xkbMinor))
        {
            XkbSelectEvents(d_, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                            XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
            // The group and level three as each key met them, in the server's order: asking
            // the server when the event is read would give the state of later (a lock of ours
            // or the user's switch that came after the key).
            XkbSelectEventDetails(d_, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask | XkbModifierStateMask | XkbModifierLockMask,
                                  XkbGroupStateMask | XkbModifierStateMask | XkbModifierLockMask);
            XkbStateRec st{};
            if (XkbGetState(d_, XkbUseCoreKbd, &st) == Success) {
                group_ = st.group;
                levelThree_ = st.mods & Mod5Mask;
                lockOn_ = st.mods & LockMask;
                followsGroup_ = true;
            }
        }
        DesktopContext::watchFrontWindow(d_);
        // A window nobody sees: a message sent to it reaches this connection alone, behind
        // every event the server made before it.
        XSetWindowAttributes none{};
        const Window fence = XCreateWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, CopyFromParent, InputOnly,
                                           CopyFromParent, 0, &none);
        fenceType_ = XInternAtom(d_, "_MURMELO_KEY_FENCE", False);
        // The server's clock against ours before the first key: a property change comes back
        // with the server's present time.
        XSelectInput(d_, fence, PropertyChangeMask);
        XChangeProperty(d_, fence, fenceType_, XA_STRING, 8, PropModeReplace, nullptr, 0);
        XEvent changed;
        XWindowEvent(d_, fence, PropertyChangeMask, &changed);
        serverClock_.note(quint32(changed.xproperty.time), Clock::shared().uptime());
        XSync(d_, False);
        fenceWindow_ = fence;
        s_->fenceType = fenceType_;
        s_->fenceWindow = fence;
        // Keys we posted before anyone listened will never be seen: they must not mark others.
        OwnEventLedger::shared().clear();
        UserKeys::shared().clear();
        xtest_ = xtestDevices(d_);
        s_->xFd = ConnectionNumber(d_);
        return true;
    }

    void loop() {
        while (*s_->alive) {
            applyGrabRequests();
            applyLineEndHold();
            {
                std::lock_guard lock(s_->readMutex);
                readEvents();
                passSentinels();
                endReplyWait(d_, requested_);
            }
            dropGrabbedKeys();
            typeOverdueLineEnds();
            waitForInput();
        }
    }

    // The main thread's turn, with readMutex held: what the connection has now.
    void readOnMain() {
        readEvents();
        endReplyWait(d_, requested_);
    }

private:
    // Grabs are held by a second connection: the server does not send raw events to the
    // client whose core grab is active, so a grab on the listening one would hide the
    // grabbed keys' releases from the stream. That connection receives the grabbed keys;
    // they are dropped.
    void applyGrabRequests() {
        std::vector<XiEventStream::Shared::GrabRequest> requests;
        {
            std::lock_guard lock(s_->mutex);
            requests.swap(s_->requests);
        }
        if (requests.empty()) return;
        std::map<quint64, bool> outcomes;
        {
            const ReplyWait replies(*s_);
            if (!grabber_) grabber_ = XOpenDisplay(nullptr);
            for (const auto& r : requests) outcomes[r.id] = grabber_ && applyGrab(grabber_, r.keycode, r.modifiers, r.grab);
        }
        grabberReadable_ = true;  // the requests' replies may have brought its events in
        std::lock_guard lock(s_->mutex);
        for (const auto& [id, held] : outcomes) s_->outcomes[id] = held;
        s_->applied = requests.back().id;
        s_->changed.notify_all();
    }

    // A round trip brings in every event the server sent before it; they go to the main
    // queue before the sentinels.
    void passSentinels() {
        std::vector<std::function<void()>> sentinels;
        {
            std::lock_guard lock(s_->mutex);
            sentinels.swap(s_->sentinels);
        }
        if (sentinels.empty()) return;
        {
            const ReplyWait reply(*s_);
            XSync(d_, False);
        }
        readEvents();
        auto alive = s_->alive;
        for (auto& fn : sentinels)
            s_->queue.post([alive, fn] {
                if (*alive) fn();
            });
    }

    void readEvents() {
        drainEvents(d_, [this](XEvent& e) { readEvent(e); }, [this] { return bool(*s_->alive); });
    }

    void readEvent(XEvent& e) {
        if (e.type == xkbEvent_) {
            const auto* xkb = reinterpret_cast<const XkbAnyEvent*>(&e);
            if (xkb->xkb_type == XkbStateNotify) {
                const auto* state = reinterpret_cast<const XkbStateNotifyEvent*>(&e);
                group_ = state->group;
                levelThree_ = state->mods & Mod5Mask;
                lockOn_ = state->mods & LockMask;
                if (state->changed & (XkbGroupStateMask | XkbGroupBaseMask | XkbGroupLatchMask | XkbGroupLockMask))
                    contextChanged_ = true;
            } else {
                keymapStale_ = true;  // a remap (ours while typing, or a new layout)
                ++XkbKeymap::serverChanges();
            }
            return;
        }
        if (e.type == ClientMessage && e.xclient.window == fenceWindow_ && e.xclient.message_type == fenceType_) {
            // Every event before the mark has been read (the user's keys are in UserKeys).
            {
                std::lock_guard lock(s_->mutex);
                const quint64 mark = static_cast<unsigned long>(e.xclient.data.l[0]);
                if (mark > s_->fenceSeen) {
                    s_->fenceSeen = mark;
                    s_->fenceGroup = followsGroup_ ? group_ : -1;
                    s_->fenceLock = lockOn_;
                }
            }
            s_->changed.notify_all();
            return;
        }
        if (e.type != GenericEvent) {
            // A new window's focus is watched, with an error check that asks the server.
            std::optional<ReplyWait> replies;
            if (e.type == CreateNotify || e.type == ReparentNotify) replies.emplace(*s_);
            if (DesktopContext::frontWindowEvent(d_, e)) contextChanged_ = true;
            return;
        }
        if (e.xcookie.type != GenericEvent || e.xcookie.extension != opcode_ || !XGetEventData(d_, &e.xcookie)) return;
        const auto* raw = static_cast<const XIRawEvent*>(e.xcookie.data);
        std::optional<StreamEvent> out = translate(*raw);
        if (out) {
            out->serverTime = quint32(raw->time);
            out->at = serverClock_.happenedAt(out->serverTime, Clock::shared().uptime());
        }
        XFreeEventData(d_, &e.xcookie);
        if (!out) return;
        if (out->kind == StreamEvent::Kind::FlagsChanged && out->pressed && !out->own) answerAloneKey(out->xKeycode);
        complete(*out);
        noteUsers(*out);
        out->contextChanged = std::exchange(contextChanged_, false);
        s_->hand(std::move(*out), s_);
    }

    // The raw event in the core's terms, keeping the modifier state; nothing for events
    // that change nothing (a held modifier's repeat, a scroll step's release).
    std::optional<StreamEvent> translate(const XIRawEvent& raw) {
        StreamEvent out;
        const bool press = raw.evtype == XI_RawKeyPress || raw.evtype == XI_RawButtonPress;
        const bool isKey = raw.evtype == XI_RawKeyPress || raw.evtype == XI_RawKeyRelease;
        out.xKeycode = raw.detail;
        out.pressed = press;
        if (isKey) {
            // A key is what the keymap makes of it (ctrl:nocaps, caps:escape, grp:caps_toggle),
            // read before the key: a map changed since (another setxkbmap) is read first.
            reloadStaleKeymap();
            const unsigned long acting = keymap_.keysym(raw.detail, group_, 0);
            const bool layoutKey = KeyTable::switchesLayout(acting);
            out.keyCode = layoutKey ? KeyTable::LAYOUT_KEY
                                    : KeyTable::virtualKeyActing(acting).value_or(KeyTable::virtualKey(raw.detail).value_or(-1));
            const quint64 flag = out.keyCode >= 0 && !layoutKey ? KeyTable::modifierFlag(out.keyCode) : 0;
            out.repeat = press && (raw.flags & XIKeyRepeat);
            if ((flag || layoutKey) && out.repeat) return std::nullopt;  // a held modifier changes nothing
            if (layoutKey) {
                out.kind = StreamEvent::Kind::FlagsChanged;  // the layout key: a switch, no flag
            } else if (flag && flag != KeyTable::FLAG_CAPS_LOCK) {
                // Per key: letting go of one Ctrl while the other stays down keeps the flag.
                heldModifiers_[size_t(raw.detail & 255)] = press ? flag : 0;
                const bool stillHeld = std::find(heldModifiers_.begin(), heldModifiers_.end(), flag) != heldModifiers_.end();
                flags_ = stillHeld ? (flags_ | flag) : (flags_ & ~flag);
                out.kind = StreamEvent::Kind::FlagsChanged;
            } else if (flag) {
                // Without XKB's state, Caps Lock is taken to toggle on its press.
                if (press && !followsGroup_) flags_ ^= flag;
                out.kind = StreamEvent::Kind::FlagsChanged;
            } else {
                out.kind = press ? StreamEvent::Kind::KeyDown : StreamEvent::Kind::KeyUp;
            }
        } else if (raw.detail >= 4 && raw.detail <= 7) {
            if (!press) return std::nullopt;  // a scroll step is one press and one release
            out.kind = StreamEvent::Kind::Scroll;
        } else {
            out.kind = press ? StreamEvent::Kind::MouseDown : StreamEvent::Kind::MouseUp;
        }
        // Case comes from the server's Lock as this key met it, whoever set it.
        if (followsGroup_) flags_ = lockOn_ ? (flags_ | KeyTable::FLAG_CAPS_LOCK) : (flags_ & ~KeyTable::FLAG_CAPS_LOCK);
        out.flags = flags_;
        if (xtest_.count(raw.sourceid) && isKey) {
            if (auto data = OwnEventLedger::shared().claim(raw.detail, press, Clock::shared().uptime())) {
                out.own = true;
                out.userData = *data;
            }
        }
        return out;
    }

    // The text a key down types (the keymap read again only after the server said it
    // changed), the pointer's place for a button.
    void complete(StreamEvent& out) {
        if (out.kind == StreamEvent::Kind::KeyDown) {
            out.text = typedText(keymap_, out.xKeycode, out.flags, group_, levelThree_);
            out.inTypedGroup = followsGroup_;
        } else if (out.kind != StreamEvent::Kind::KeyUp && out.kind != StreamEvent::Kind::FlagsChanged) {
            Window rootRet, child;
            int wx, wy;
            unsigned mask;
            const ReplyWait reply(*s_);
            XQueryPointer(d_, DefaultRootWindow(d_), &rootRet, &child, &out.x, &out.y, &wx, &wy, &mask);
        }
    }

    // The keymap read again only after the server said it changed.
    void reloadStaleKeymap() {
        if (!std::exchange(keymapStale_, false)) return;
        const ReplyWait replies(*s_);
        keymap_.load(d_);
    }

    // The user's keys, the moment they are read: what is held, and what landed in which order.
    // One of the program's Alt keys went down: the neutral key lands while it is held.
    void answerAloneKey(int xKeycode) {
        if (xKeycode < 0 || xKeycode > 255 || !(s_->aloneKeys[xKeycode / 64].load() & (quint64(1) << (xKeycode % 64))))
            return;
        const int neutral = s_->neutralKeycode.load();
        if (!neutral) return;
        const qint64 mark = s_->neutralMark.load();
        const double now = Clock::shared().uptime();
        OwnEventLedger::shared().expect(neutral, true, mark, now);
        OwnEventLedger::shared().expect(neutral, false, mark, now);
        XTestFakeKeyEvent(d_, unsigned(neutral), True, 0);
        XTestFakeKeyEvent(d_, unsigned(neutral), False, 0);
        XFlush(d_);
    }

    static void noteUsers(StreamEvent& out) {
        using K = StreamEvent::Kind;
        if (out.own) return;
        UserKeys& keys = UserKeys::shared();
        const bool press = out.kind == K::KeyDown || (out.kind == K::FlagsChanged && out.pressed);
        if (out.kind == K::KeyDown || out.kind == K::KeyUp || out.kind == K::FlagsChanged) {
            out.withheld = press && out.kind == K::KeyDown && !out.repeat && !(out.flags & kShortcutFlags) &&
                           HeldLineKeys::shared().holds(out.xKeycode);
            if (press) out.seq = keys.press(out.xKeycode, out.kind == K::FlagsChanged, erasable(out), out.withheld);
            else keys.release(out.xKeycode);
        } else if (out.kind == K::MouseDown) {
            out.seq = keys.click();
        }
    }
    static constexpr quint64 kShortcutFlags = KeyTable::FLAG_COMMAND | KeyTable::FLAG_OPTION | KeyTable::FLAG_CONTROL;
    static bool erasable(const StreamEvent& e) {
        return e.kind == StreamEvent::Kind::KeyDown && !(e.flags & kShortcutFlags) && !e.text.isEmpty() &&
               e.text != QLatin1String("\r") && e.text != QLatin1String("\t");
    }
    // Only when its connection had something: asking it on every wake-up costs a read. A
    // line end's grab froze the keyboard: ours goes on to the application as if never
    // grabbed, the user's is kept for the tap and the keyboard let go at once, so that the
    // keys typed after it go on as usual.
    void dropGrabbedKeys() {
        if (!grabber_ || !std::exchange(grabberReadable_, false)) return;
        bool answered = false;
        while (XPending(grabber_) > 0) {
            XEvent e;
            XNextEvent(grabber_, &e);
            if (e.type != KeyPress || !lineEndsHeld_ || !HeldLineKeys::shared().holds(int(e.xkey.keycode)) ||
                (e.xkey.state & 0xff & ~kLineEndLocks & ~ShiftMask))
                continue;
            const double now = Clock::shared().uptime();
            const int keycode = int(e.xkey.keycode);
            answered = true;
            if (HeldLineKeys::shared().takeOwnPress(keycode, now)) {
                XAllowEvents(grabber_, ReplayKeyboard, e.xkey.time);
                continue;
            }
            XAllowEvents(grabber_, AsyncKeyboard, e.xkey.time);
            XUngrabKeyboard(grabber_, e.xkey.time);
            if (!HeldLineKeys::shared().grabbed(quint32(e.xkey.time), keycode, now)) {
                qWarning("XInput: a line end's answer gave up waiting for the grab; it is typed again now");
                typeAgain(keycode);
            }
        }
        if (answered) XFlush(grabber_);
    }

    static constexpr unsigned kLineEndLocks = LockMask | Mod2Mask;

    // Return, keypad Enter and Tab, alone or with Shift, whatever the lock keys' state: the
    // keyboard freezes on their press until dropGrabbedKeys lets it go.
    void applyLineEndHold() {
        const bool want = s_->holdWanted.load();
        if (want == lineEndsHeld_) return;
        const ReplyWait replies(*s_);
        if (!grabber_) grabber_ = XOpenDisplay(nullptr);
        if (!grabber_) return;
        lineEndsHeld_ = want;
        std::vector<int> codes;
        for (const KeySym sym : {KeySym(XK_Return), KeySym(XK_KP_Enter), KeySym(XK_Tab)})
            if (const KeyCode kc = XKeysymToKeycode(grabber_, sym)) codes.push_back(kc);
        XErrorTrap trap(grabber_);
        for (int kc : codes)
            for (unsigned mods : {0u, unsigned(ShiftMask)})
                for (unsigned l : {0u, unsigned(LockMask), unsigned(Mod2Mask), kLineEndLocks}) {
                    if (want)
                        XGrabKey(grabber_, kc, mods | l, DefaultRootWindow(grabber_), False, GrabModeAsync, GrabModeSync);
                    else
                        XUngrabKey(grabber_, kc, mods | l, DefaultRootWindow(grabber_));
                }
        XSync(grabber_, False);
        if (trap.finish()) {
            qWarning("XInput: the line ends cannot be held back (%s); a correction at a line's end may not land",
                     qPrintable(trap.describe()));
            for (int kc : codes)
                for (unsigned mods : {0u, unsigned(ShiftMask)})
                    for (unsigned l : {0u, unsigned(LockMask), unsigned(Mod2Mask), kLineEndLocks})
                        XUngrabKey(grabber_, kc, mods | l, DefaultRootWindow(grabber_));
            XSync(grabber_, False);
            codes.clear();
        }
        HeldLineKeys::shared().setKeys(want ? codes : std::vector<int>{});
        if (!want) HeldLineKeys::shared().clear();
        grabberReadable_ = true;
    }

    // The user's line end, typed again by this thread: the main thread did not come to it in
    // time, or gave it up before the grab's word came. Ours, so the grab lets it through, and
    // no event of the session's (the tap passes it over).
    void typeAgain(int keycode) {
        const double now = Clock::shared().uptime();
        const qint64 mark = XiEventTap::markOf(XiEventTap::REPLAY_MARK, 0);
        OwnEventLedger::shared().expect(keycode, true, mark, now);
        OwnEventLedger::shared().expect(keycode, false, mark, now);
        XTestFakeKeyEvent(grabber_, unsigned(keycode), True, 0);
        XTestFakeKeyEvent(grabber_, unsigned(keycode), False, 0);
        XFlush(grabber_);
    }

    void typeOverdueLineEnds() {
        if (!lineEndsHeld_) return;
        const std::vector<int> due = HeldLineKeys::shared().overdue(Clock::shared().uptime());
        for (int keycode : due) {
            qWarning("XInput: a line end waited %g s for its answer; it goes to the application unanswered",
                     HeldLineKeys::MAX_HOLD);
            typeAgain(keycode);
        }
    }

    // The listening connection only while nobody else watches it: two threads woken for
    // every key would double what a key costs.
    void waitForInput() {
        const int watched = s_->threadWatches > 0 ? ConnectionNumber(d_) : -1;
        pollfd fds[3] = {{watched, POLLIN, 0}, {s_->wakeFd, POLLIN, 0},
                         {grabber_ ? ConnectionNumber(grabber_) : -1, POLLIN, 0}};
        int timeout = -1;
        if (lineEndsHeld_) {
            if (const double due = HeldLineKeys::shared().nextDeadline(); due >= 0)
                timeout = std::max(0, int((due - Clock::shared().uptime()) * 1000) + 1);
        }
        poll(fds, 3, timeout);
        uint64_t drained;
        if (fds[1].revents & POLLIN) (void)!read(s_->wakeFd, &drained, sizeof drained);
        if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) grabberReadable_ = true;
    }

    std::shared_ptr<XiEventStream::Shared> s_;
    Display* d_ = nullptr;
    Display* grabber_ = nullptr;
    unsigned long requested_ = 0;  // endReplyWait's count of the listening connection
    int opcode_ = 0;
    int xkbEvent_ = -1;
    Window fenceWindow_ = 0;
    Atom fenceType_ = 0;
    XkbKeymap keymap_;
    bool keymapStale_ = false;
    int group_ = 0;
    bool followsGroup_ = false;  // group_ started from the server's state and follows its changes
    bool levelThree_ = false;
    bool lockOn_ = false;  // the server's Lock modifier (Caps Lock), followed with the group
    bool contextChanged_ = false;  // since the last event handed on
    bool grabberReadable_ = false;  // the grabbing connection may hold events to drop
    bool lineEndsHeld_ = false;     // the line ends' grabs are in force
    std::set<int> xtest_;
    ServerClock serverClock_;
    quint64 flags_ = 0;
    std::array<quint64, 256> heldModifiers_{};  // the flag of each modifier key held, by X key code
};

}  // namespace

XiEventStream::XiEventStream(std::function<void(const StreamEvent&)> handler)
    : shared_(std::make_shared<Shared>(std::move(handler), MainQueue::shared())) {
    thread_ = std::thread([s = shared_] {
        pthread_setname_np(pthread_self(), "key stream");
        // It reads the keys while the main thread waits for a fence: a late wake-up here holds a correction.
        askForPromptWakeups();
        StreamReader reader(s);
        const bool up = reader.open();
        if (up) {
            std::lock_guard lock(s->readMutex);
            s->reader = &reader;
        }
        {
            std::lock_guard lock(s->mutex);
            s->start = up ? Shared::Start::running : Shared::Start::failed;
        }
        s->changed.notify_all();
        if (up) reader.loop();
        std::lock_guard lock(s->readMutex);
        s->reader = nullptr;
    });
    std::unique_lock lock(shared_->mutex);
    if (!shared_->changed.wait_for(lock, std::chrono::duration<double>(HANDSHAKE_TIMEOUT),
                                   [&] { return shared_->start != Shared::Start::pending; })) {
        qWarning("XInput: the X server did not answer within %g s; no key stream", HANDSHAKE_TIMEOUT);
        // The thread ends by itself once the server answers; it holds its own share.
        *shared_->alive = false;
        lock.unlock();
        thread_.detach();
        return;
    }
    const bool running = shared_->start == Shared::Start::running;
    lock.unlock();
    if (running) watchOnMainThread();
}

// While the main thread waits in its event loop it reads the keys itself: a key costs one
// wake-up, not one on the stream's thread and another for the hand-over. The stream's
// thread still reads whenever it is woken for work of its own, and watches the connection
// while the main thread waits for a fence; every key is noted in UserKeys when it is read,
// by whichever thread reads it, in the server's order.
void XiEventStream::watchOnMainThread() {
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || !shared_->queue.isMainThread()) return;
    notifier_ = std::make_unique<QSocketNotifier>(shared_->xFd, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [s = shared_] {
        {
            std::lock_guard lock(s->readMutex);
            if (!s->reader || !*s->alive) return;
            s->mainReading = true;
            s->reader->readOnMain();
            s->mainReading = false;
        }
        s->drain();
    });
    --shared_->threadWatches;
    shared_->wake();
}

bool XiEventStream::isRunning() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->start == Shared::Start::running && *shared_->alive;
}

bool XiEventStream::request(int xKeycode, unsigned xModifiers, bool grab) {
    if (!isRunning()) return false;
    std::unique_lock lock(shared_->mutex);
    const quint64 mine = ++shared_->requested;
    shared_->requests.push_back({xKeycode, xModifiers, grab, mine});
    shared_->wake();
    if (!shared_->changed.wait_for(lock, std::chrono::duration<double>(GRAB_TIMEOUT),
                                   [&] { return shared_->applied >= mine; })) {
        qWarning("XInput: the %s of key %d took longer than %g s", grab ? "grab" : "release", xKeycode, GRAB_TIMEOUT);
        return false;
    }
    const bool held = shared_->outcomes[mine];
    shared_->outcomes.erase(mine);
    return held;
}

void XiEventStream::afterPendingEvents(std::function<void()> fn) {
    if (!isRunning()) return;
    std::lock_guard lock(shared_->mutex);
    shared_->sentinels.push_back(std::move(fn));
    shared_->wake();
}

bool XiEventStream::fenceTarget(unsigned long& window, unsigned long& messageType) const {
    if (!isRunning()) return false;
    window = shared_->fenceWindow;
    messageType = shared_->fenceType;
    return window != 0;
}

XiEventStream::Fence XiEventStream::waitForFence(quint64 mark, double timeout, int& group) {
    group = -1;
    if (!isRunning()) return Fence::unread;
    // The main thread cannot read while it waits here: the stream's thread reads meanwhile.
    const bool help = notifier_ != nullptr;
    if (help) {
        ++shared_->threadWatches;
        shared_->wake();
    }
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait_for(lock, std::chrono::duration<double>(timeout),
                              [&] { return shared_->fenceSeen >= mark || shared_->awaitingReply > 0; });
    Fence out = Fence::unread;
    if (shared_->fenceSeen >= mark) out = Fence::read;
    else if (shared_->awaitingReply > 0) out = Fence::stalled;
    if (out == Fence::read && shared_->fenceSeen == mark) group = shared_->fenceGroup;
    if (help) --shared_->threadWatches;
    return out;
}

bool XiEventStream::lockAtFence() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->fenceLock;
}

bool XiEventStream::waitForOwnReplies(double timeout) {
    if (!isRunning()) return true;
    std::unique_lock lock(shared_->mutex);
    return shared_->changed.wait_for(lock, std::chrono::duration<double>(timeout),
                                     [&] { return shared_->awaitingReply == 0; });
}

bool XiEventStream::grabKey(int xKeycode, unsigned xModifiers) { return request(xKeycode, xModifiers, true); }

void XiEventStream::ungrabKey(int xKeycode, unsigned xModifiers) { request(xKeycode, xModifiers, false); }

void XiEventStream::holdLineEnds(bool hold) {
    shared_->holdWanted = hold;
    shared_->wake();
}

void XiEventStream::keepAloneFromActing(const std::vector<int>& xKeycodes, int neutralKeycode, qint64 mark) {
    quint64 bits[4] = {0, 0, 0, 0};
    for (int kc : xKeycodes)
        if (kc >= 0 && kc <= 255) bits[kc / 64] |= quint64(1) << (kc % 64);
    shared_->neutralMark = mark;
    shared_->neutralKeycode = neutralKeycode;
    for (int i = 0; i < 4; ++i) shared_->aloneKeys[i] = bits[i];
}

XiEventStream::~XiEventStream() {
    // The handler may end the stream from inside the notifier's own signal.
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
    }
    *shared_->alive = false;
    shared_->wake();
    if (thread_.joinable()) thread_.join();
}

}  // namespace murmelo::linuxdesktop

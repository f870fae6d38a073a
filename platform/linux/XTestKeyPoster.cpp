#include "linux/XTestKeyPoster.h"

#include "linux/AppKeyExceptions.h"
#include "linux/GroupLockMarks.h"
#include "linux/KeyTable.h"
#include "linux/KeyTwinRecord.h"
#include "linux/OwnEventLedger.h"
#include "linux/UserKeys.h"
#include "linux/XErrorTrap.h"
#include "linux/XiEventTap.h"
#include "platform/KeyDrops.h"
#include "platform/MainQueue.h"
#include "platform/Workspace.h"

#include <QMap>
#include <QTimer>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <cerrno>
#include <ctime>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace murmelo::linuxdesktop {
namespace {

constexpr int kShiftKeycode = 50;  // Shift_L
// The main block of a PC keyboard (evdev key codes): the digit row, the letters and their
// punctuation.
constexpr int kFirstMainKey = 10, kLastMainKey = 61;
// Spare key codes are few (a keymap names most of them): the twins go first to the keys
// that end most words of either layout, the one a person still holds when the space goes
// down (e/у t/е s/ы d/в n/т j/о f/а b/и y/н r/к m/ь q/й z/я o/щ v/м l/д h/р [/х ./ю k/л
// c/с a/ф g/п w/ц p/з), then the other letters, then the rest.
constexpr int kTwinOrder[] = {26, 28, 39, 40, 57, 44, 41, 56, 29, 27, 58, 24, 52, 32, 55, 46, 43,
                              34, 60, 45, 54, 38, 42, 25, 33, 30, 31, 35, 47, 48, 53, 59, 49, 51};

// The X key codes of the modifier keys for the core's flags.
constexpr std::pair<quint64, int> kFlagKeys[] = {
    {KeyTable::FLAG_COMMAND, 37}, {KeyTable::FLAG_SHIFT, 50}, {KeyTable::FLAG_OPTION, 64}, {KeyTable::FLAG_CONTROL, 133}};

double uptime() { return Clock::shared().uptime(); }

// The requests that unmap the kept twins, ready for a signal handler: two buffers, the one in
// use swapped whole, so that a handler never reads one half written. The poster's own
// connection and thread: a death on that thread may find the server held by it.
struct DeathRelease {
    std::atomic<int> fd{-1};
    std::atomic<int> current{0};
    std::atomic<size_t> length[2] = {0, 0};
    char bytes[2][4096] = {};
    std::atomic<int> posterFd{-1};
    std::atomic<long> posterThread{0};
};
DeathRelease g_deathRelease;

// How long a dying process waits for the server to have run its unmapping.
constexpr int kDeathReplyWaitMs = 2000;

long threadId() { return long(::syscall(SYS_gettid)); }

int msLeft(const timespec& until) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long ms = (until.tv_sec - now.tv_sec) * 1000 + (until.tv_nsec - now.tv_nsec) / 1000000;
    return ms > 0 ? int(ms) : 0;
}

// Async-signal-safe: reads the connection until a reply comes (the only request of ours that
// has one is the last); events and errors on the way are passed over.
bool awaitReply(int fd, const timespec& until) {
    unsigned char buf[4096];
    size_t have = 0, skip = 0;
    for (int left; (left = msLeft(until)) > 0;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t got = ::read(fd, buf + have, sizeof buf - have);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return false;
        have += size_t(got);
        size_t at = std::min(skip, have);
        skip -= at;
        while (have - at >= 32) {
            const int type = buf[at] & 0x7f;
            if (type == 1) return true;
            quint32 extra = 0;  // a generic event's length beyond its 32 bytes, in 4-byte units
            if (type == 35) std::memcpy(&extra, buf + at + 4, 4);
            const size_t length = 32 + size_t(extra) * 4;
            if (length > have - at) {
                skip = length - (have - at);
                at = have;
                break;
            }
            at += length;
        }
        std::memmove(buf, buf + at, have - at);
        have -= at;
    }
    return false;
}

// X's ChangeKeyboardMapping of a run of key codes to no symbol, one symbol per key code, in
// the connection's byte order (ours).
void appendUnmapRequest(QByteArray& out, int first, int count) {
    constexpr quint8 kChangeKeyboardMapping = 100;
    const quint16 length = quint16(2 + count);
    const quint8 head[4] = {kChangeKeyboardMapping, quint8(count), 0, 0};
    out.append(reinterpret_cast<const char*>(head), 2);
    out.append(reinterpret_cast<const char*>(&length), 2);
    const quint8 rest[4] = {quint8(first), 1, 0, 0};
    out.append(reinterpret_cast<const char*>(rest), 4);
    out.append(QByteArray(count * 4, '\0'));
}

// X's GetInputFocus: the server answers it after every request before it has run.
void appendRoundTrip(QByteArray& out) {
    constexpr quint8 kGetInputFocus = 43;
    const quint16 length = 1;
    const quint8 head[2] = {kGetInputFocus, 0};
    out.append(reinterpret_cast<const char*>(head), 2);
    out.append(reinterpret_cast<const char*>(&length), 2);
}

// Key codes given the whole definition of another key (0: none at all), in one request of
// the keyboard extension's. Every change of the map makes every client read it again, one
// change at a time: a window manager still reading a burst of them holds back a click on
// an application's window meanwhile (openbox leaves its button down for seconds). The keys
// between the first and the last code go out again as read, unchanged: read and written with
// the server held (unless the caller holds it), so that a new map another client loads in
// between (a layout tool at log-in) is never written over with the old one.
bool copyKeys(Display* dpy, const std::vector<std::pair<int, int>>& copies, bool serverHeld) {
    if (copies.empty()) return true;
    struct Hold {
        Display* dpy;
        bool held;
        ~Hold() {
            if (held) return;
            XUngrabServer(dpy);
            XFlush(dpy);
        }
    } hold{dpy, serverHeld};
    if (!serverHeld) XGrabServer(dpy);
    XkbDescPtr desc = XkbGetMap(dpy, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd);
    if (!desc || !desc->map) {
        if (desc) XkbFreeKeyboard(desc, XkbAllComponentsMask, True);
        return false;
    }
    const auto inRange = [desc](int code) { return code >= desc->min_key_code && code <= desc->max_key_code; };
    int first = desc->max_key_code, last = desc->min_key_code;
    bool ok = true;
    for (const auto& [code, source] : copies) {
        if (!inRange(code) || (source && !inRange(source))) {
            ok = false;
            continue;
        }
        const int count = source ? XkbKeyNumSyms(desc, source) : 0;
        // Resized first: the resize may move the symbols of every key.
        KeySym* to = XkbResizeKeySyms(desc, code, count);
        if (!to) {
            ok = false;
            continue;
        }
        XkbSymMapRec& key = desc->map->key_sym_map[code];
        if (source) {
            std::copy_n(XkbKeySymsPtr(desc, source), count, to);
            const XkbSymMapRec& from = desc->map->key_sym_map[source];
            std::copy_n(from.kt_index, XkbNumKbdGroups, key.kt_index);
            key.group_info = from.group_info;
            key.width = from.width;
        } else {
            std::fill_n(key.kt_index, XkbNumKbdGroups, 0);
            key.group_info = 0;
            key.width = 0;
        }
        first = std::min(first, code);
        last = std::max(last, code);
    }
    if (first <= last) {
        XkbMapChangesRec changes{};
        changes.changed = XkbKeySymsMask;
        changes.first_key_sym = KeyCode(first);
        changes.num_key_syms = quint8(last - first + 1);
        ok = XkbChangeMap(dpy, desc, &changes) && ok;
    }
    XkbFreeKeyboard(desc, XkbAllComponentsMask, True);
    return ok;
}

}  // namespace

XTestKeyPoster::XTestKeyPoster(const QString& displayName) {
    const QByteArray name = displayName.toLocal8Bit();
    dpy_ = XOpenDisplay(displayName.isEmpty() ? nullptr : name.data());
    if (!dpy_) return;
    int ev, err, major, minor;
    if (!XTestQueryExtension(dpy_, &ev, &err, &major, &minor) || !keymap_.load(dpy_)) {
        XCloseDisplay(dpy_);
        dpy_ = nullptr;
    }
    if (dpy_) groupMark_ = GroupLockMarks::property(dpy_);
    heldTimer_.setSingleShot(true);
    heldTimer_.setInterval(int(HELD_WAIT * 1000));
    connect(&heldTimer_, &QTimer::timeout, this, [this] { resume(true); });
    fenceRetry_.setSingleShot(true);
    fenceRetry_.setInterval(int(FENCE_WAIT * 1000));
    connect(&fenceRetry_, &QTimer::timeout, this, [this] { resume(false); });
    landingTimer_.setSingleShot(true);
    landingTimer_.setInterval(int(OwnEventLedger::MAX_AGE * 1000) + 100);
    connect(&landingTimer_, &QTimer::timeout, this, [this] { checkLanding(); });
    // Claims come on the event stream's thread: the check runs on ours, and only while
    // somebody waits.
    landingWatched_ = std::make_shared<std::atomic<bool>>(false);
    OwnEventLedger::shared().setClaimListener([this, watched = landingWatched_] {
        if (watched->load()) QMetaObject::invokeMethod(this, [this] { checkLanding(); }, Qt::QueuedConnection);
    });
}

XTestKeyPoster::~XTestKeyPoster() {
    landingWatched_->store(false);
    OwnEventLedger::shared().setClaimListener({});
    if (!dpy_) return;
    releaseTwins();
    if (deathDpy_) {
        if (g_deathRelease.fd.load() == ConnectionNumber(deathDpy_)) {
            g_deathRelease.fd = -1;
            g_deathRelease.posterFd = -1;
        }
        XCloseDisplay(deathDpy_);
    }
    XCloseDisplay(dpy_);
}

// The server drops what a client wrote once it sees the client gone, read or not: a process
// that wrote its unmapping and died at once kept part of its twins mapped. It waits for the
// answer to a round trip behind them (bounded: the server may be held by another client). A
// death on the poster's thread may come while the poster holds the server (a batch, a copy of
// the map): its connection is shut, which lets the server go.
void XTestKeyPoster::releaseTwinsAtDeath() {
    const int fd = g_deathRelease.fd.load();
    if (fd < 0) return;
    const int i = g_deathRelease.current.load();
    const size_t n = g_deathRelease.length[i].load();
    if (n == 0) return;
    g_deathRelease.length[i].store(0);
    timespec until{};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += kDeathReplyWaitMs / 1000;
    until.tv_nsec += (kDeathReplyWaitMs % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    for (size_t done = 0; done < n;) {
        const ssize_t written = ::write(fd, g_deathRelease.bytes[i] + done, n - done);
        if (written > 0) {
            done += size_t(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        pollfd p{fd, POLLOUT, 0};
        if (written < 0 && errno == EAGAIN && ::poll(&p, 1, msLeft(until)) > 0) continue;
        return;
    }
    if (const int poster = g_deathRelease.posterFd.load(); poster >= 0 && g_deathRelease.posterThread.load() == threadId())
        ::shutdown(poster, SHUT_WR);
    awaitReply(fd, until);
}

// Rebuilt whenever the kept twins change; emptied when they are given back.
void XTestKeyPoster::prepareDeathRelease() {
    std::vector<int> codes;
    if (twinsKept_) {
        if (spaceTwin_) codes.push_back(spaceTwin_);
        for (auto it = twinKeys_.begin(); it != twinKeys_.end(); ++it) codes.push_back(it.key());
        for (auto it = remapped_.begin(); it != remapped_.end(); ++it) codes.push_back(it.key());
    }
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    QByteArray requests;
    for (size_t i = 0; i < codes.size();) {
        size_t end = i + 1;
        while (end < codes.size() && codes[end] == codes[end - 1] + 1) ++end;
        appendUnmapRequest(requests, codes[i], int(end - i));
        i = end;
    }
    if (!requests.isEmpty()) appendRoundTrip(requests);
    if (!requests.isEmpty() && !deathDpy_) {
        // Opened once; no request of Xlib's ever waits in it, so the handler's bytes are whole.
        deathDpy_ = XOpenDisplay(DisplayString(dpy_));
        if (!deathDpy_) qWarning("keys: no connection for giving the twins back at a crash");
        else g_deathRelease.fd = ConnectionNumber(deathDpy_);
    }
    g_deathRelease.posterFd = ConnectionNumber(dpy_);
    g_deathRelease.posterThread = threadId();
    const int next = 1 - g_deathRelease.current.load();
    const size_t n = size_t(requests.size()) <= sizeof g_deathRelease.bytes[0] ? size_t(requests.size()) : 0;
    std::memcpy(g_deathRelease.bytes[next], requests.constData(), n);
    g_deathRelease.length[next] = n;
    g_deathRelease.current = next;
}

void XTestKeyPoster::keepTwins() {
    if (!dpy_ || twinsKept_) return;
    twinsKept_ = true;
    static int serials = 0;
    serial_ = ++serials;
    takeBackDeadTwins();
    keymap_.load(dpy_);
    keymapSeen_ = XkbKeymap::serverChanges().load();
    neutralKeycode();  // before the twins take every spare key code
    mapTwins(true, true);
}

void XTestKeyPoster::releaseTwins() {
    if (!dpy_) return;
    batch_ = 0;
    pending_.clear();
    if (grabbed_) XUngrabServer(dpy_);
    grabbed_ = false;
    restore();
    if (!twinsKept_) return;
    twinsKept_ = false;
    XErrorTrap trap(dpy_);
    std::vector<std::pair<int, int>> none;
    if (spaceTwin_) none.push_back({spaceTwin_, 0});
    for (auto it = twinKeys_.begin(); it != twinKeys_.end(); ++it) none.push_back({it.key(), 0});
    const bool sent = copyKeys(dpy_, none, false);
    const int given = int(none.size());
    spaceTwin_ = 0;
    twinOf_.clear();
    twinKeys_.clear();
    twinned_.clear();
    prepareDeathRelease();
    writeRecord(false);
    XSync(dpy_, False);
    if (const int error = trap.finish(); error || !sent)
        qWarning("keys: giving back the twin key codes failed (%s)",
                 error ? qPrintable(trap.describe()) : "the keyboard map could not be read or written");
    else
        qInfo("keys: %d twin key codes given back", given);
}

bool XTestKeyPoster::connectionIntact() const {
    if (!dpy_) return false;
    pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
    if (::poll(&p, 1, 0) < 0) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
    if (!(p.revents & POLLIN)) return true;
    char byte;
    // Readable with nothing to read: the server closed the connection.
    return ::recv(p.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

namespace {

std::vector<KeyTwinRecord::Entry> readTwinRecord(Display* dpy, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<KeyTwinRecord::Entry> out;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), property, 0, 1 << 16, False, XA_STRING, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 8)
        out = KeyTwinRecord::parse(QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(count)));
    if (data) XFree(data);
    return out;
}

void writeTwinRecord(Display* dpy, Atom property, const std::vector<KeyTwinRecord::Entry>& entries) {
    if (entries.empty()) {
        XDeleteProperty(dpy, DefaultRootWindow(dpy), property);
        return;
    }
    const QByteArray text = KeyTwinRecord::format(entries).toLatin1();
    XChangeProperty(dpy, DefaultRootWindow(dpy), property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.constData()), int(text.size()));
}

// Anyone on the display may write the record: a key code named there is believed only when it
// is spare (no key of the keyboard has it) and gives what a key of the keyboard gives, as a twin
// we mapped does. The person's own keys are never taken.
bool isTwinOfAKey(const XkbKeymap& keymap, int code) {
    if (KeyTable::virtualKey(code) || (code >= kFirstMainKey && code <= kLastMainKey)) return false;
    std::array<unsigned long, 4> syms{};
    for (int i = 0; i < 4; ++i) syms[size_t(i)] = keymap.keysym(code, i / 2, i % 2);
    for (int kc = keymap.minKeycode(); kc <= keymap.maxKeycode(); ++kc) {
        if (kc == code || !KeyTable::virtualKey(kc)) continue;
        bool same = true;
        for (int i = 0; i < 4 && same; ++i) same = keymap.keysym(kc, i / 2, i % 2) == syms[size_t(i)];
        if (same) return true;
    }
    return false;
}

}  // namespace

// A copy that was killed (or crashed) left its twins mapped: each is taken back when it still
// gives what that copy gave it, and the spare key codes are ours to use again.
void XTestKeyPoster::takeBackDeadTwins() {
    const Atom property = XInternAtom(dpy_, KeyTwinRecord::PROPERTY, False);
    XGrabServer(dpy_);
    const std::vector<KeyTwinRecord::Entry> entries = readTwinRecord(dpy_, property);
    const std::vector<KeyTwinRecord::Entry> dead =
        KeyTwinRecord::deadOwners(entries, KeyTwinRecord::self(0).host, KeyTwinRecord::processStart);
    if (dead.empty()) {
        XUngrabServer(dpy_);
        XFlush(dpy_);
        return;
    }
    keymap_.load(dpy_);
    int left = 0, already = 0, notTwins = 0;
    std::vector<std::pair<int, int>> none;
    std::vector<KeyTwinRecord::Owner> owners;
    for (const KeyTwinRecord::Entry& e : dead) {
        owners.push_back(e.owner);
        for (const auto& [code, sym] : e.codes) {
            if (keymap_.isEmpty(code)) {
                ++already;  // given back already (its crash handler did)
                continue;
            }
            if (!isTwinOfAKey(keymap_, code)) {
                ++notTwins;
                continue;
            }
            if (keymap_.keysym(code, 0, 0) != sym) {
                ++left;  // given something else since: another program's now
                continue;
            }
            none.push_back({code, 0});
        }
    }
    const int taken = copyKeys(dpy_, none, true) ? int(none.size()) : 0;
    writeTwinRecord(dpy_, property, KeyTwinRecord::without(entries, owners));
    XUngrabServer(dpy_);
    XSync(dpy_, False);
    qInfo("keys: took back %d key codes that %d ended copies left mapped (%d free already, %d given something else "
          "since and left alone, %d not spare copies of a key and not believed)",
          taken, int(dead.size()), already, left, notTwins);
}

// Our line of the record: the key codes we keep mapped now, or none at the end.
void XTestKeyPoster::writeRecord(bool present) {
    if (!dpy_) return;
    const Atom property = XInternAtom(dpy_, KeyTwinRecord::PROPERTY, False);
    const KeyTwinRecord::Owner self = KeyTwinRecord::self(serial_);
    KeyTwinRecord::Entry ours{self, {}};
    if (present) {
        if (spaceTwin_) ours.codes.push_back({spaceTwin_, XK_space});
        for (auto it = twinKeys_.begin(); it != twinKeys_.end(); ++it) ours.codes.push_back({it.key(), it.value()[0]});
        std::sort(ours.codes.begin(), ours.codes.end());
    }
    const bool grab = !grabbed_;
    if (grab) XGrabServer(dpy_);
    std::vector<KeyTwinRecord::Entry> entries = KeyTwinRecord::without(readTwinRecord(dpy_, property), {self});
    if (!ours.codes.empty()) entries.push_back(ours);
    writeTwinRecord(dpy_, property, entries);
    if (grab) XUngrabServer(dpy_);
    XFlush(dpy_);
}

bool XTestKeyPoster::sendKey(int keycode, bool press, qint64 userData, unsigned long delayMs) {
    OwnEventLedger::shared().expect(keycode, press, userData, uptime());
    return XTestFakeKeyEvent(dpy_, static_cast<unsigned>(keycode), press ? True : False, delayMs) != 0;
}

// Asking the server writes out every key sent before: inside a batch it is asked once, and
// our own locks are followed from there.
int XTestKeyPoster::currentGroup() {
    if (batch_ > 0 && batchGroup_ >= 0) return batchGroup_;
    XkbStateRec st{};
    const bool asked = XkbGetState(dpy_, XkbUseCoreKbd, &st) == Success;
    const int group = asked ? st.group : 0;
    lockOn_ = asked && (st.mods & LockMask);
    if (batch_ > 0) batchGroup_ = group;
    return group;
}

bool XTestKeyPoster::post(const KeyEvent& event) {
    if (!dpy_) return false;
    // Inside a batch the commit asks, past the fence, where the keys the user holds and the
    // layout group are known without a question to the server.
    if (!waiting_.empty() || (batch_ == 0 && blocked(event))) {
        if (waiting_.empty()) {
            waitingSince_ = UserKeys::shared().latest();
            waitStarted_ = uptime();
            waitingFor_ = whyBlocked({event});
        }
        waiting_.push_back(event);
        if (!heldTimer_.isActive()) heldTimer_.start();
        return true;
    }
    if (batch_ > 0) {
        pending_.push_back(event);
        return true;
    }
    beginLoneBatch();
    pending_.push_back(event);
    return finishBatch();
}

bool XTestKeyPoster::postAhead(const KeyEvent& event) {
    if (!dpy_) return false;
    const bool lone = batch_ == 0;
    if (lone) beginLoneBatch();
    pending_.insert(pending_.begin() + std::ptrdiff_t(pendingAhead_++), event);
    return lone ? finishBatch() : true;
}

void XTestKeyPoster::resume(bool anyway) {
    if (waiting_.empty()) return;
    const bool lone = batch_ == 0;
    if (lone) beginLoneBatch();
    if (UserKeys::shared().fixedAfter(waitingSince_)) {
        // The user's keys whose erase waited with ours are still in the field, before the
        // Return, where they were typed: their typing again goes too (the tap's answers still to
        // come are told). A key whose erase went out already is typed again: late, but not lost.
        using Tap = XiEventTap;
        std::set<quint64> inPlace;
        for (const KeyEvent& k : waiting_)
            if (Tap::markKind(k.userData) == Tap::ERASE_MARK && Tap::userKeyOf(k.userData))
                inPlace.insert(Tap::userKeyOf(k.userData));
        int dropped = 0, late = 0;
        for (const KeyEvent& k : waiting_) {
            const qint64 kind = Tap::markKind(k.userData);
            if (kind == Tap::REPLAY_MARK && !inPlace.count(Tap::userKeyOf(k.userData))) {
                pending_.push_back(k);
                ++late;
            } else if (kind != Tap::REPLAY_MARK && !(kind == Tap::ERASE_MARK && Tap::userKeyOf(k.userData))) {
                ++dropped;
            }
        }
        qWarning("keys: a Return, click or shortcut of the user's landed while %d keys of ours waited for a held key "
                 "(%d ms, for %s); they are dropped (they would land after it); %d keys of the user's left in place, "
                 "%d typed again after it",
                 dropped, int((uptime() - waitStarted_) * 1000), qPrintable(waitingFor_), int(inPlace.size()), late);
        KeyDrops::note(dropped);
        waiting_.clear();
        if (keyStream_ && !inPlace.empty()) keyStream_->leftInPlace(inPlace);
    } else if (anyway || !UserKeys::shared().unanswered()) {
        // Not while a key the user typed after letting go has landed unanswered: our keys go
        // out after its answer, which makes way for them (else it would erase ours).
        if (anyway)
            qWarning("keys: the user held a key for over %g s; %d waiting keys go out now", HELD_WAIT, int(waiting_.size()));
        // All or none: what waits ends in the middle of a word's erase and retype.
        const std::vector<KeyEvent> all(waiting_.begin(), waiting_.end());
        if (anyway || firstBlocked(all) == all.size()) {
            qInfo("keys: %d keys of ours go out after %d ms waiting for %s", int(all.size()),
                  int((uptime() - waitStarted_) * 1000), qPrintable(waitingFor_));
            pending_.insert(pending_.end(), all.begin(), all.end());
            waiting_.clear();
        }
    }
    if (waiting_.empty()) heldTimer_.stop();
    if (!lone) return;
    unfenced_ = anyway;
    finishBatch();
    unfenced_ = false;
}

void XTestKeyPoster::afterLanding(std::function<void()> landed) {
    if (!dpy_) {
        landed();
        return;
    }
    if (!waiting_.empty() || !pending_.empty()) {
        afterWaiting_.push_back(std::move(landed));
        return;
    }
    watchLanding(std::move(landed));
}

void XTestKeyPoster::watchLanding(std::function<void()> landed) {
    OwnEventLedger& ledger = OwnEventLedger::shared();
    const quint64 upTo = ledger.lastExpected();
    if (ledger.landed(upTo, uptime())) {
        landed();
        return;
    }
    landing_.push_back({upTo, std::move(landed)});
    landingWatched_->store(true);
    if (!landingTimer_.isActive()) landingTimer_.start();
}

// A key that never comes back ages out of the ledger: the timer's check lets its waiter go.
void XTestKeyPoster::checkLanding() {
    OwnEventLedger& ledger = OwnEventLedger::shared();
    std::vector<std::function<void()>> due;
    for (auto it = landing_.begin(); it != landing_.end();) {
        if (ledger.landed(it->first, uptime())) {
            due.push_back(std::move(it->second));
            it = landing_.erase(it);
        } else {
            ++it;
        }
    }
    landingWatched_->store(!landing_.empty());
    if (landing_.empty()) landingTimer_.stop();
    else if (!landingTimer_.isActive()) landingTimer_.start();
    for (auto& landed : due) landed();
}

bool XTestKeyPoster::blocked(const KeyEvent& event) {
    int group = -1;
    return blocked(event, group);
}

// `group`: the group the keys before it leave locked (-1: the current one); moved on to the
// group this one leaves locked.
bool XTestKeyPoster::blocked(const KeyEvent& event, int& group) {
    const UserKeys& user = UserKeys::shared();
    if (!user.anyHeld()) return false;
    // A key up of ours changes nothing the user holds.
    if (!event.keyDown && event.unicode.isEmpty()) {
        const auto kc = KeyTable::xKeycode(event.keyCode);
        return kc && user.isHeld(*kc);
    }
    if (user.modifierHeld()) return true;
    for (int kc : keycodesOf(event, group))
        if (user.isHeld(kc)) return true;
    return false;
}

// What holds a key of ours back, for the log: the key the user holds and why no other key
// can stand in for it.
QString XTestKeyPoster::whyBlocked(const std::vector<KeyEvent>& keys) {
    const UserKeys& user = UserKeys::shared();
    int group = -1;
    for (const KeyEvent& k : keys) {
        const int before = group;
        if (!blocked(k, group)) continue;
        if (!k.keyDown && k.unicode.isEmpty())
            return QStringLiteral("a key up of ours (key %1) on a key the user holds").arg(k.keyCode);
        if (user.modifierHeld()) {
            QStringList held;
            for (int kc : user.held()) held << QString::number(kc);
            return QStringLiteral("a modifier the user holds (held: %1) before «%2»")
                .arg(held.join(QLatin1Char(' ')), k.unicode.isEmpty() ? QString::number(k.keyCode) : k.unicode);
        }
        if (k.unicode.isEmpty()) return QStringLiteral("key %1 (or its modifiers) held by the user").arg(k.keyCode);
        int g = before < 0 ? currentGroup() : before;
        for (char32_t c : k.unicode.toUcs4()) {
            const auto place = placeOf(c, g);
            if (!place) continue;
            g = place->group;
            if (!user.isHeld(place->keycode)) continue;
            const QString ch = QString::fromUcs4(&c, 1);
            if (c == U' ')
                return spaceTwin_ ? QStringLiteral("the held space key, its twin not ready yet")
                                  : QStringLiteral("the held space key, no space twin");
            const int twin = twinOf_.value(place->keycode);
            if (!twin) return QStringLiteral("«%1» on held key %2, which has no twin").arg(ch).arg(place->keycode);
            if (!keyTwinsOn_) return QStringLiteral("«%1» on held key %2, twins off").arg(ch).arg(place->keycode);
            return QStringLiteral("«%1» on held key %2, twins ready in %3 ms")
                .arg(ch)
                .arg(place->keycode)
                .arg(int((keyTwinsReadyAt_ - uptime()) * 1000));
        }
        return QStringLiteral("«%1»: a key it takes is held").arg(k.unicode);
    }
    return QStringLiteral("nothing held now");
}

// The first of the keys that waits for a key the user holds, as they would go out one after
// another (a text may lock another group for the texts after it); keys.size() when none.
size_t XTestKeyPoster::firstBlocked(const std::vector<KeyEvent>& keys) {
    int group = -1;
    for (size_t i = 0; i < keys.size(); ++i)
        if (blocked(keys[i], group)) return i;
    return keys.size();
}

// The key codes a post presses: the key itself (with the modifier keys it adds), or the keys
// that type its text in the group that has them (`group` as for blocked); spare key codes are
// nobody's.
std::vector<int> XTestKeyPoster::keycodesOf(const KeyEvent& event, int& group) {
    std::vector<int> out;
    if (event.unicode.isEmpty()) {
        if (const auto kc = KeyTable::xKeycode(event.keyCode)) out.push_back(*kc);
        for (auto [f, mkc] : kFlagKeys)
            if (event.flags & f) out.push_back(mkc);
        return out;
    }
    refreshKeymap();
    if (group < 0) group = currentGroup();
    int locked = group;
    for (char32_t c : event.unicode.toUcs4()) {
        const auto place = placeOf(c, group);
        if (!place) continue;
        out.push_back(place->keycode);
        if (place->shift) out.push_back(kShiftKeycode);
        locked = place->group;  // typeText locks each character's group in turn
    }
    group = locked;
    return out;
}

// The key that types a character in the group (or in another group that has it), on its
// plain or Shift level: a level-three key needs a modifier that may not exist. The space twin
// stands in for a space key the user holds, once clients have read its mapping.
std::optional<XTestKeyPoster::Place> XTestKeyPoster::placeOf(char32_t c, int group) {
    const auto places = keymap_.find(c, group);
    const auto it = std::find_if(places.begin(), places.end(),
                                 [this](const XkbKeymap::Place& p) { return p.level <= 1 && !isTwin(p.keycode); });
    if (it == places.end()) return std::nullopt;
    if (UserKeys::shared().isHeld(it->keycode)) {
        if (c == U' ' && spaceTwinReady()) return Place{spaceTwin_, group, false};
        if (const int twin = twinOf_.value(it->keycode); twin && keyTwinsOn_ && keyTwinsReady())
            return Place{twin, it->group, it->level == 1};
    }
    return Place{it->keycode, it->group, it->level == 1};
}

bool XTestKeyPoster::spaceTwinReady() const { return spaceTwin_ && uptime() >= spaceTwinReadyAt_; }
bool XTestKeyPoster::keyTwinsReady() const { return !twinOf_.isEmpty() && uptime() >= keyTwinsReadyAt_; }

// Each key of the main block gets a spare key code that gives what the key gives (a copy of
// its definition; its first two groups' plain and Shift symbols are what is checked later).
// Twins already given are kept; a key whose symbols changed gets them anew.
void XTestKeyPoster::mapKeyTwins(std::vector<std::pair<int, int>>& copies) {
    twinsBorrowed_ = false;
    std::vector<int> spares;
    for (int kc = keymap_.maxKeycode(); kc >= keymap_.minKeycode() && kc > 8; --kc)
        if (!isTwin(kc) && keymap_.isEmpty(kc) && !remapped_.contains(kc)) spares.push_back(kc);
    int keys = 0;
    std::vector<int> order(std::begin(kTwinOrder), std::end(kTwinOrder));
    for (int kc = kFirstMainKey; kc <= kLastMainKey; ++kc)
        if (std::find(order.begin(), order.end(), kc) == order.end()) order.push_back(kc);
    for (int kc : order) {
        std::array<unsigned long, 4> syms{};
        for (int i = 0; i < 4; ++i) syms[size_t(i)] = keymap_.keysym(kc, i / 2, i % 2);
        // Keys that type a character (not BackSpace, Tab, Return or a modifier).
        const QString text = XkbKeymap::text(syms[0]);
        if (text.isEmpty() || !text[0].isPrint()) continue;
        ++keys;
        int twin = twinOf_.value(kc);
        if (!twin) {
            if (spares.empty()) continue;
            twin = spares.front();
            spares.erase(spares.begin());
            twinOf_.insert(kc, twin);
            twinned_.push_back(kc);
        }
        if (twinKeys_.value(twin) != syms || keymap_.keysym(twin, 0, 0) != syms[0]) copies.push_back({twin, kc});
        twinKeys_.insert(twin, syms);
    }
    if (int(twinOf_.size()) < keys && std::exchange(twinsTold_, int(twinOf_.size())) != int(twinOf_.size()))
        qWarning("keys: spare key codes for %d twins of the main block's keys; a character on another key the user "
                 "holds waits for its release",
                 int(twinOf_.size()));
}

// Another client's new map may have taken a twin or changed what its key gives.
bool XTestKeyPoster::keyTwinsStale() const {
    if (twinsBorrowed_) return true;
    for (auto it = twinOf_.begin(); it != twinOf_.end(); ++it) {
        const auto& given = twinKeys_.value(it.value());
        if (keymap_.keysym(it.value(), 0, 0) != given[0]) return true;
        for (int i = 0; i < 4; ++i)
            if (keymap_.keysym(it.key(), i / 2, i % 2) != given[size_t(i)]) return true;
    }
    return false;
}

// Kept mapped for as long as the poster lives (a key code lent for one text is mapped just
// before its key and needs a pause), and mapped again when another client's new map took it.
void XTestKeyPoster::mapSpaceTwin(std::vector<std::pair<int, int>>& copies) {
    const int old = spaceTwin_;
    spaceTwin_ = 0;
    int space = 0;
    for (int kc = keymap_.minKeycode(); kc <= keymap_.maxKeycode() && !space; ++kc)
        if (kc != old && !isTwin(kc) && !remapped_.contains(kc) && keymap_.keysym(kc, 0, 0) == XK_space) space = kc;
    if (!space) {
        qWarning("keys: no space key in the keyboard map to give a second one; our spaces wait while the user holds "
                 "theirs");
        return;
    }
    for (int kc = keymap_.maxKeycode(); kc >= keymap_.minKeycode() && kc > 8; --kc)
        if (kc != old && kc != neutral_ && keymap_.isEmpty(kc) && !remapped_.contains(kc) && !twinKeys_.contains(kc)) {
            spaceTwin_ = kc;
            break;
        }
    if (!spaceTwin_) {
        qWarning("keys: no spare key code for a second space key; our spaces wait while the user holds theirs");
        return;
    }
    copies.push_back({spaceTwin_, space});
}

// One request for all of them (copyKeys); a refusal leaves no twin counted on.
void XTestKeyPoster::mapTwins(bool space, bool keys) {
    std::vector<std::pair<int, int>> copies;
    if (space) mapSpaceTwin(copies);
    const size_t spaceCopies = copies.size();
    if (keys) mapKeyTwins(copies);
    if (copies.empty()) return;
    // Written down and armed before the map: a kill or crash the moment the twins are in the
    // server's map still leaves them to be given back (a spare key code not yet mapped is
    // found empty, and unmapping it changes nothing). Never inside a batch's keys: the map
    // is read again only before the first of them goes out.
    writeRecord(true);
    prepareDeathRelease();
    XErrorTrap trap(dpy_);
    const bool sent = copyKeys(dpy_, copies, grabbed_);
    if (const int error = trap.finish(); error || !sent) {
        qWarning("keys: mapping the twin key codes failed (%s); typing waits for keys the user holds",
                 error ? qPrintable(trap.describe()) : "the keyboard map could not be read or written");
        spaceTwin_ = 0;
        twinOf_.clear();
        twinKeys_.clear();
        twinned_.clear();
        prepareDeathRelease();
        return;
    }
    const double ready = uptime() + REMAP_SETTLE_MS / 1000.0;
    if (spaceCopies) spaceTwinReadyAt_ = ready;
    if (copies.size() > spaceCopies) keyTwinsReadyAt_ = ready;
}

// Another client may have changed the keyboard since the copy was read; our own remap in
// force is no reason to read it (its spare key codes are tracked here).
void XTestKeyPoster::refreshKeymap() {
    const unsigned long changes = XkbKeymap::serverChanges().load();
    // Reading it would write out the batch's keys sent so far: the batch's end reads it.
    if (changes == keymapSeen_ || !remapped_.isEmpty() || batchSent_) return;
    if (!keymap_.load(dpy_)) return;
    keymapSeen_ = changes;
    if (!twinsKept_) return;
    const bool space = spaceTwin_ && keymap_.keysym(spaceTwin_, 0, 0) != XK_space;
    const bool keys = keyTwinsStale();
    if (space || keys) mapTwins(space, keys);
}

bool XTestKeyPoster::send(const KeyEvent& event) {
    refreshKeymap();
    bool ok = true;
    if (!event.unicode.isEmpty()) {
        if (event.keyDown) ok = typeText(event.unicode, event.userData);
    } else {
        const auto kc = KeyTable::xKeycode(event.keyCode);
        if (!kc) return false;
        const quint64 flag = KeyTable::modifierFlag(event.keyCode);
        if (flag) {
            ok = sendKey(*kc, event.keyDown, event.userData);
            if (event.keyDown) heldFlags_ |= flag;
            else heldFlags_ &= ~flag;
        } else if (clipboardKeyInTerminal(event, ok)) {
        } else {
            // Flags the event asks for (as the front application takes the shortcut) and
            // our own modifier keys do not hold.
            quint64 want = event.flags;
            if (event.keyDown && AppKeyExceptions::mayDiffer(event.keyCode, event.flags | heldFlags_))
                want = AppKeyExceptions::shortcutFlags(frontIds(), event.keyCode, event.flags | heldFlags_);
            std::vector<int> extra;
            if (event.keyDown)
                for (auto [f, mkc] : kFlagKeys)
                    if ((want & f) && !(heldFlags_ & f)) extra.push_back(mkc);
            for (int m : extra) ok = sendKey(m, true, event.userData) && ok;
            ok = sendKey(*kc, event.keyDown, event.userData) && ok;
            for (auto it = extra.rbegin(); it != extra.rend(); ++it) ok = sendKey(*it, false, event.userData) && ok;
        }
    }
    if (batch_ == 0) XFlush(dpy_);
    else batchSent_ = true;
    return ok;
}

void XTestKeyPoster::beginBatch() {
    if (batch_++ == 0) {
        batchGroup_ = -1;
        batchSent_ = false;
        if (dpy_) batchRequest_ = NextRequest(dpy_);
        batchKnown_ = UserKeys::shared().latest();
        loneBatch_ = false;
    }
}

// A post outside the tap's answers: it answers what the main thread has answered so far.
void XTestKeyPoster::beginLoneBatch() {
    beginBatch();
    if (batch_ == 1) loneBatch_ = true;
}

void XTestKeyPoster::endBatch() { finishBatch(); }

bool XTestKeyPoster::finishBatch() {
    if (batch_ == 0) return true;
    if (batch_ > 1) {
        --batch_;
        return true;
    }
    const bool ok = dpy_ ? commit() : true;
    batch_ = 0;
    if (!dpy_) return ok;
    batchSent_ = false;
    // Before the server is let go: a key of the user's served between our last borrowed key
    // and the lock back would come in the borrowed layout.
    const bool lockedBack = lockBack();
    const bool wasHeld = grabbed_;
    if (grabbed_) XUngrabServer(dpy_);
    grabbed_ = false;
    // Not held, the server may serve a selection of the layout that another connection of ours
    // writes next before our lock back, which would undo it: it is served before we go on.
    if (lockedBack && !wasHeld) XSync(dpy_, False);
    // Every user's key opens a batch: most send nothing, and a flush reads the connection.
    else if (NextRequest(dpy_) != batchRequest_) XFlush(dpy_);
    if (waiting_.empty()) {
        for (auto& landed : std::exchange(afterWaiting_, {})) watchLanding(std::move(landed));
    }
    if (restoreAfterBatch_) {
        restoreAfterBatch_ = false;
        scheduleRestore();
    }
    return ok;
}

// Writes the batch's posts, past the fence; when a key of the user's turned up that the
// batch's answer did not count, they wait in front of what already waited (they were posted
// before it), until that key's answer has made way for them.
bool XTestKeyPoster::commit() {
    if (pending_.empty()) return true;
    std::vector<KeyEvent> keys = std::exchange(pending_, {});
    pendingAhead_ = 0;
    // A batch is one answer (a word erased and typed again, its boundary): it goes whole or
    // waits whole, so that a Return or click that comes meanwhile never finds a word half
    // typed. A text before a key may lock another group, where its character is on a key the
    // user holds: asked as they would go.
    // Keys posted ahead while posts wait (the erase of a user's key that landed before them)
    // wait with them, in front: out alone, the user's key would be gone from the field until
    // its typing again goes out behind ours, and a Return meanwhile would put it on the next line.
    const bool behind = !waiting_.empty();
    const bool fenced = !behind && fence(keys);
    if (behind || !fenced || (!unfenced_ && firstBlocked(keys) < keys.size())) {
        if (waiting_.empty()) {
            waitingSince_ = batchKnown_;
            waitStarted_ = uptime();
            waitingFor_ = fenced ? whyBlocked(keys) : QString::fromLatin1(fenceMissed_);
        }
        waiting_.insert(waiting_.begin(), keys.begin(), keys.end());
        if (!heldTimer_.isActive()) heldTimer_.start();
        return true;
    }
    bool ok = true;
    for (const KeyEvent& k : keys) ok = send(k) && ok;
    return ok;
}

// Holds the server and waits until the key stream has read everything the server made
// before: true when no key of the user's landed beyond what the batch's answer counted (the
// server stays held until the batch is written), or when no fence applies.
bool XTestKeyPoster::fence(const std::vector<KeyEvent>& keys) {
    unsigned long window = 0, type = 0;
    if (unfenced_ || !keyStream_ || !keyStream_->fenceTarget(window, type)) return true;
    // A shortcut may ask the front application or the clipboard over connections of their
    // own, which a held server would never answer. The key up of a text sends nothing.
    bool sends = false;
    for (const KeyEvent& k : keys) {
        if (k.unicode.isEmpty() && (k.flags || KeyTable::modifierFlag(k.keyCode))) return true;
        sends = sends || k.keyDown || k.unicode.isEmpty();
    }
    if (!sends) return true;
    int group = -1;
    bool read = false;
    // The stream's thread may be waiting for a reply of its own (its sentinel's round trip, a
    // keymap read) that our hold keeps back: it could never read the mark. We let go until it
    // has the reply and hold again, at once; our keys would else wait, and a Return of the
    // user's coming meanwhile would drop them. All the tries together wait no longer than one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(FENCE_WAIT);
    const auto left = [&] {
        return std::max(0.0, std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count());
    };
    for (int attempt = 1;; ++attempt) {
        XGrabServer(dpy_);
        grabbed_ = true;
        XClientMessageEvent mark{};
        mark.type = ClientMessage;
        mark.window = window;
        mark.message_type = type;
        mark.format = 32;
        mark.data.l[0] = long(++fenceMark_ & 0x7fffffff);
        XSendEvent(dpy_, window, False, NoEventMask, reinterpret_cast<XEvent*>(&mark));
        XFlush(dpy_);
        const auto fence = keyStream_->waitForFence(fenceMark_ & 0x7fffffff, left(), group);
        read = fence == XiEventStream::Fence::read;
        if (fence != XiEventStream::Fence::stalled || attempt == FENCE_TRIES) break;
        XUngrabServer(dpy_);
        XFlush(dpy_);
        grabbed_ = false;
        if (!keyStream_->waitForOwnReplies(left())) break;
    }
    const UserKeys& user = UserKeys::shared();
    if (read && user.latest() == batchKnown_ && !(loneBatch_ && user.unanswered())) {
        // The group the stream read up to the grab is the server's now: no question needed.
        if (group >= 0) {
            batchGroup_ = group;
            lockOn_ = keyStream_->lockAtFence();
        }
        return true;
    }
    fenceMissed_ = read ? "a key of the user's the answer did not count" : "the key stream had not read up to our keys";
    if (grabbed_) {
        XUngrabServer(dpy_);
        XFlush(dpy_);
        grabbed_ = false;
    }
    // Unread: the stream's thread was late, or kept waiting for replies of its own; it reads
    // the fence once we let go.
    if (!read) {
        qInfo("keys: the key stream had not read up to our keys within %g s; they wait for it", FENCE_WAIT);
        fenceRetry_.start();
    }
    return false;
}

// Kept apart from the twins and the spare key codes lent to characters (taken from the other
// end of the range), and chosen again when another client's map gave it symbols.
int XTestKeyPoster::neutralKeycode() {
    if (neutral_ && keymap_.isEmpty(neutral_)) return neutral_;
    neutral_ = 0;
    for (int c = std::max(keymap_.minKeycode(), 9); c <= keymap_.maxKeycode(); ++c)
        if (keymap_.isEmpty(c) && !isTwin(c) && !remapped_.contains(c)) {
            neutral_ = c;
            break;
        }
    return neutral_;
}

bool XTestKeyPoster::postNeutralKey() {
    if (!dpy_) return false;
    refreshKeymap();
    const int kc = neutralKeycode();
    if (!kc) {
        static bool told = false;
        if (!std::exchange(told, true))
            qWarning("keys: no key code without symbols left for the neutral key; a lone Alt may reach the application");
        return false;
    }
    const bool ok = sendKey(kc, true, XiEventTap::NEUTRAL_MARK) && sendKey(kc, false, XiEventTap::NEUTRAL_MARK);
    XFlush(dpy_);
    return ok;
}

FrontEditing XTestKeyPoster::frontEditing() {
    const QStringList ids = frontIds();
    bool terminal = false;
    for (const QString& id : ids) {
        if (AppKeyExceptions::lacksClipboardKeys(id)) return FrontEditing::terminalWithoutClipboardKeys;
        terminal = terminal || AppKeyExceptions::isTerminal(id);
    }
    return terminal ? FrontEditing::terminal : FrontEditing::editor;
}

// Command-C and Command-V (Ctrl+C, Ctrl+V) for a terminal that has no clipboard keys: the
// copy is never sent (it would interrupt the running program); the paste puts the clipboard
// into PRIMARY and sends Shift+Insert, with our own Ctrl let go around it. True when the event
// was such a key and is dealt with.
bool XTestKeyPoster::clipboardKeyInTerminal(const KeyEvent& event, bool& ok) {
    constexpr int kVirtualC = 8, kVirtualV = 9;
    constexpr int kInsertKeycode = 118, kCtrlKeycode = 37;
    constexpr quint64 others = KeyTable::FLAG_SHIFT | KeyTable::FLAG_OPTION | KeyTable::FLAG_CONTROL;
    const quint64 flags = event.flags | heldFlags_;
    if ((event.keyCode != kVirtualC && event.keyCode != kVirtualV) || !(flags & KeyTable::FLAG_COMMAND) ||
        (flags & others))
        return false;
    if (frontEditing() != FrontEditing::terminalWithoutClipboardKeys) return false;
    if (!event.keyDown) return true;
    if (event.keyCode == kVirtualC) {
        qWarning("keys: the terminal in front has no copy key (Ctrl+C would interrupt its program); nothing sent");
        ok = false;
        return true;
    }
    if (!primaryMirror_ || !primaryMirror_()) {
        qWarning("keys: nothing to paste into the terminal in front (PRIMARY not set)");
        ok = false;
        return true;
    }
    const bool ctrlHeld = heldFlags_ & KeyTable::FLAG_COMMAND;
    if (ctrlHeld) ok = sendKey(kCtrlKeycode, false, event.userData) && ok;
    ok = sendKey(kShiftKeycode, true, event.userData) && ok;
    ok = sendKey(kInsertKeycode, true, event.userData) && ok;
    ok = sendKey(kInsertKeycode, false, event.userData) && ok;
    ok = sendKey(kShiftKeycode, false, event.userData) && ok;
    if (ctrlHeld) ok = sendKey(kCtrlKeycode, true, event.userData) && ok;
    return true;
}

QStringList XTestKeyPoster::frontIds() const {
    if (frontIds_) return frontIds_();
    const auto front = Workspace::shared().frontmostApplication();
    return front ? QStringList{front->bundleIdentifier} : QStringList{};
}

int XTestKeyPoster::keycodeForKeysym(unsigned long keysym) const {
    for (auto it = remapped_.begin(); it != remapped_.end(); ++it)
        if (it.value() == keysym) return it.key();
    return 0;
}

// A key code with no symbols at all, not yet lent to another character; else the twin of
// the key that ends the fewest words, which the text does not use yet (the twins are given
// again once the remap is undone).
int XTestKeyPoster::spareKeycodeFor(unsigned long keysym, const std::vector<int>& used) {
    for (int kc = keymap_.maxKeycode(); kc >= keymap_.minKeycode() && kc > 8; --kc)
        if (!isTwin(kc) && keymap_.isEmpty(kc) && !remapped_.contains(kc)) {
            remapped_.insert(kc, keysym);
            return kc;
        }
    for (auto key = twinned_.rbegin(); key != twinned_.rend(); ++key) {
        const int kc = twinOf_.value(*key);
        if (std::find(used.begin(), used.end(), kc) != used.end()) continue;
        twinOf_.remove(*key);
        twinKeys_.remove(kc);
        twinned_.erase(std::next(key).base());
        twinsBorrowed_ = true;
        remapped_.insert(kc, keysym);
        return kc;
    }
    return 0;
}

bool XTestKeyPoster::typeText(const QString& text, qint64 userData) {
    const int group = currentGroup();
    struct Step {
        int keycode;
        int group;
        bool shift;
        bool fresh;  // on a key code remapped by this call
    };
    std::vector<Step> steps;
    std::vector<std::pair<int, unsigned long>> remapNow;
    std::vector<int> used;
    for (char32_t c : text.toUcs4()) {
        const unsigned long sym = XkbKeymap::keysymFor(c);
        if (!sym) return false;
        if (const auto place = placeOf(c, group)) {
            // With Caps Lock on, Shift gives a letter's other case: the letter's own case wins.
            const bool cased = QChar::isLower(c) || QChar::isUpper(c);
            steps.push_back({place->keycode, place->group, place->shift != (lockOn_ && cased), false});
            used.push_back(place->keycode);
            continue;
        }
        int kc = keycodeForKeysym(sym);
        bool fresh = false;
        if (!kc) {
            kc = spareKeycodeFor(sym, used);
            if (!kc) return false;
            remapNow.push_back({kc, sym});
            fresh = true;
        }
        steps.push_back({kc, -1, false, fresh});
    }
    // One remap for every new character of this text. Clients read the new map before our
    // key comes: the server may not be held meanwhile.
    if (!remapNow.empty() && grabbed_) {
        XUngrabServer(dpy_);
        grabbed_ = false;
    }
    if (!remapNow.empty()) {
        prepareDeathRelease();  // lent key codes are given back at a crash too
        XErrorTrap trap(dpy_);
        for (auto [kc, sym] : remapNow) {
            KeySym syms[] = {sym, sym};
            XChangeKeyboardMapping(dpy_, kc, 2, syms, 1);
        }
        if (trap.finish()) {
            qWarning("keys: remapping spare key codes failed (%s); the text is not typed", qPrintable(trap.describe()));
            scheduleRestore();
            return false;
        }
    }
    bool ok = true;
    bool settle = !remapNow.empty();
    int locked = group;
    for (const Step& s : steps) {
        if (s.group >= 0 && s.group != locked) {
            if (userGroup_ < 0) {
                userGroup_ = group;
                OwnEventLedger::shared().setBorrowedFrom(group);
            }
            GroupLockMarks::lock(dpy_, groupMark_, s.group, grabbed_);
            locked = s.group;
            if (batch_ > 0) batchGroup_ = s.group;
        }
        if (s.shift) ok = sendKey(kShiftKeycode, true, userData) && ok;
        ok = sendKey(s.keycode, true, userData, settle ? REMAP_SETTLE_MS : 0) && ok;
        settle = false;
        ok = sendKey(s.keycode, false, userData) && ok;
        if (s.shift) ok = sendKey(kShiftKeycode, false, userData) && ok;
    }
    if (userGroup_ >= 0) lockedGroup_ = locked;
    // The group comes back as the batch closes (lockBack); the spare key codes after it.
    if (!remapped_.isEmpty()) scheduleRestore();
    return ok;
}

// Posts of one delivery come back to back inside one turn of the event loop; the spare key
// codes come back after it, in one remap (each makes every client read the map again).
void XTestKeyPoster::scheduleRestore() {
    if (restoreScheduled_) return;
    restoreScheduled_ = true;
    QTimer::singleShot(0, this, [this] { restore(); });
}

void XTestKeyPoster::restore() {
    restoreScheduled_ = false;
    if (!dpy_) return;
    if (batch_ > 0) {
        restoreAfterBatch_ = true;
        return;
    }
    lockBack();
    const bool lent = !remapped_.isEmpty();
    for (auto it = remapped_.begin(); it != remapped_.end(); ++it) {
        KeySym none = NoSymbol;
        XChangeKeyboardMapping(dpy_, it.key(), 1, &none, 1);
    }
    remapped_.clear();
    if (lent) prepareDeathRelease();
    XFlush(dpy_);
}

// Written out with the caller's flush, behind the keys that borrowed the group; true when a
// lock went.
bool XTestKeyPoster::lockBack() {
    if (userGroup_ < 0) return false;
    // A selection of the user's layout made meanwhile moved the group to lock back to.
    // The lock back bears no mark: it is the user's group, and listeners follow it.
    const int back = OwnEventLedger::shared().borrowedFrom();
    if (back >= 0) userGroup_ = back;
    const bool lock = lockedGroup_ != userGroup_;
    if (lock) XkbLockGroup(dpy_, XkbUseCoreKbd, unsigned(userGroup_));
    userGroup_ = -1;
    lockedGroup_ = -1;
    OwnEventLedger::shared().setBorrowedFrom(-1);
    return lock;
}

}  // namespace murmelo::linuxdesktop

#include "linux/XiEventTap.h"

#include "linux/DesktopContext.h"
#include "linux/HeldLineKeys.h"
#include "linux/KeyTable.h"
#include "platform/KeyDrops.h"
#include "platform/KeyEventPoster.h"
#include "platform/MainQueue.h"
#include "platform/Service.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace murmelo::linuxdesktop {
namespace {

constexpr int kVirtualBackSpace = 51;

}  // namespace

qint64 ClickCounter::down(double uptime, QPointF at) {
    const QPointF d = at - lastPoint_;
    const bool continues = uptime - lastAt_ <= INTERVAL && std::abs(d.x()) <= SLOP && std::abs(d.y()) <= SLOP;
    count_ = continues ? count_ + 1 : 1;
    lastAt_ = uptime;
    lastPoint_ = at;
    return count_;
}

XiEventTap::~XiEventTap() = default;

bool XiEventTap::create(Callback callback) {
    stream_.reset();
    callback_ = std::move(callback);
    stream_ = std::make_unique<XiEventStream>([this](const StreamEvent& e) { deliver(e); });
    if (!stream_->isRunning()) {
        stream_.reset();
        return false;
    }
    for (auto [kc, mods] : grabs_) stream_->grabKey(kc, mods);
    stream_->holdLineEnds(true);
    enabled_ = true;
    if (ordered_) ordered_->keyStreamStarted();
    applyAloneKeys();
    return true;
}

void XiEventTap::keepAloneFromActing(const std::vector<int>& virtualKeys) {
    aloneKeys_ = virtualKeys;
    applyAloneKeys();
}

void XiEventTap::applyAloneKeys() {
    if (!stream_) return;
    std::vector<int> codes;
    for (int vk : aloneKeys_)
        if (const auto kc = KeyTable::xKeycode(vk)) codes.push_back(*kc);
    const int neutral = ordered_ && !codes.empty() ? ordered_->neutralKeycode() : 0;
    if (!codes.empty() && !neutral)
        qWarning("XInput: no key code for the neutral key; a lone Alt of the program's is answered only when the "
                 "main thread gets to it");
    stream_->keepAloneFromActing(codes, neutral, NEUTRAL_MARK);
}

void XiEventTap::afterPendingEvents(std::function<void()> fn) {
    // The handler posts work for some events (a hotkey's start, a right Shift's note): one more
    // turn of the queue puts fn behind it.
    auto behindPosted = [fn = std::move(fn)]() mutable { MainQueue::shared().post(std::move(fn)); };
    if (stream_ && stream_->isRunning()) stream_->afterPendingEvents(std::move(behindPosted));
    else behindPosted();
}

bool XiEventTap::grabChord(int virtualKey, quint64 flags) {
    const auto kc = KeyTable::xKeycode(virtualKey);
    if (!kc) return false;
    const std::pair<int, unsigned> grab{*kc, KeyTable::xStateFromFlags(flags & ~KeyTable::FLAG_CAPS_LOCK)};
    if (std::find(grabs_.begin(), grabs_.end(), grab) == grabs_.end()) grabs_.push_back(grab);
    return stream_ && stream_->grabKey(grab.first, grab.second);
}

void XiEventTap::ungrabChord(int virtualKey, quint64 flags) {
    const auto kc = KeyTable::xKeycode(virtualKey);
    if (!kc) return;
    const std::pair<int, unsigned> grab{*kc, KeyTable::xStateFromFlags(flags & ~KeyTable::FLAG_CAPS_LOCK)};
    const auto it = std::find(grabs_.begin(), grabs_.end(), grab);
    if (it == grabs_.end()) return;
    grabs_.erase(it);
    if (stream_) stream_->ungrabKey(grab.first, grab.second);
}

std::optional<InputEvent> XiEventTap::translate(const StreamEvent& e, qint64 ownPid) {
    InputEvent out;
    using K = StreamEvent::Kind;
    switch (e.kind) {
    case K::KeyDown: out.type = InputEventType::keyDown; break;
    case K::KeyUp: out.type = InputEventType::keyUp; break;
    case K::FlagsChanged: out.type = InputEventType::flagsChanged; break;
    case K::Scroll: out.type = InputEventType::scrollWheel; break;
    case K::MouseDown:
        out.type = e.xKeycode == 1   ? InputEventType::leftMouseDown
                   : e.xKeycode == 3 ? InputEventType::rightMouseDown
                                     : InputEventType::otherMouseDown;
        break;
    case K::MouseUp:
        if (e.xKeycode != 1) return std::nullopt;
        out.type = InputEventType::leftMouseUp;
        break;
    }
    const bool isKey = e.kind == K::KeyDown || e.kind == K::KeyUp || e.kind == K::FlagsChanged;
    out.keyCode = isKey ? e.keyCode : 0;
    out.flags = e.flags;
    out.userData = e.own ? e.userData : 0;
    out.sourcePID = e.own ? ownPid : 0;
    if (e.kind == K::KeyDown) {
        out.unicode = e.text;
        out.readInTypedLayout = e.inTypedGroup;
    }
    out.autorepeat = e.repeat;
    if (!isKey) out.location = QPointF(e.x, e.y);
    out.timestamp = static_cast<quint64>(std::max(0.0, e.at) * 1e9);
    return out;
}

namespace {

constexpr quint64 kShortcut = KeyTable::FLAG_COMMAND | KeyTable::FLAG_OPTION | KeyTable::FLAG_CONTROL;

bool usersPlainKeyDown(const StreamEvent& e) {
    return e.kind == StreamEvent::Kind::KeyDown && !e.own && !(e.flags & kShortcut);
}

bool isLineEndOrTab(const QString& text) { return text == QLatin1String("\r") || text == QLatin1String("\t"); }

}  // namespace

bool XiEventTap::needsErasing(const StreamEvent& e) {
    return usersPlainKeyDown(e) && !e.text.isEmpty() && !isLineEndOrTab(e.text);
}

bool XiEventTap::cannotBeTakenBack(const StreamEvent& e) {
    if (usersPlainKeyDown(e)) return isLineEndOrTab(e.text);
    // The application's own undo has run on Command-Z (Ctrl+Z); with Option it is the
    // grabbed revert chord, which the application never saw.
    constexpr int kVirtualZ = 6;
    return e.kind == StreamEvent::Kind::KeyDown && !e.own && e.keyCode == kVirtualZ &&
           (e.flags & KeyTable::FLAG_COMMAND) && !(e.flags & KeyTable::FLAG_OPTION);
}

void XiEventTap::deliver(const StreamEvent& e) {
    if (e.contextChanged) DesktopContext::catchUp();
    // Our own erasing keys and replays are no event of the session's as far as the core knows.
    if (e.own && (markKind(e.userData) == ERASE_MARK || markKind(e.userData) == REPLAY_MARK ||
                  e.userData == NEUTRAL_MARK))
        return;
    // Whatever the core answers: the user's key changes may free keys of ours held back. The
    // keys of one answer go out together, with nothing of the user's among them.
    struct Notify {
        OrderedPoster* poster;
        OrderedPoster* batch;
        quint64 answered;
        ~Notify() {
            if (answered) UserKeys::shared().answered(answered);
            if (poster) poster->userKeysChanged();
            if (batch) batch->endBatch();
        }
    } notify{e.own ? nullptr : ordered_, ordered_, e.own ? 0 : e.seq};
    if (ordered_) ordered_->beginBatch();
    // A line end the grab kept from the application goes there in any case, answered or not.
    const bool withheld = e.withheld && HeldLineKeys::shared().take(e.serverTime, e.xKeycode, Clock::shared().uptime(),
                                                                     HeldLineKeys::GRAB_WAIT);
    if (e.withheld && !withheld) UserKeys::shared().landedUnanswered(e.seq);
    if (withheld && (!enabled_ || !callback_)) {
        KeyEventPoster::shared().post(lineEndAgain(e, true));
        KeyEventPoster::shared().post(lineEndAgain(e, false));
        return;
    }
    if (!enabled_ || !callback_) return;
    // Only our own events carry our process id: no system call for the user's keys.
    auto event = translate(e, e.own ? QCoreApplication::applicationPid() : 0);
    if (!event) return;
    if (event->type == InputEventType::leftMouseDown) event->clickState = clicks_.down(event->at(), event->location);
    else if (event->type == InputEventType::leftMouseUp) event->clickState = std::max<qint64>(clicks_.current(), 1);
    else if (e.kind == StreamEvent::Kind::MouseDown) event->clickState = 1;
    const auto answer = [&] { return callback_(*event); };
    if (withheld) answerWithheld(e, answer, ordered_, UserKeys::shared(), erasedAhead_);
    else if (needsErasing(e)) answerInOrder(e, answer, ordered_, UserKeys::shared(), erasedAhead_);
    else if (alreadyErased(e)) answerCompensating(Compensation::eraseLess, answer);
    else if (cannotBeTakenBack(e)) answerCompensating(Compensation::dropReaction, answer);
    else answer();
}

void XiEventTap::leftInPlace(const std::set<quint64>& userKeys) {
    for (auto it = erasedAhead_.begin(); it != erasedAhead_.end();)
        it = userKeys.count(*it & 0x7fffffffu) ? erasedAhead_.erase(it) : std::next(it);
}

bool XiEventTap::alreadyErased(const StreamEvent& e) { return usersPlainKeyDown(e) && e.keyCode == kVirtualBackSpace; }

namespace {

// Keeps what the core posts while it decides on a key, in order. Who waits for the landing
// of those posts is handed on after them (`handOn`), whatever becomes of them.
class HeldPosts : public KeyEventPoster {
public:
    explicit HeldPosts(KeyEventPoster& real) : real_(real) {}
    ~HeldPosts() override { handOn(); }
    FrontEditing frontEditing() override { return real_.frontEditing(); }
    bool post(const KeyEvent& event) override {
        held.push_back(event);
        return true;
    }
    void afterLanding(std::function<void()> landed) override { landing_.push_back(std::move(landed)); }
    // Goes out at once: it answers the user's modifier, never a key the core decides on.
    bool postNeutralKey() override { return real_.postNeutralKey(); }
    void handOn() {
        for (auto& landed : landing_) real_.afterLanding(std::move(landed));
        landing_.clear();
    }
    std::vector<KeyEvent> held;

private:
    KeyEventPoster& real_;
    std::vector<std::function<void()>> landing_;
};

}  // namespace

bool XiEventTap::answerCompensating(Compensation compensation, const std::function<bool()>& answer) {
    HeldPosts hold(KeyEventPoster::shared());
    bool pass = true;
    {
        ScopedService<KeyEventPoster> holding(hold);
        pass = answer();
    }
    std::vector<KeyEvent>& held = hold.held;
    KeyEventPoster& poster = KeyEventPoster::shared();
    if (!pass && compensation == Compensation::erase) {
        poster.post({kVirtualBackSpace, true, 0, {}, ERASE_MARK});
        poster.post({kVirtualBackSpace, false, 0, {}, ERASE_MARK});
    }
    if (!pass && compensation == Compensation::eraseLess) {
        const auto isBackSpace = [](const KeyEvent& k, bool down) {
            return k.keyCode == kVirtualBackSpace && k.keyDown == down && k.unicode.isEmpty() && k.flags == 0;
        };
        const auto down = std::find_if(held.begin(), held.end(), [&](const KeyEvent& k) { return isBackSpace(k, true); });
        if (down != held.end()) {
            const auto up = std::find_if(down + 1, held.end(), [&](const KeyEvent& k) { return isBackSpace(k, false); });
            if (up != held.end()) held.erase(up);
            held.erase(down);
        }
    }
    if (!pass && compensation == Compensation::dropReaction) {
        if (!held.empty())
            qWarning("XInput: a Return, Tab or Ctrl+Z the core held back had already reached the application; "
                     "the %d keys posted in answer are dropped", int(held.size()));
        KeyDrops::note(int(held.size()));
        return pass;
    }
    for (const KeyEvent& k : held) poster.post(k);
    hold.handOn();
    return pass;
}

KeyEvent XiEventTap::lineEndAgain(const StreamEvent& e, bool down) {
    return {quint16(e.keyCode), down, e.flags & ~KeyTable::FLAG_CAPS_LOCK, {}, markOf(REPLAY_MARK, e.seq)};
}

bool XiEventTap::answerWithheld(const StreamEvent& e, const std::function<bool()>& answer, OrderedPoster* ordered,
                                const UserKeys& user, std::set<quint64>& erasedAhead) {
    HeldPosts hold(KeyEventPoster::shared());
    bool pass = true;
    {
        ScopedService<KeyEventPoster> holding(hold);
        pass = answer();
    }
    KeyEventPoster& poster = KeyEventPoster::shared();
    std::vector<quint64> ahead;
    for (const UserKeys::Landed& l : user.landedAfter(e.seq)) {
        if (erasedAhead.count(l.seq)) continue;
        if (!l.erasable) {
            qWarning("XInput: a click or shortcut of the user's reached the application after the line end being "
                     "answered; the %d keys posted in answer are dropped, the line end goes on",
                     int(hold.held.size()));
            KeyDrops::note(int(hold.held.size()));
            poster.post(lineEndAgain(e, true));
            poster.post(lineEndAgain(e, false));
            return pass;
        }
        ahead.push_back(l.seq);
    }
    // Letters typed after the line end landed before it: erased first, typed again after it
    // when their own answers come.
    for (quint64 seq : ahead) erasedAhead.insert(seq);
    while (erasedAhead.size() > UserKeys::KEPT) erasedAhead.erase(erasedAhead.begin());
    for (quint64 seq : ahead)
        for (const bool down : {true, false}) {
            const KeyEvent bs{kVirtualBackSpace, down, 0, {}, markOf(ERASE_MARK, seq)};
            if (ordered) ordered->postAhead(bs);
            else poster.post(bs);
        }
    // Swallowed, the core typed the line end itself in its answer; else it goes after the answer.
    for (const KeyEvent& k : hold.held) poster.post(k);
    if (pass) {
        poster.post(lineEndAgain(e, true));
        poster.post(lineEndAgain(e, false));
    }
    hold.handOn();
    return pass;
}

bool XiEventTap::answerInOrder(const StreamEvent& e, const std::function<bool()>& answer, OrderedPoster* ordered,
                               const UserKeys& user, std::set<quint64>& erasedAhead) {
    HeldPosts hold(KeyEventPoster::shared());
    bool pass = true;
    {
        ScopedService<KeyEventPoster> holding(hold);
        pass = answer();
    }
    KeyEventPoster& poster = KeyEventPoster::shared();
    const bool gone = erasedAhead.erase(e.seq) > 0;
    const bool waiting = ordered && ordered->waiting() > 0;
    const bool reacts = !pass || !hold.held.empty() || waiting;
    const KeyEvent replay{0, true, 0, e.text, markOf(REPLAY_MARK, e.seq)};
    if (!reacts) {
        // Erased for an answer before it: its place is after that answer.
        if (gone) poster.post(replay);
        return pass;
    }
    std::vector<quint64> ahead;
    for (const UserKeys::Landed& l : user.landedAfter(e.seq)) {
        if (erasedAhead.count(l.seq)) continue;
        if (!l.erasable) {
            qWarning("XInput: a Return, click or shortcut of the user's reached the application after the key being "
                     "answered; the %d keys posted in answer are dropped",
                     int(hold.held.size()));
            KeyDrops::note(int(hold.held.size()));
            if (gone) poster.post(replay);
            return pass;
        }
        ahead.push_back(l.seq);
    }
    for (quint64 seq : ahead) erasedAhead.insert(seq);
    // Keys whose answer never came (the tap was switched off) are not kept for ever.
    while (erasedAhead.size() > UserKeys::KEPT) erasedAhead.erase(erasedAhead.begin());
    // The key itself: swallowed (the core's answer stands in for it), or in the way of text of
    // ours still waiting (typed again after it).
    if (!gone && (!pass || waiting)) ahead.push_back(pass ? e.seq : 0);
    for (quint64 seq : ahead)
        for (const bool down : {true, false}) {
            const KeyEvent bs{kVirtualBackSpace, down, 0, {}, markOf(ERASE_MARK, seq)};
            if (ordered) ordered->postAhead(bs);
            else poster.post(bs);
        }
    if (pass && (gone || waiting)) poster.post(replay);
    for (const KeyEvent& k : hold.held) poster.post(k);
    hold.handOn();
    return pass;
}

}  // namespace murmelo::linuxdesktop

#include "input/GlobalEventTap.h"

#include "base/BuildStamp.h"
#include "base/Log.h"
#include "base/MurmeloRuntimeSafety.h"
#include "input/ClipboardManager.h"
#include "input/DeliveryAudit.h"
#include "input/DictationDelivery.h"
#include "input/HotkeyDef.h"
#include "input/InputEventFlightRecorder.h"
#include "input/OwnedChords.h"
#include "input/SecureInput.h"
#include "input/SyntheticInputPostGate.h"
#include "input/TapConsumers.h"
#include "input/TapFuse.h"
#include "input/TextWriteTrace.h"
#include "platform/KeyEventPoster.h"
#include "platform/MainQueue.h"
#include "platform/Screens.h"

#include <QCursor>
#include <algorithm>
#include <set>

namespace murmelo {

namespace RightShiftGesture {

Route route(qint64 keyCode, bool shiftDown, qint64 dictationCode, std::optional<qint64> commandCode,
            std::optional<qint64> polishCode, bool polishModifierDown, bool secureInput) {
    using K = Route::Kind;
    if (keyCode == rightShiftCode && dictationCode == rightShiftCode) return {};
    if (keyCode == rightShiftCode && commandCode == rightShiftCode) return {};
    if (keyCode == rightShiftCode && secureInput) return {K::suppressedSecureInput};
    if (keyCode == rightShiftCode) return {K::rightShift, shiftDown, polishCode == rightShiftCode};
    if (!polishCode) return {};
    if (keyCode != *polishCode) return {};
    if (secureInput) return {K::suppressedSecureInput};
    return {K::polish, polishModifierDown};
}

}  // namespace RightShiftGesture

namespace GlobalInputEventPolicy {
bool isPhysicalLeftCommandChange(qint64 keyCode, bool synthetic) { return keyCode == leftCommandKeyCode && !synthetic; }
bool isPhysicalCommandShortcut(bool commandDown, bool synthetic) { return commandDown && !synthetic; }
}  // namespace GlobalInputEventPolicy

namespace GlobalEventTap {
namespace {

constexpr quint64 kShift = 0x20000;
constexpr quint64 kControl = 0x40000;
constexpr quint64 kOption = 0x80000;
constexpr quint64 kCommand = 0x100000;
constexpr qint64 kKeyZ = 6;
constexpr qint64 kKeyX = 7;
constexpr qint64 kKeyC = 8;
constexpr quint64 kAllModifiers = 0x9E0000;
// The guard comes round every 2 s only while it has work: no tap yet, a tap switched off (the
// breaker's notices say when), swallowed keys waiting for their ups. Otherwise it looks in once
// a minute: on X11 nothing switches the tap off unannounced (a broken connection of the key
// stream ends the process, as the display's own does), and a resting program should not wake.
constexpr double kGuardInterval = 2.0;
constexpr double kGuardRestInterval = 60.0;

struct State {
    bool installed = false;
    TimerHandle guard;
    bool guardStarted = false;
    bool guardWatching = false;  // on the short round
    unsigned generation = 0;
    // Press and release per key, so that a held same-kind modifier never keeps a hotkey down.
    HotkeyKeyState dictationKeys, commandKeys, polishKeys;
    // Every modifier key held, by key: the flags show only that one of a pair is down, and a
    // held right Ctrl is a chord with the left one all the same.
    std::set<qint64> modifierKeys;
    // The program's keys the tap answers at once when they go down alone (Alt, Super), as
    // last told to the tap.
    std::optional<std::vector<int>> aloneKeys;
    // The process's smoke mode, read as the tap is installed: it is how the program was
    // started, and every key asks (a walk through the environment each time otherwise).
    bool smoke = false;
};

State& state() {
    static State s;
    return s;
}

bool mutationAllowed() { return MurmeloRuntimeSafety::allowsGlobalInputMutation(state().smoke); }

// The consumers place their windows in the screens' own model: points convert with its first
// screen, as every window frame does.
double mainScreenMaxY() {
    const auto screens = Screens::shared().screens();
    return screens.empty() ? 0.0 : screens.front().frame.bottom();
}

void post(std::function<void()> fn) { MainQueue::shared().post(std::move(fn)); }

void guardTick(unsigned generation);

bool guardHasWork() {
    if (SwallowedKeys::trackedCount() > 0) return true;
    // A burned-out breaker keeps the tap off for good: nothing to come round for.
    if (TapFuse::burnedOut()) return false;
    const EventTap& tap = EventTap::shared();
    return !tap.exists() || !tap.isEnabled();
}

void scheduleGuard(double interval) {
    State& s = state();
    s.guard.cancel();
    s.guardWatching = interval == kGuardInterval;
    const unsigned generation = s.generation;
    s.guard = MainQueue::shared().after(interval, [generation] { guardTick(generation); });
}

// Something came up for the guard to see to: it comes round soon, not at its resting pace.
void watchClosely() {
    const State& s = state();
    if (s.guardStarted && !s.guardWatching) scheduleGuard(kGuardInterval);
}

// `at`: when the key went down; its release is timed against that, not against a late handling.
void noteSwallowed(qint64 keyCode, double at) {
    SwallowedKeys::noteSwallowedDown(keyCode, at);
    watchClosely();
}

bool onNotification(const InputEvent& event) {
    const auto reason = event.type == InputEventType::tapDisabledByTimeout ? TapFuse::Reason::timeout
                                                                           : TapFuse::Reason::userInput;
    if (TapFuse::shouldReEnable(reason, Clock::shared().uptime()) && EventTap::shared().exists()) {
        EventTap::shared().setEnabled(true);
        logLine(QStringLiteral("tap пере-включён"));
    }
    watchClosely();
    return true;
}

bool onKeyDown(const InputEvent& event, bool synthetic) {
    // The open quick panel folds on Escape typed anywhere; our own pastes are not the user's keys.
    // It listens only while open: a closed one is not worth a trip through the queue per key.
    if (!synthetic && installedService<TapQuickPanel>()) {
        const qint64 code = event.keyCode;
        post([code] { TapQuickPanel::shared().keyDown(code); });
    }
    TapQuickActions& qa = TapQuickActions::shared();
    if (qa.resultCardIsKey()) return true;
    const bool mutation = mutationAllowed();
    if (mutation && GlobalInputEventPolicy::isPhysicalCommandShortcut((event.flags & kCommand) != 0, synthetic)) {
        if (ClipboardManager::shared().cancelTemporaryLeaseForUserCommand())
            logLine(QStringLiteral("буфер: физическое сочетание с Ctrl - внутренняя запись отменена, содержимое восстановлено немедленно"));
        TapLayoutSwitcher::shared().noteUserShortcut();
    }
    // The person's own copy or cut: what lands on the clipboard from now on is theirs.
    if (!synthetic && (event.flags & kCommand) && (event.keyCode == kKeyC || event.keyCode == kKeyX))
        ClipboardManager::shared().notePersonsCopyKey();
    if (qa.keyDown(event.keyCode, event.flags, synthetic)) {
        noteSwallowed(event.keyCode, event.at());
        return false;
    }
    if (!mutation) return true;
    TapLayoutSwitcher& switcher = TapLayoutSwitcher::shared();
    if (!synthetic) {
        if (event.keyCode == kKeyZ && (event.flags & kCommand) && (event.flags & kOption)) {
            TapPolish::shared().revertLast();
            noteSwallowed(kKeyZ, event.at());
            return false;
        }
        TapTypingStats::shared().note(event.timestamp, event.keyCode, event.flags);
        DeliveryAudit::noteUserTyped();
        switcher.noteRealKeyDown(event.at());
        TapMeetingHotkey::shared().noteRealKeyDown();
        switcher.notePolishLiveTyping();
        if (event.keyCode == 49 && (event.flags & (kCommand | kOption | kControl)) == 0) switcher.noteSpaceTyped();
    }
    if (switcher.handleKeyDown(event)) {
        noteSwallowed(event.keyCode, event.at());
        return false;
    }
    return true;
}

bool onKeyUp(const InputEvent& event, bool synthetic) {
    TapQuickActions& qa = TapQuickActions::shared();
    if (qa.resultCardIsKey()) return true;
    qa.keyUp(event.keyCode, event.flags, synthetic);
    if (synthetic) return true;
    return !SwallowedKeys::shouldSwallowUp(event.keyCode, event.at());
}

// Alt (Option) and Super (Control) held and let go alone act in the application (Alt puts the
// focus on the menu bar of many): while one of them is held as the program's key, a key that
// does nothing lands, and the application takes the press for a chord instead.
void keepAloneModifierFromActing(const HotkeyDef& key) {
    if (!(key.mask & (kOption | kControl))) return;
    if (!KeyEventPoster::shared().postNeutralKey())
        logLine(QStringLiteral("клавиша ") + key.name + QStringLiteral(": нейтральную клавишу послать нечем — ") +
                QStringLiteral("одиночное нажатие может дойти до приложения (меню)"));
}

// Tells the tap which of the program's keys to answer on its own reading thread, whenever
// the keys changed (a key chosen in the settings); the answer here covers the press that told.
void tellTapTheAloneKeys() {
    std::vector<int> keys;
    const auto add = [&keys](const std::optional<HotkeyDef>& key) {
        if (key && (key->mask & (kOption | kControl))) keys.push_back(int(key->code));
    };
    add(activeHotkey());
    add(activeCommandHotkey());
    add(activePolishHotkey());
    State& s = state();
    if (s.aloneKeys == keys) return;
    s.aloneKeys = keys;
    EventTap::shared().keepAloneFromActing(keys);
}

void onFlagsChanged(const InputEvent& event, bool synthetic) {
    if (!mutationAllowed()) return;
    tellTapTheAloneKeys();
    State& s = state();
    const qint64 code = event.keyCode;
    const bool commandDown = (event.flags & kCommand) != 0;
    if (GlobalInputEventPolicy::isPhysicalLeftCommandChange(code, synthetic)) {
        if (commandDown) {
            if (ClipboardManager::shared().cancelTemporaryLeaseForUserCommand())
                logLine(QStringLiteral("буфер: физический Ctrl - внутренняя запись отменена, содержимое восстановлено немедленно"));
            TapQuickActions::shared().dismiss();
        }
        TapLayoutSwitcher::shared().noteLeftCommandChanged(commandDown);
    }

    constexpr qint64 kCapsLock = 57;
    if ((event.flags & kAllModifiers) == 0) s.modifierKeys.clear();
    else if (code != kCapsLock && !s.modifierKeys.erase(code)) s.modifierKeys.insert(code);
    const auto othersHeld = [&s](qint64 key) {
        return std::any_of(s.modifierKeys.begin(), s.modifierKeys.end(), [key](qint64 k) { return k != key; });
    };

    const HotkeyDef& d = activeHotkey();
    const auto& c = activeCommandHotkey();
    const auto& p = activePolishHotkey();
    // The key's time travels with its start or stop: a main thread that got to several presses
    // at once measures each stop by its own press, not by the next one already read.
    const double at = event.at();
    const auto startOrStop = [at](bool down, bool command) {
        post([at, down, command] {
            TapDictation& dictation = TapDictation::shared();
            if (down) {
                dictation.noteKeyDown(at);
                dictation.startRec(command);
            } else {
                dictation.noteKeyUp(at);
                dictation.stopRec();
            }
        });
    };
    if (code == d.code) {
        const bool down = s.dictationKeys.isDown(d, code, event.flags);
        if (down && !synthetic) keepAloneModifierFromActing(d);
        if (down)
            TapMeetingHotkey::shared().noteDictationKeyDown((event.flags & ~d.mask & kAllModifiers) != 0 ||
                                                            othersHeld(d.code), at);
        else TapMeetingHotkey::shared().noteDictationKeyUp(at);
        startOrStop(down, false);
    } else if (c && code == c->code) {
        const bool down = s.commandKeys.isDown(*c, code, event.flags);
        if (down && !synthetic) keepAloneModifierFromActing(*c);
        startOrStop(down, true);
    }

    bool polishDown = false;
    if (p && code == p->code) {
        polishDown = s.polishKeys.isDown(*p, code, event.flags);
        if (polishDown && !synthetic) keepAloneModifierFromActing(*p);
    }
    using K = RightShiftGesture::Route::Kind;
    const auto route = RightShiftGesture::route(code, (event.flags & kShift) != 0, d.code,
                                                c ? std::optional<qint64>(c->code) : std::nullopt,
                                                p ? std::optional<qint64>(p->code) : std::nullopt, polishDown,
                                                SecureInput::flagActive());
    switch (route.kind) {
    case K::rightShift:
        post([route, at] { TapLayoutSwitcher::shared().noteRightShift(route.down, route.polishBound, at); });
        break;
    case K::polish:
        post([route, at] {
            if (route.down) TapLayoutSwitcher::shared().notePolishDown(at);
            else TapLayoutSwitcher::shared().notePolishUp(at);
        });
        break;
    case K::suppressedSecureInput: post([] { SecureInput::noteSuppressedDoubleShift(); }); break;
    case K::none: break;
    }
}

void rearm() {
    const double now = Clock::shared().uptime();
    if (!TapFuse::mayRearm(now)) return;
    SwallowedKeys::sweepExpired(now);
    EventTap& tap = EventTap::shared();
    if (tap.exists()) {
        if (!tap.isEnabled()) {
            tap.setEnabled(true);
            logLine(QStringLiteral("guard: tap был выключен — поднял"));
        }
    } else {
        installTap();
    }
}

void guardTick(unsigned generation) {
    if (generation != state().generation) return;
    rearm();
    scheduleGuard(guardHasWork() ? kGuardInterval : kGuardRestInterval);
}

}  // namespace

QPointF appKitPoint(QPointF cg, double maxY) { return QPointF(cg.x(), maxY - cg.y()); }
QRectF appKitRect(const QRectF& r, double maxY) { return QRectF(r.x(), maxY - r.y() - r.height(), r.width(), r.height()); }

bool installTap() {
    if (!EventTap::shared().create(tapCallback)) {
        logLine(QStringLiteral("НЕ удалось создать event-tap (нет прав Accessibility/Input Monitoring?)"));
        return false;
    }
    state().installed = true;
    state().smoke = MurmeloRuntimeSafety::isQuickActionsSmokeMode();
    state().aloneKeys.reset();
    tellTapTheAloneKeys();
    // The revert chord of polish marks must not reach the focused application as well.
    OwnedChords::grab();
    logLine(QStringLiteral("сборка: ") + BuildStamp::line());
    const TapPolish& polish = TapPolish::shared();
    const QString suffix = !TapPolish::isPolishEnabled()     ? QStringLiteral(" (полировка ВЫКЛ)")
                           : polish.isPolishLiveEnabled() ? QStringLiteral(" (живая ВКЛ)")
                                                          : QString();
    logLine(QStringLiteral("event-tap установлен · диктовка: ") + activeHotkey().name + QStringLiteral(" · команды: ") +
            commandHotkeyName() + QStringLiteral(" · полировка: ") + polishHotkeyName() + suffix);
    return true;
}

void startTapGuard() {
    state().guardStarted = true;
    scheduleGuard(guardHasWork() ? kGuardInterval : kGuardRestInterval);
}

bool tapCallback(const InputEvent& event) {
    const InputEventType type = event.type;
    if (type == InputEventType::tapDisabledByTimeout || type == InputEventType::tapDisabledByUserInput)
        return onNotification(event);

    // The wall time costs a local-time conversion: only a recorder that keeps events reads it.
    if (TextWriteTrace::isEnabled()) InputEventFlightRecorder::shared().observe(type, event, Clock::shared().now());
    const double now = Clock::shared().uptime();
    if (TapFuse::heavyLayersSuspended(now) && type != InputEventType::flagsChanged) return true;

    const bool synthetic = event.userData == SYNTHETIC_MARK;
    switch (type) {
    case InputEventType::leftMouseDown:
    case InputEventType::rightMouseDown:
    case InputEventType::otherMouseDown: {
        const bool left = type == InputEventType::leftMouseDown;
        const QPointF at = event.location;
        post([left, at, synthetic] {
            if (!synthetic) {
                ClipboardManager::shared().notePersonsMousePress();
                noteCaretMayHaveMoved();
            }
            TapQuickPanel::shared().mouseDown(appKitPoint(at, mainScreenMaxY()));
            TapLayoutSwitcher::shared().noteCursorMoved();
            if (left) TapQuickActions::shared().mouseDown(appKitPoint(at, mainScreenMaxY()));
            else TapQuickActions::shared().dismiss();
        });
        return true;
    }
    case InputEventType::leftMouseUp: {
        const QPointF at = event.location;
        const qint64 clicks = event.clickState;
        post([at, clicks] { TapQuickActions::shared().mouseUp(appKitPoint(at, mainScreenMaxY()), clicks); });
        return true;
    }
    case InputEventType::scrollWheel:
        post([] {
            const QPointF mouse = appKitPoint(QCursor::pos(), mainScreenMaxY());
            if (!TapQuickActions::shared().resultCardContains(mouse, 0)) TapQuickActions::shared().dismiss();
        });
        return true;
    case InputEventType::keyDown: return onKeyDown(event, synthetic);
    case InputEventType::keyUp: return onKeyUp(event, synthetic);
    case InputEventType::flagsChanged: onFlagsChanged(event, synthetic); return true;
    default: return true;
    }
}

void resetForTesting() {
    State& s = state();
    s.guard.cancel();
    const unsigned generation = s.generation + 1;
    s = State{};
    s.generation = generation;
    OwnedChords::resetForTesting();
}

}  // namespace GlobalEventTap
}  // namespace murmelo

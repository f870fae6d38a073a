#include "meetings/MeetingHotkey.h"

#include "base/Defaults.h"
#include "base/Format.h"
#include "base/Log.h"
#include "dictation/RecordingControl.h"
#include "input/HotkeyDef.h"
#include "input/TapConsumers.h"
#include "meetings/MeetingCapture.h"
#include "meetings/MeetingConsent.h"
#include "meetings/MeetingIndicator.h"
#include "meetings/MeetingPreflight.h"
#include "platform/MainQueue.h"
#include "ui/AppState.h"

#include <QScopeGuard>
#include <optional>

namespace murmelo::MeetingHotkey {
namespace {

// Times are the key events' own, in uptime seconds.
struct State {
    std::optional<double> downAt;
    std::optional<double> lastTap;
    bool keyBetweenTaps = false;
    std::function<void(const MeetingStore::Folder&)> choicePanel;
};

State& state() {
    static State s;
    return s;
}

void clearTaps() {
    State& s = state();
    s.downAt.reset();
    s.lastTap.reset();
    s.keyBetweenTaps = false;
}

// In whole milliseconds, the X server's own grain: a press of 0.3 s is not 0.2999… s.
double secondsBetween(double from, double to) { return double(qRound64((to - from) * 1000.0)) / 1000.0; }

bool guarded() { return !isEnabled() || !supportsDoublePress(activeHotkey().code); }

class Detector : public TapMeetingHotkey {
public:
    void noteDictationKeyDown(bool otherModifiers, double at) override {
        MeetingHotkey::noteDictationKeyDown(otherModifiers, at);
    }
    void noteDictationKeyUp(double at) override { MeetingHotkey::noteDictationKeyUp(at); }
    void noteRealKeyDown() override { MeetingHotkey::noteRealKeyDown(); }
};

}  // namespace

bool isEnabled() { return Defaults::shared().realBool(enabledKey).value_or(true); }

void setEnabled(bool enabled) {
    Defaults::shared().set(enabledKey, enabled);
    if (!enabled) clearTaps();
}

bool supportsDoublePress(qint64 keyCode) { return keyCode != 60 && keyCode != 61; }

bool isArmed() { return isEnabled() && supportsDoublePress(activeHotkey().code); }

void noteDictationKeyDown(bool otherModifiers, double at) {
    if (guarded()) return;
    if (otherModifiers) {
        // A chord with the dictation key breaks a double press; its release is ignored.
        clearTaps();
        return;
    }
    state().downAt = at;
}

void noteDictationKeyUp(double at) {
    if (guarded()) return;
    State& s = state();
    if (!s.downAt) return;
    const double held = secondsBetween(*s.downAt, at);
    s.downAt.reset();
    if (held >= MIN_DUR) {
        s.lastTap.reset();
        s.keyBetweenTaps = false;
        return;
    }
    if (s.lastTap && secondsBetween(*s.lastTap, at) < DOUBLE_TAP_WINDOW && !s.keyBetweenTaps) {
        s.lastTap.reset();
        s.keyBetweenTaps = false;
        // Never inside the tap's callback.
        MainQueue::shared().post([] { toggle(); });
        return;
    }
    s.lastTap = at;
    s.keyBetweenTaps = false;
}

void noteRealKeyDown() { state().keyBetweenTaps = true; }

void toggle() {
    MeetingCapture& capture = MeetingCapture::shared();
    if (capture.isRecording()) {
        const std::optional<MeetingCapture::Session> session = capture.stop();
        MeetingIndicator::shared().hide();
        if (!session) return;
        logLine(formatSpec(QStringLiteral("встреча остановлена по двойному нажатию клавиши встречи: %.0f с"), {session->seconds}));
        if (state().choicePanel) state().choicePanel(session->folder());
        return;
    }
    // The dialogs of a start run their own event loop: a second press meanwhile must not
    // start a second recording on the same recorder.
    static bool starting = false;
    if (starting) {
        logLine(QStringLiteral("встреча: старт уже идёт - повторное нажатие пропущено"));
        return;
    }
    starting = true;
    const auto done = qScopeGuard([] { starting = false; });
    const QList<MeetingPreflight::Check> fatal = MeetingPreflight::fatalNow();
    QStringList problems;
    for (const MeetingPreflight::Check& c : fatal) problems << c.shown;
    if (!problems.isEmpty()) {
        MeetingPreflight::logFailures(fatal);
        if (!MeetingConsent::confirmDespite(problems)) {
            logLine(QStringLiteral("⚠ встреча НЕ началась: отменена после проверки готовности"));
            AppState::shared().captureFailed();
            return;
        }
    }
    MeetingError error;
    const std::optional<MeetingCapture::Session> session = capture.start(&error);
    if (!session) {
        logLine(QStringLiteral("⚠ встреча НЕ началась: ") + error.description);
        AppState::shared().captureFailed();
        MeetingIndicator::shared().hide();
        return;
    }
    MeetingIndicator::shared().show(session->started, session->micOnly());
}

void setChoicePanel(std::function<void(const MeetingStore::Folder&)> show) { state().choicePanel = std::move(show); }

void install() {
    static Detector detector;
    TapMeetingHotkey::install(&detector);
}

void resetForTesting() {
    clearTaps();
    state().choicePanel = nullptr;
}

}  // namespace murmelo::MeetingHotkey

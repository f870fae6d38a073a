#include "dictation/RecordingControl.h"

#include "base/Localization.h"
#include "base/Log.h"
#include "base/NoticeTeller.h"
#include "diagnostics/MainStallWatch.h"
#include "dictation/AudioRoute.h"
#include "dictation/DictationActivity.h"
#include "dictation/DictationNeighbours.h"
#include "dictation/DictationPause.h"
#include "dictation/DictationTiming.h"
#include "dictation/Recorder.h"
#include "dictation/Wav.h"
#include "dictation/WhisperReply.h"
#include "input/AXText.h"
#include "input/HotkeyDef.h"
#include "input/InputEventFlightRecorder.h"
#include "input/SecureInput.h"
#include "input/TapConsumers.h"
#include "platform/EventTap.h"
#include "platform/MainQueue.h"
#include "platform/ModifierFlags.h"
#include "platform/Service.h"
#include "platform/Workspace.h"
#include "ui/AppState.h"

#include <QFile>
#include <QIcon>
#include <QLocale>
#include <memory>

namespace murmelo {
namespace {

// What a press described; taken by the stop, from then on it travels with the take.
struct Press {
    bool command = false;
    std::optional<DictationContext> context;
    std::optional<ReplyTarget> replyTarget;
};

// The stop scheduled for the end of the tail; runs once, early (a new press) or on time.
struct PendingStop {
    bool ran = false;
    TimerHandle timer;
    std::function<void()> body;
};

struct ControlState {
    bool recording = false;
    Press pending;
    std::shared_ptr<PendingStop> pendingStop;
    // Key-release watchdog.
    TimerHandle keyWatchdog;
    quint64 watchdogGeneration = 0;
    int keyWatchdogMisses = 0;
    bool keyWatchdogSawHeld = false;
    qint64 dictationKey = 0;
    std::optional<qint64> commandKey;
};

ControlState& controlState() {
    static ControlState s;
    return s;
}

void addSilenceToHistory() { DictationNeighbours::shared().addToHistory(silenceMark()); }

void takeLost(const QString& why) {
    DictationTiming::shared().abandon();
    logLine(QStringLiteral("⚠ ЗАПИСЬ ПОТЕРЯНА: ") + why + QStringLiteral(", устройство: ") + AudioRoute::currentInputName());
    addSilenceToHistory();
    AppState::shared().captureFailed();
}

// What was heard is typed all the same; the person learns that part of the take is not in it.
void tellMissingSound(double missing, double dur) {
    logLine(QStringLiteral("⚠ в записи нет звука ") + QString::asprintf("%.1f из %.1f с", missing, dur) +
            QStringLiteral(" — звуковой сервер не отдавал его"));
    auto* teller = installedService<NoticeTeller>();
    if (!teller) {
        logLine(QStringLiteral("⚠ нехватка звука: показать некому (уведомление не подключено)"));
        return;
    }
    teller->tell(
        L(QStringLiteral("dictation.soundMissing.title"), QStringLiteral("Часть диктовки не записалась")),
        L(QStringLiteral("dictation.soundMissing.detail"),
          QStringLiteral("Звуковой сервер не отдавал звук %.1f с из %.1f с: этих слов в тексте нет. Проверьте текст "
                         "или продиктуйте пропущенное ещё раз."),
          {missing, dur}));
}

void runPendingStop(const std::shared_ptr<PendingStop>& stop) {
    if (stop->ran) return;
    stop->ran = true;
    if (controlState().pendingStop == stop) controlState().pendingStop.reset();
    stop->body();
}

// The tail is over: stop the recorder, wait for the file's final header, hand it on.
void finishTake(const Press& press, std::optional<double> trimSeconds, quint64 timing) {
    DictationTiming::shared().mark(QStringLiteral("хвост"));
    const auto take = recorder().stop();
    if (!take) {
        takeLost(QStringLiteral("рекордер не отдал файл"));
        return;
    }
    if (take->missing >= Recorder::MISSING_TOLD_FROM) tellMissingSound(take->missing, take->dur);
    StoppedTake stopped{take->url, press.context, press.replyTarget, press.command, trimSeconds, timing};
    whenWavReady(take->url, [stopped] {
        DictationTiming::shared().mark(QStringLiteral("пауза"));
        const bool command = stopped.commandMode;
        const quint64 timing = stopped.timing;
        DictationNeighbours::shared().transcribeAndPaste(stopped, [command, timing](DictationVisualCompletion outcome) {
            switch (outcome) {
            case DictationVisualCompletion::idle: AppState::shared().idle(); break;
            case DictationVisualCompletion::succeeded: AppState::shared().succeeded(command); break;
            case DictationVisualCompletion::continues: break;
            }
            // Every end of a dictation closes its timing, and with it the activity: a path
            // that reported its outcome without finishing or abandoning the measurement
            // (in this turn of the main queue) must not leave the activity to the fuse.
            MainQueue::shared().post([timing] { DictationTiming::shared().abandonIfOpen(timing); });
        });
    });
}

// The key itself, not its kind: with left Ctrl chosen, a right Ctrl held for a shortcut does
// not keep the recording going.
bool hotkeyHeld() {
    const ControlState& s = controlState();
    const ModifierFlags& keys = ModifierFlags::shared();
    if (s.dictationKey != 0 && keys.keyHeld(int(s.dictationKey))) return true;
    return s.commandKey && *s.commandKey != 0 && keys.keyHeld(int(*s.commandKey));
}

// The readings run on the main queue: the state needs no lock, and a reading that finds
// the key up hands the stop to the queue all the same.
void watchdogReading(quint64 generation) {
    ControlState& s = controlState();
    if (generation != s.watchdogGeneration || !s.keyWatchdog.isValid()) return;
    if (hotkeyHeld()) {
        s.keyWatchdogSawHeld = true;
        s.keyWatchdogMisses = 0;
    } else if (s.keyWatchdogSawHeld) {
        if (++s.keyWatchdogMisses >= KEY_WATCHDOG_MISSES) {
            s.keyWatchdog.cancel();
            s.keyWatchdog.reset();
            const double seen = Clock::shared().uptime();
            // A main thread that stood still reads the release late: it comes first, with its own
            // time, and the watchdog has nothing left to do.
            EventTap::shared().afterPendingEvents([generation, seen] {
                if (generation != controlState().watchdogGeneration) return;
                // This moment is the release, for the trim and the timing.
                DictationTiming::shared().noteKeyUp(seen);
                logLine(QStringLiteral("⚠ сторож клавиши: запись идёт, а клавиша уже отпущена — событие об отпускании не "
                                       "пришло или stopRec ждёт очереди. Останавливаю сам"));
                stopRec();
            });
            return;
        }
    } else {
        s.keyWatchdog.cancel();
        s.keyWatchdog.reset();
        logLine(QStringLiteral("сторож клавиши выключен: ") + activeHotkey().name + QStringLiteral(" не читается как зажатая ") +
                QStringLiteral("(flagsState её не отдаёт) — сторожить нечем, запись не трогаю"));
        return;
    }
    s.keyWatchdog = MainQueue::shared().after(KEY_WATCHDOG_EVERY, [generation] { watchdogReading(generation); });
}

class RecordingTapDictation : public TapDictation {
public:
    void startRec(bool command) override { murmelo::startRec(command); }
    void stopRec() override { murmelo::stopRec(); }
    void noteKeyDown(double at) override { DictationTiming::shared().noteKeyDown(at); }
    void noteKeyUp(double at) override { DictationTiming::shared().noteKeyUp(at); }
};

}  // namespace

bool isRecording() { return controlState().recording; }

void startRec(bool command) {
    ControlState& s = controlState();
    if (s.recording) return;
    DictationNeighbours& neighbours = DictationNeighbours::shared();
    if (neighbours.deferVoiceInputUntilModelReady()) return;
    InputEventFlightRecorder::shared().dump(command ? QStringLiteral("command-hotkey") : QStringLiteral("dictation-hotkey"),
                                            Clock::shared().now());
    if (DictationPause::isActive()) {
        logLine(QStringLiteral("нажатие проигнорировано: диктовка на паузе, осталось ") +
                QString::number(DictationPause::minutesLeft()) + QStringLiteral(" мин"));
        return;
    }
    if (auto stop = s.pendingStop) {
        s.pendingStop.reset();
        runPendingStop(stop);
        stop->timer.cancel();
    }
    if (const AXElementPtr focused = AXText::focused(); focused && AXText::isSecure(focused)) {
        logLine(QStringLiteral("нажатие проигнорировано: поле парольное — запись не начинается (HC-02)"));
        return;
    }
    if (SecureInput::flagActive())
        logLine(QStringLiteral("скрытый ввод активен - запись идёт, вставка будет решена по полю под кареткой"));

    s.pending = Press{command, DictationContext::current(), neighbours.replyTargetCurrent()};
    const auto& context = s.pending.context;
    if (context) {
        const bool own = neighbours.appHasOwnVocab(context->bundleID);
        logLine(QStringLiteral("приложение: ") + context->appName + QStringLiteral(" [") + context->bundleID +
                QStringLiteral("]") + (own ? QStringLiteral(", свой словарь") : QString()));
        neighbours.appVocabNoteUse(context);
    }

    s.recording = true;
    neighbours.polish.cancelPolishLive();
    recorder().start();

    QString appName = QStringLiteral("?");
    if (context) appName = context->appName;
    else if (const auto front = Workspace::shared().frontmostApplication()) appName = front->localizedName;

    // The desktop gives no application icons to this layer; the indicators show the name.
    if (command) AppState::shared().recordingQuickReply();
    else AppState::shared().recording(appName, QIcon());

    QString line = QStringLiteral("=== старт записи ===");
    if (command) {
        const auto& commandHotkey = activeCommandHotkey();
        line += QStringLiteral(" (команда, ") + (commandHotkey ? commandHotkey->name : QStringLiteral("?")) + QStringLiteral(")");
    }
    logLine(line + QStringLiteral(" → ") + appName);

    DictationActivity::begin();
    MainStallWatch::setBusy(true);
    startKeyReleaseWatchdog();
}

void stopRec() {
    ControlState& s = controlState();
    if (!s.recording) return;
    s.recording = false;
    MainStallWatch::setBusy(false);
    stopKeyReleaseWatchdog();

    const quint64 timing = DictationTiming::shared().begin();
    const Press press = std::exchange(s.pending, Press{});

    const auto start = recorder().startTime();
    if (!start) {
        takeLost(QStringLiteral("рекордер не помнит её начала (startTime пуст)"));
        return;
    }
    // The press is measured by the key events' own times, as the meeting's double press
    // measures it: a stop that waited behind other work (a meeting starting on the same
    // thread, a stalled main thread) or a start that came late must not turn a tap into a
    // dictation of whatever was said meanwhile, nor a hold into a tap. Without a release of
    // this press (typing stopped a held key) the recording's own length counts.
    const std::optional<double> pressed = DictationTiming::shared().pressSeconds();
    const double held = pressed ? *pressed : double(start->msecsTo(Clock::shared().now())) / 1000.0;
    std::optional<double> trimSeconds;
    if (const auto keyUp = DictationTiming::shared().keyUpSince(*start)) trimSeconds = *keyUp + TAIL_PAD;

    // The whole hold went by before the recorder started (the main thread stood still through
    // it): the take holds only what came after the release, nothing said with the key held.
    if (pressed && held >= MIN_DUR && !trimSeconds) {
        if (const auto take = recorder().stop()) QFile::remove(take->url);
        takeLost(QStringLiteral("клавиша (") + QString::number(held, 'g', QLocale::FloatingPointShortest) +
                 QStringLiteral("с) отпущена раньше, чем запись началась — главный поток стоял"));
        return;
    }

    if (held < MIN_DUR) {
        if (const auto take = recorder().stop()) QFile::remove(take->url);
        DictationTiming::shared().abandon();
        logLine(QStringLiteral("слишком коротко (") + QString::number(held, 'g', QLocale::FloatingPointShortest) +
                QStringLiteral("с) — пропуск"));
        if (DictationNeighbours::shared().screenReplyIsGenerating()) AppState::shared().generatingQuickReply();
        else AppState::shared().idle();
        return;
    }

    if (press.command) {
        DictationNeighbours::shared().screenReplyCancel();
        DictationNeighbours::shared().quickReplyPreviewCancel();
    }
    AppState::shared().transcribing(press.command);

    auto stop = std::make_shared<PendingStop>();
    stop->body = [press, trimSeconds, timing] { finishTake(press, trimSeconds, timing); };
    s.pendingStop = stop;
    std::weak_ptr<PendingStop> weak = stop;
    stop->timer = MainQueue::shared().after(TAIL_PAD, [weak] {
        if (auto stop = weak.lock()) runPendingStop(stop);
    });
}

void startKeyReleaseWatchdog() {
    ControlState& s = controlState();
    s.keyWatchdog.cancel();
    s.keyWatchdog.reset();
    s.keyWatchdogMisses = 0;
    s.keyWatchdogSawHeld = false;
    s.dictationKey = activeHotkey().code;
    const auto& command = activeCommandHotkey();
    s.commandKey = command ? std::optional<qint64>(command->code) : std::nullopt;
    const quint64 generation = ++s.watchdogGeneration;
    s.keyWatchdog = MainQueue::shared().after(KEY_WATCHDOG_FIRST, [generation] { watchdogReading(generation); });
}

void stopKeyReleaseWatchdog() {
    ControlState& s = controlState();
    s.keyWatchdog.cancel();
    s.keyWatchdog.reset();
    ++s.watchdogGeneration;
    s.keyWatchdogMisses = 0;
    s.keyWatchdogSawHeld = false;
}

namespace RecordingControl {

void installTapDictation() {
    static RecordingTapDictation tap;
    TapDictation::install(&tap);
}

bool hasPendingStop() { return controlState().pendingStop != nullptr; }

bool watchdogArmed() { return controlState().keyWatchdog.isPending(); }

void resetForTesting() {
    ControlState& s = controlState();
    if (s.pendingStop) s.pendingStop->timer.cancel();
    s.keyWatchdog.cancel();
    s = ControlState{};
}

}  // namespace RecordingControl
}  // namespace murmelo

#include "input/ClipboardPaste.h"
#include "base/Graphemes.h"

#include "base/Log.h"
#include "input/ClipboardManager.h"
#include "input/SecureInput.h"
#include "input/SyntheticInputPostGate.h"
#include "input/TemporaryClipboardLease.h"
#include "platform/MainQueue.h"
#include "platform/Pasteboard.h"

#include <memory>

namespace murmelo {
namespace {

const QString TRANSIENT_TYPE = QStringLiteral("org.nspasteboard.TransientType");

std::function<void(const QString&)>& timingNote() {
    static std::function<void(const QString&)> note;
    return note;
}

// One paste, shared by its steps on the main queue.
struct ClipboardInsertionState {
    PasteboardRestoreSchedule schedule;
    std::optional<double> sentAt;    // uptime of Command-V
    std::optional<double> readDate;  // uptime of the paste's read
    QByteArray bytes;
    // The program whose window had the keys at Command-V, and the server time at which we
    // took the clipboard for this paste (once the server has told it).
    std::optional<qint64> target;
    std::optional<qint64> ownedAt;
    bool lazyProvider = true;
    TextWriteTraceToken trace;
    bool settled = false;
    std::vector<std::function<void(bool)>> onSettled;
};
using StatePtr = std::shared_ptr<ClipboardInsertionState>;
using Token = TemporaryClipboardLease::Token;

// The newest paste, for the checks that wait for it to be read.
std::weak_ptr<ClipboardInsertionState>& newestPaste() {
    static std::weak_ptr<ClipboardInsertionState> paste;
    return paste;
}

void settlePaste(const StatePtr& state, bool read) {
    if (state->settled) return;
    state->settled = true;
    auto waiting = std::move(state->onSettled);
    state->onSettled.clear();
    for (auto& settled : waiting) MainQueue::shared().post([settled = std::move(settled), read] { settled(read); });
}

double now() { return Clock::shared().uptime(); }
// Whole milliseconds, truncated; a microsecond's tolerance keeps 0.6 s from reading 599.
qint64 wholeMs(double seconds) { return qint64(seconds * 1000.0 + 1e-6); }

void restoreCheck(const StatePtr& state, const Token& lease);

void scheduleRestoreCheck(double after, const StatePtr& state, const Token& lease) {
    auto check = [state, lease] { restoreCheck(state, lease); };
    if (after <= 0) MainQueue::shared().post(check);
    else MainQueue::shared().after(after, check);
}

// What a read of the pasted text is evidence of. Only the paste itself confirms it: a read
// by the program that had the keys, made after Command-V and asking for a moment after we took
// the clipboard. Editors that fetch the text whenever the owner changes (to enable their
// Paste item) read it too, before or, on a loaded machine, after Command-V.
enum class ReadKind { paste, beforeCommandV, ownerChange, otherProgram, ours };

ReadKind judgeRead(const ClipboardInsertionState& state, const Pasteboard::Reader& reader, bool afterCommandV) {
    if (!reader.client) return ReadKind::ours;
    if (!afterCommandV) return ReadKind::beforeCommandV;
    if (state.target && reader.program && *state.target != *reader.program) return ReadKind::otherProgram;
    if (reader.askedFor && state.ownedAt && Pasteboard::serverTimeNotAfter(*reader.askedFor, *state.ownedAt))
        return ReadKind::ownerChange;
    return ReadKind::paste;
}

void noteCanaryRead(const StatePtr& state, const Token& lease, ReadKind kind) {
    if (state->readDate) return;
    if (!ClipboardManager::shared().isTemporaryLeaseActive(lease)) {
        logLine(QStringLiteral("⚠ вставка: буфер прочитан уже ПОСЛЕ восстановления - вставилось старое содержимое "
                               "(см. «физический Ctrl» выше)"));
        TextWriteTrace::observe(state->trace, [] { return QStringLiteral("clipboard-read=after-restore"); });
        return;
    }
    switch (kind) {
    case ReadKind::paste: break;
    case ReadKind::beforeCommandV:
        logLine(QStringLiteral("вставка: буфер прочитан ещё до Ctrl+V (смена владельца) - это не вставка, жду её чтения"));
        TextWriteTrace::observe(state->trace, [] { return QStringLiteral("clipboard-read=before-cmd-v"); });
        return;
    case ReadKind::ownerChange:
        logLine(QStringLiteral("вставка: буфер прочитан после Ctrl+V, но по смене владельца - это не вставка, жду её чтения"));
        TextWriteTrace::observe(state->trace, [] { return QStringLiteral("clipboard-read=owner-change"); });
        return;
    case ReadKind::otherProgram:
        logLine(QStringLiteral("вставка: буфер прочитала другая программа, не та, что получила Ctrl+V - это не вставка"));
        TextWriteTrace::observe(state->trace, [] { return QStringLiteral("clipboard-read=other-program"); });
        return;
    case ReadKind::ours:
        TextWriteTrace::observe(state->trace, [] { return QStringLiteral("clipboard-read=own"); });
        return;
    }
    state->readDate = now();
    const qint64 delay = wholeMs(*state->readDate - *state->sentAt);
    settlePaste(state, true);
    logLine(QStringLiteral("вставка: буфер прочитан через ") + QString::number(delay) + QStringLiteral(" мс после Ctrl+V"));
    TextWriteTrace::observe(state->trace, [delay] {
        return QStringLiteral("clipboard-read=after-cmd-v delay=") + QString::number(delay) + QStringLiteral("ms");
    });
    scheduleRestoreCheck(PasteTiming::readGrace, state, lease);
}

// The clipboard is the person's again, but the target may still come to our Command-V (a
// stopped or loaded application): its first read after the give-back, within the window of
// late answers, is that paste and gets the pasted text, once; every other read gets the
// person's text. Otherwise the person's own text would land in the field in place of the
// paste. The request's moment does not tell it apart: an application that delivers its keys
// after its other events names a moment after the give-back.
void guardLatePaste(const StatePtr& state) {
    Pasteboard& board = Pasteboard::general();
    if (!state->sentAt || !state->target) return;
    const QList<PasteboardItem> restored = board.items();
    if (restored.size() != 1) return;
    const std::optional<QByteArray> theirs = restored.first().data(Pasteboard::plainTextType);
    if (!theirs) return;
    // The person's item as it is, its text also promised, so that a read is seen.
    const PasteboardItem item = restored.first();
    const double until = now() + ClipboardManager::LATE_COPY_WINDOW;
    auto served = std::make_shared<bool>(false);
    auto provider = [state, served, until, theirs = *theirs]() -> QByteArray {
        const Pasteboard::Reader reader = Pasteboard::general().currentReader();
        const bool stale = reader.askedFor && state->ownedAt && Pasteboard::serverTimeNotAfter(*reader.askedFor, *state->ownedAt);
        const bool late = !*served && now() < until && reader.client && reader.program == state->target && !stale;
        if (!late) return theirs;
        *served = true;
        MainQueue::shared().post([state] {
            logLine(QStringLiteral("вставка: приложение пришло к нашему Ctrl+V уже после отказа - получило вставку, "
                                   "буфер человека на месте"));
            TextWriteTrace::observe(state->trace, [] { return QStringLiteral("clipboard-read=late-served"); });
        });
        return state->bytes;
    };
    ClipboardManager::shared().writeInternally([&] {
        board.clearContents();
        if (!board.writePromised(item, Pasteboard::plainTextType, provider)) restorePasteboard(board, restored);
    });
}

void restoreCheck(const StatePtr& state, const Token& lease) {
    ClipboardManager& manager = ClipboardManager::shared();
    if (!manager.isTemporaryLeaseActive(lease) || !state->sentAt) {
        settlePaste(state, bool(state->readDate));
        return;
    }
    const double elapsed = now() - *state->sentAt;
    const qint64 ms = wholeMs(elapsed);
    const QString msText = QString::number(ms);
    if (!state->lazyProvider) {
        manager.finishTemporaryLease(lease);
        settlePaste(state, false);
        TextWriteTrace::observe(state->trace, [&] { return QStringLiteral("clipboard-restore=timer-no-canary delay=") + msText + QStringLiteral("ms"); });
        logLine(QStringLiteral("вставка: буфер восстановлен по таймеру ") + msText + QStringLiteral(" мс (канарейки не было)"));
        return;
    }
    PasteboardRestoreSchedule schedule = state->schedule;
    if (state->readDate) schedule.noteRead(*state->readDate - *state->sentAt);
    // Measured time carries binary noise; a microsecond early still counts as due.
    const auto decision = schedule.decision(elapsed + 1e-6);
    if (const auto* wait = std::get_if<PasteboardRestoreSchedule::Wait>(&decision)) {
        scheduleRestoreCheck(wait->until - elapsed, state, lease);
        return;
    }
    const bool confirmed = std::get<PasteboardRestoreSchedule::Restore>(decision).readConfirmed;
    if (!state->ownedAt) state->ownedAt = Pasteboard::general().ownedSince();
    manager.finishTemporaryLease(lease);
    settlePaste(state, bool(state->readDate));
    if (!confirmed) guardLatePaste(state);
    if (confirmed) {
        TextWriteTrace::observe(state->trace, [&] { return QStringLiteral("clipboard-delivery=read-confirmed restore=") + msText + QStringLiteral("ms"); });
        logLine(QStringLiteral("вставка: буфер восстановлен через ") + msText + QStringLiteral(" мс после Ctrl+V (чтение подтверждено)"));
    } else {
        TextWriteTrace::observe(state->trace, [&] { return QStringLiteral("clipboard-delivery=unconfirmed restore=") + msText + QStringLiteral("ms"); });
        logLine(QStringLiteral("⚠ вставка: буфер никто не прочитал за ") + msText +
                QStringLiteral(" мс - вставка не подтверждена, диктовка в истории; буфер восстановлен"));
    }
}

void sendStep(const StatePtr& state, const Token& lease, bool remote, double settle, int characters) {
    if (!ClipboardManager::shared().isTemporaryLeaseActive(lease)) {
        TextWriteTrace::finish(state->trace, [] { return QStringLiteral("cancelled-before-cmd-v"); });
        settlePaste(state, false);
        logLine(QStringLiteral("вставка: отменена пользовательским Ctrl до отправки Ctrl+V"));
        return;
    }
    state->target = Pasteboard::general().activeProgram();
    state->ownedAt = Pasteboard::general().ownedSince();
    // Set before the keys go: a field may read during the post.
    state->sentAt = now();
    sendCommandKeystroke(9);
    TextWriteTrace::finish(state->trace, [remote] { return remote ? QStringLiteral("cmd-v-posted-remote") : QStringLiteral("cmd-v-posted"); }, true);
    QString suffix;
    if (remote) suffix = QStringLiteral(", remote");
    else if (isClipboardPasteMode()) suffix = QStringLiteral(", тумблер буфера вкл, но впереди не удалёнка — локальный ритм");
    logLine(QStringLiteral("вставка: Ctrl+V отправлен (") + QString::number(characters) + QStringLiteral(" симв., settle ") +
            QString::number(wholeMs(settle)) + QStringLiteral("мс") + suffix + ')');
    scheduleRestoreCheck(state->schedule.minRestoreDelay, state, lease);
}

}  // namespace

void setDictationTimingNote(std::function<void(const QString&)> note) { timingNote() = std::move(note); }

void afterLastPasteSettles(std::function<void(bool read)> settled) {
    const StatePtr paste = newestPaste().lock();
    if (!paste || paste->settled) {
        const bool read = paste && paste->readDate;
        MainQueue::shared().post([settled = std::move(settled), read] { settled(read); });
        return;
    }
    paste->onSettled.push_back(std::move(settled));
}

namespace {

// A password field never gets a paste, whoever asks: nothing is written or posted.
bool pasteAllowed() {
    switch (SecureInput::pasteVerdict()) {
    case SecureInput::WriteVerdict::denySecureField:
        logLine(QStringLiteral("⚠ вставка через буфер отменена: поле под кареткой парольное (буфер не тронут)"));
        return false;
    case SecureInput::WriteVerdict::denyBlindAX:
        logLine(QStringLiteral("⚠ вставка через буфер отменена: скрытый ввод активен, а поле не опознать (буфер не тронут)"));
        return false;
    case SecureInput::WriteVerdict::allow: break;
    }
    return true;
}

// Writes the text behind the read canary and posts Command-V after the settle; the lease
// ends when the target has read the text, or at the deadline when nobody reads.
void pasteWithLease(const QString& text, TextWriteOrigin origin, const Token& lease) {
    auto state = std::make_shared<ClipboardInsertionState>();
    if (const StatePtr earlier = newestPaste().lock()) settlePaste(earlier, bool(earlier->readDate));
    newestPaste() = state;
    state->trace = TextWriteTrace::begin(text, TextWriteRoute::clipboard, origin, 0);
    ClipboardManager& manager = ClipboardManager::shared();
    Pasteboard& board = Pasteboard::general();
    const bool remote = isRemotePasteActive();
    state->schedule = PasteboardRestoreSchedule{remote ? PasteTiming::minRestoreRemote : PasteTiming::minRestoreLocal,
                                                PasteTiming::readGrace,
                                                remote ? PasteTiming::unreadTimeoutRemote : PasteTiming::unreadTimeoutLocal,
                                                std::nullopt};

    // The canary produces the text when asked and reports the read on the main queue.
    const QByteArray bytes = text.toUtf8();
    state->bytes = bytes;
    auto canary = [bytes, state, lease]() {
        // Judged now, while the backend knows who asks: Command-V may go out before the note.
        Pasteboard& board = Pasteboard::general();
        if (state->sentAt && !state->ownedAt) state->ownedAt = board.ownedSince();
        const ReadKind kind = judgeRead(*state, board.currentReader(), bool(state->sentAt));
        MainQueue::shared().post([state, lease, kind] { noteCanaryRead(state, lease, kind); });
        return bytes;
    };

    // Written as our own, so the history never sees it.
    manager.writeInternally([&] {
        board.clearContents();
        PasteboardItem item;
        item.setData(TRANSIENT_TYPE, QByteArray(""));
        if (!board.writePromised(item, Pasteboard::plainTextType, canary)) {
            board.clearContents();
            PasteboardItem eager;
            eager.setData(Pasteboard::plainTextType, bytes);
            board.writeItems({eager});
            state->lazyProvider = false;
            TextWriteTrace::observe(state->trace, [] { return QStringLiteral("clipboard-provider=fallback-eager"); });
            logLine(QStringLiteral("вставка: канарейка чтения не встала - буфер записан жадно, restore по таймеру"));
        }
    });

    // The paste waits for the clipboard owner to settle.
    const double settle = remote ? PasteTiming::settleRemote : PasteTiming::settleLocal;
    if (remote && timingNote()) timingNote()(QStringLiteral("УДАЛЁННЫЙ СТОЛ: settle 500 мс вместо 70"));
    const int characters = graphemeCount(text);
    MainQueue::shared().after(settle, [state, lease, remote, settle, characters] {
        sendStep(state, lease, remote, settle, characters);
    });
}

}  // namespace

void pasteViaClipboard(const QString& text, TextWriteOrigin origin) {
    if (!pasteAllowed()) return;
    const Token lease = ClipboardManager::shared().beginPreservingPasteboard(&Pasteboard::general());
    pasteWithLease(text, origin, lease);
}

bool pasteUnderLease(const QString& text, const TemporaryClipboardLease::Token& lease, TextWriteOrigin origin) {
    if (!ClipboardManager::shared().isTemporaryLeaseActive(lease)) return false;
    if (!pasteAllowed()) return false;
    pasteWithLease(text, origin, lease);
    return true;
}

}  // namespace murmelo

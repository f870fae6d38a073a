#include "input/DictationDelivery.h"
#include "base/Graphemes.h"

#include "base/Log.h"
#include "input/ClipboardPaste.h"
#include "input/DeliveryAudit.h"
#include "input/SecureInput.h"
#include "input/SyntheticInputPostGate.h"
#include "input/TextJoin.h"
#include "input/UnicodeSender.h"
#include "platform/MainQueue.h"
#include "platform/Workspace.h"

namespace murmelo {

namespace {

// The end of what this door typed last, into which application, and the person's typing and
// clicking then: a field that hides its text is joined by it while nothing else came between.
struct LastTyped {
    qint64 pid = 0;
    quint64 typedGen = 0;
    quint64 clicks = 0;
    QString tail;
};
std::optional<LastTyped> g_lastTyped;
quint64 g_clicks = 0;

std::optional<qint64> frontPid() {
    if (auto front = Workspace::shared().frontmostApplication()) return front->pid;
    return std::nullopt;
}

// What precedes the caret, as far as it can be known; empty when nothing can be.
QString precedingText(const std::optional<DeliveryRepair::FieldSnapshot>& field, const std::optional<qint64>& pid) {
    if (field && field->selStart && *field->selStart <= field->value.size()) {
        // A field that shows its placeholder holds nothing.
        if (field->placeholder && !field->placeholder->isEmpty() && field->value == *field->placeholder) return {};
        return field->value.left(*field->selStart);
    }
    if (g_lastTyped && pid && g_lastTyped->pid == *pid && g_lastTyped->typedGen == DeliveryAudit::typedGen() &&
        g_lastTyped->clicks == g_clicks)
        return g_lastTyped->tail;
    return {};
}

void rememberTyped(const QString& preceding, const QString& written, const std::optional<qint64>& pid) {
    if (!pid) {
        g_lastTyped.reset();
        return;
    }
    g_lastTyped = LastTyped{*pid, DeliveryAudit::typedGen(), g_clicks, (preceding.right(8) + written).right(8)};
}

}  // namespace

void noteCaretMayHaveMoved() { ++g_clicks; }

DictationInsertionRoute dictationInsertionRoute(const QString& text, bool clipboardMode) {
    if (text.contains(QChar('\n'))) return DictationInsertionRoute::clipboard;
    if (text.contains(QChar('\r')) || clipboardMode || graphemeCount(text) > DIRECT_TYPING_MAX_CHARS)
        return DictationInsertionRoute::clipboard;
    return DictationInsertionRoute::directUnicode;
}

void pasteText(const QString& given, TextWriteOrigin origin) {
    if (given.trimmed().isEmpty()) {
        logLine(QStringLiteral("⚠ вставка отменена: пустой текст (буфер не тронут)"));
        return;
    }
    switch (SecureInput::pasteVerdict()) {
    case SecureInput::WriteVerdict::denySecureField:
        logLine(QStringLiteral("⚠ вставка отменена: поле под кареткой парольное (HC-02 у вставки) - надиктовка осталась в истории"));
        return;
    case SecureInput::WriteVerdict::denyBlindAX:
        logLine(QStringLiteral("⚠ вставка отменена: скрытый ввод активен, а поле не опознать (AX молчит) - возможен пароль, "
                               "не рискуем; надиктовка осталась в истории"));
        return;
    case SecureInput::WriteVerdict::allow: break;
    }
    const bool joins = origin == TextWriteOrigin::dictation;
    std::optional<DeliveryRepair::FieldSnapshot> before;
    if (joins || !DeliveryAudit::hasCorrectionSink()) before = DeliveryRepair::snapshotFocusedField();
    const std::optional<qint64> pid = frontPid();
    const QString preceding = joins ? precedingText(before, pid) : QString();
    const QString text = joins ? TextJoin::after(preceding, given) : given;
    rememberTyped(preceding, text, pid);
    if (DeliveryAudit::hasCorrectionSink()) before.reset();
    if (dictationInsertionRoute(text, isRemotePasteActive()) == DictationInsertionRoute::clipboard) {
        pasteViaClipboard(text, origin);
        return;
    }
    const double started = Clock::shared().uptime();
    const auto token = sendUnicode(text, origin);
    const qint64 ms = qint64((Clock::shared().uptime() - started) * 1000.0);
    const int n = graphemeCount(text);
    QString line = QStringLiteral("вставка: напечатано ") + QString::number(n) + QStringLiteral(" симв. напрямую (без буфера) за ") +
                   QString::number(ms) + QStringLiteral(" мс");
    if (ms >= 501) line += QStringLiteral(" — ДОЛГО, это ") + QString::number(ms / n) + QStringLiteral(" мс на символ");
    logLine(line);
    QString app = QStringLiteral("?");
    if (auto front = Workspace::shared().frontmostApplication(); front && !front->localizedName.isEmpty())
        app = front->localizedName;
    DeliveryAudit::auditDictationDelivery(text, app, token, before, 0);
}

}  // namespace murmelo

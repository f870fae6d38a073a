#include "reply/FocusedFieldProbe.h"

#include "input/AXText.h"
#include "input/TextJoin.h"
#include "platform/Accessibility.h"
#include "platform/MainQueue.h"
#include "platform/Workspace.h"

namespace murmelo::FocusedFieldProbe {

FocusedFieldSnapshot snapshot(qint32 targetPID) {
    FocusedFieldSnapshot s;
    // The front is read before, and independently of, the target.
    if (const auto front = Workspace::shared().frontmostApplication()) s.frontmostPID = qint32(front->pid);

    const double started = Clock::shared().uptime();
    const auto overran = [&] { return Clock::shared().uptime() - started > totalBound; };
    Accessibility& ax = Accessibility::shared();
    const AXElementPtr app = ax.applicationElement(targetPID);
    if (!app) return s;
    ax.setMessagingTimeout(*app, messagingTimeout);
    AXError error = AXError::success;
    const AXElementPtr focused = ax.focusedElementOf(*app, &error);
    if (error != AXError::success || !focused || overran()) return s;
    ax.setMessagingTimeout(*focused, messagingTimeout);
    const bool editable = AXText::isEditable(focused);
    if (overran()) return s;
    const bool secure = AXText::isSecure(focused);
    if (overran()) return s;
    s.isEditableTextField = editable;
    s.isSecure = secure;
    return s;
}

namespace {

// Enough of either side to tell how the reply starts; a document can be long.
constexpr qsizetype AROUND_CHARS = 200;

bool endsSentence(const QString& text) {
    qsizetype i = text.size();
    // Closing quotes and brackets after the mark still end the sentence.
    while (i > 0 && QStringLiteral("\"'»”’)]").contains(text.at(i - 1))) --i;
    return i > 0 && QStringLiteral(".!?…").contains(text.at(i - 1));
}

// The text around the insertion point `at`, read from the field's whole value.
void fillAround(const AXElementPtr& field, qsizetype at, InsertionPoint& around) {
    const auto value = AXText::value(field);
    if (!value || at > value->size()) return;
    around.before = value->mid(std::max<qsizetype>(0, at - AROUND_CHARS), std::min(at, AROUND_CHARS));
    const QString rest = value->mid(at, AROUND_CHARS);
    const qsizetype lineEnd = rest.indexOf(u'\n');
    around.after = lineEnd < 0 ? rest : rest.left(lineEnd);
}

}  // namespace

QString replyAfter(const InsertionPoint& around, const QString& reply) {
    const QString& before = around.before;
    if (!TextJoin::needsSpace(before, reply)) return reply;
    const bool lineEndsHere = around.after.trimmed().isEmpty();
    return (lineEndsHere && endsSentence(before) ? QLatin1Char('\n') : QLatin1Char(' ')) + reply;
}

QString fitToField(const InsertionPoint& around, const QString& text) {
    if (!around.singleLine) return text;
    const auto isBreak = [](QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029); };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        qsizetype end = i;
        bool broke = false;
        while (end < text.size() && text.at(end).isSpace()) broke = isBreak(text.at(end++)) || broke;
        if (end == i) {
            out += text.at(i++);
            continue;
        }
        // White space that holds a line break is one space; a run at the very end is dropped.
        if (!broke) out += QStringView(text).mid(i, end - i);
        else if (end < text.size() && !(out.isEmpty() && (around.before.isEmpty() || around.before.back().isSpace())))
            out += QLatin1Char(' ');
        i = end;
    }
    return out;
}

SelectionCollapse collapseSelectionToEnd(qint32 targetPID, InsertionPoint* around) {
    Accessibility& ax = Accessibility::shared();
    const AXElementPtr app = ax.applicationElement(targetPID);
    if (!app) return SelectionCollapse::nothingSelected;
    ax.setMessagingTimeout(*app, messagingTimeout);
    const AXElementPtr focused = ax.focusedElementOf(*app);
    if (!focused) return SelectionCollapse::nothingSelected;
    if (around) {
        const QString role = AXText::role(focused);
        around->singleLine = role == QStringLiteral("AXTextField") || role == QStringLiteral("AXComboBox") ||
                             role == QStringLiteral("AXSearchField");
    }
    const auto selection = AXText::selectedRange(focused);
    if (selection && selection->length == 0) {
        if (around) fillAround(focused, selection->location, *around);
        return SelectionCollapse::nothingSelected;
    }
    // A field that hides its range may still hold a selection: only its selected text tells.
    if (!selection) {
        const auto text = AXText::selectedText(focused);
        return text && !text->isEmpty() ? SelectionCollapse::stuck : SelectionCollapse::nothingSelected;
    }
    const AXRange caret{selection->location + selection->length, 0};
    if (around) {
        fillAround(focused, caret.location, *around);
        if (around->before.isEmpty()) around->before = AXText::selectedText(focused).value_or(QString());
    }
    if (!AXText::setSelectedRange(focused, caret)) return SelectionCollapse::stuck;
    // Some toolkits apply the move a moment later.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (AXText::selectedRange(focused) == caret) return SelectionCollapse::collapsed;
        ax.settle(collapseSettle);
    }
    return SelectionCollapse::stuck;
}

}  // namespace murmelo::FocusedFieldProbe

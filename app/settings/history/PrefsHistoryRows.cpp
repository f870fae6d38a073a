#include "settings/history/PrefsHistoryRows.h"

#include "base/Localization.h"
#include "ui/ContinuousCorners.h"
#include "ui/Symbols.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace murmelo {

namespace PrefsHistoryLists {

QString query(const QString& searchText) { return searchText.trimmed(); }

bool matches(const QString& text, const QString& trimmedQuery) {
    // Qt's case-insensitive search folds case by the Unicode tables, Cyrillic included.
    return trimmedQuery.isEmpty() || text.contains(trimmedQuery, Qt::CaseInsensitive);
}

std::vector<ClipItem> listedClipboard(const std::vector<ClipItem>& items, const QString& searchText) {
    std::vector<ClipItem> ordered = items;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ClipItem& a, const ClipItem& b) { return a.pinned && !b.pinned; });
    const QString q = query(searchText);
    std::vector<ClipItem> out;
    for (const ClipItem& item : ordered)
        if (matches(item.text, q)) out.push_back(item);
    return out;
}

int pinnedCount(const std::vector<ClipItem>& items) {
    return int(std::count_if(items.begin(), items.end(), [](const ClipItem& i) { return i.pinned; }));
}

double clipboardListHeight(qsizetype listed) {
    if (listed <= 0) return CLIP_LIST_EMPTY;
    return std::min(CLIP_ROW_STEP * double(listed), CLIP_LIST_MAX);
}

DictationMatches dictationMatches(const QStringList& phrases, const QString& searchText) {
    const QString q = query(searchText);
    DictationMatches out;
    for (const QString& phrase : phrases) {
        if (!matches(phrase, q)) continue;
        if (out.rows.size() < DICTATION_ROWS) out.rows << phrase;
        ++out.matches;
    }
    return out;
}

QString displayed(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

QStringList twoLines(const QString& text, const QFont& font, double width) {
    const QString shown = displayed(text);
    if (shown.isEmpty() || width <= 0) return {shown};
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // The second line takes the rest, cut with an ellipsis when it does not fit.
            const QString rest = shown.mid(line.textStart());
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << shown.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    for (QString& l : lines) l = l.trimmed();
    return lines;
}

}  // namespace PrefsHistoryLists

namespace {

double lineHeight(const QFont& font) { return QFontMetricsF(font).lineSpacing(); }

// A button without chrome: the row paints its face; the button is the hit area and the name
// assistive technologies read.
class BareButton final : public QAbstractButton {
public:
    BareButton(const QString& name, std::function<void()> action, QWidget* parent) : QAbstractButton(parent) {
        setAccessibleName(name);
        setToolTip(name);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
            if (action) action();
        });
    }

protected:
    void paintEvent(QPaintEvent*) override {}
};

void drawLines(QPainter& p, const QStringList& lines, const QFont& font, const QColor& colour, QPointF topLeft,
               double width) {
    p.setFont(font);
    p.setPen(colour);
    const double h = lineHeight(font);
    for (qsizetype i = 0; i < lines.size(); ++i)
        p.drawText(QRectF(topLeft.x(), topLeft.y() + h * double(i), width, h), Qt::AlignLeft | Qt::AlignVCenter,
                   lines[i]);
}

}  // namespace

// ---- dictation row

PrefsHistoryRow::PrefsHistoryRow(const QString& icon, const QString& text, const QString& note, const Water& w,
                                 QWidget* parent)
    : QWidget(parent), icon_(icon), text_(text), note_(note), w_(w) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(PrefsHistoryLists::displayed(text));
}

double PrefsHistoryRow::textWidth(double rowWidth) const { return rowWidth - 2 * padH - iconWidth - spacing; }

QStringList PrefsHistoryRow::shownLines() const {
    return PrefsHistoryLists::twoLines(text_, F::text(), textWidth(width()));
}

int PrefsHistoryRow::heightForWidth(int width) const {
    const qsizetype lines = PrefsHistoryLists::twoLines(text_, F::text(), textWidth(width)).size();
    double h = 2 * padV + lineHeight(F::text()) * double(lines);
    if (!note_.isEmpty()) h += textGap + lineHeight(F::small());
    return int(std::ceil(h));
}

QSize PrefsHistoryRow::sizeHint() const {
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

void PrefsHistoryRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = w_.fill();
    fill.setAlphaF(fill.alphaF() * fillOpacity);
    ContinuousCorners::paint(p, QRectF(rect()), radius, fill, Qt::transparent);
    const double textH = lineHeight(F::text());
    Symbols::paint(p, QRectF(padH, padV + (textH - 12) / 2, iconWidth, 12), icon_, w_.cap());
    const double x = padH + iconWidth + spacing;
    const double tw = textWidth(width());
    const QStringList lines = shownLines();
    drawLines(p, lines, F::text(), w_.ink(), {x, padV}, tw);
    if (!note_.isEmpty())
        drawLines(p, {note_}, F::small(), w_.cap(), {x, padV + textH * double(lines.size()) + textGap}, tw);
}

// ---- clipboard row

PrefsClipboardRow::PrefsClipboardRow(const ClipItem& item, const Water& w, std::function<void()> insert,
                                     std::function<void()> togglePin, std::function<void()> remove, QWidget* parent)
    : QWidget(parent), item_(item), w_(w) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    insert_ = new BareButton(L(QStringLiteral("prefs.clipboard.insert"), QStringLiteral("Вставить этот фрагмент")),
                             std::move(insert), this);
    pin_ = new BareButton(item.pinned ? L(QStringLiteral("prefs.clipboard.unpin"), QStringLiteral("Открепить фрагмент"))
                                      : L(QStringLiteral("prefs.clipboard.pin"), QStringLiteral("Закрепить фрагмент")),
                          std::move(togglePin), this);
    delete_ = new BareButton(L(QStringLiteral("prefs.clipboard.delete"), QStringLiteral("Удалить фрагмент")),
                             std::move(remove), this);
    place();
}

double PrefsClipboardRow::textWidth(double rowWidth) const {
    const double insertW = rowWidth - 2 * padH - 3 * spacing - 1 - 2 * buttonW;
    return insertW - iconWidth - labelSpacing;
}

QStringList PrefsClipboardRow::shownLines() const {
    return PrefsHistoryLists::twoLines(item_.text, F::text(), textWidth(width()));
}

QString PrefsClipboardRow::age() const { return relTime(item_.date); }

int PrefsClipboardRow::heightForWidth(int width) const {
    const qsizetype lines = PrefsHistoryLists::twoLines(item_.text, F::text(), textWidth(width)).size();
    const double label = lineHeight(F::text()) * double(lines) + textGap + lineHeight(F::small());
    return int(std::ceil(std::max(minHeight, 2 * padV + std::max(label, buttonH))));
}

QSize PrefsClipboardRow::sizeHint() const {
    const int w = width() > 0 ? width() : 400;
    return {w, heightForWidth(w)};
}

QRectF PrefsClipboardRow::markerRect() const {
    if (!item_.pinned) return {};
    return {0, markerInset, markerW, std::max(0.0, height() - 2 * markerInset)};
}

void PrefsClipboardRow::resizeEvent(QResizeEvent*) { place(); }

void PrefsClipboardRow::place() {
    const double h = height();
    const double cy = h / 2;
    const double deleteX = width() - padH - buttonW;
    const double pinX = deleteX - spacing - buttonW;
    const double insertW = pinX - spacing - 1 - spacing - padH;
    insert_->setGeometry(QRectF(padH, padV, std::max(0.0, insertW), std::max(0.0, h - 2 * padV)).toRect());
    pin_->setGeometry(QRectF(pinX, cy - buttonH / 2, buttonW, buttonH).toRect());
    delete_->setGeometry(QRectF(deleteX, cy - buttonH / 2, buttonW, buttonH).toRect());
}

void PrefsClipboardRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = w_.fill();
    fill.setAlphaF(fill.alphaF() * fillOpacity);
    ContinuousCorners::paint(p, QRectF(rect()), radius, fill, Qt::transparent);

    const QRectF area = insert_->geometry();
    const QStringList lines = shownLines();
    const double textH = lineHeight(F::text());
    const double labelH = textH * double(lines.size()) + textGap + lineHeight(F::small());
    const double top = area.center().y() - labelH / 2;
    Symbols::paint(p, QRectF(area.x(), top + (textH - 12) / 2, iconWidth, 12), QStringLiteral("arrow.turn.down.left"),
                   w_.acc());
    const double x = area.x() + iconWidth + labelSpacing;
    const double tw = textWidth(width());
    drawLines(p, lines, F::text(), w_.ink(), {x, top}, tw);
    drawLines(p, {age()}, F::small(), w_.cap(), {x, top + textH * double(lines.size()) + textGap}, tw);

    const QRectF pin = pin_->geometry();
    p.fillRect(QRectF(pin.x() - spacing - 1, height() / 2 - buttonH / 2, 1, buttonH), w_.line());
    Symbols::paint(p, pin.adjusted(7, 8, -7, -8), pinSymbol(), pinColour());
    Symbols::paint(p, QRectF(delete_->geometry()).adjusted(7, 8, -7, -8), QStringLiteral("trash"), w_.cap());

    if (item_.pinned) {
        const QRectF marker = markerRect();
        p.setPen(Qt::NoPen);
        p.setBrush(w_.warn());
        p.drawRoundedRect(marker, markerW / 2, markerW / 2);
    }
}

}  // namespace murmelo

#pragma once
#include "input/ClipboardManager.h"
#include "ui/Water.h"

#include <QAbstractButton>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

namespace murmelo {

// The rules the history page applies to the two lists before it shows them. Pure functions
// of the model's items and the page's search texts.
namespace PrefsHistoryLists {

// Clipboard rows are 66 pt each, the list at most 330 pt, 88 pt when nothing is listed.
inline constexpr double CLIP_ROW_STEP = 66, CLIP_LIST_MAX = 330, CLIP_LIST_EMPTY = 88;
// The dictation list shows this many rows; the rest is one line.
inline constexpr int DICTATION_ROWS = 10;

// The search text as used: trimmed of white space and line breaks at both ends.
QString query(const QString& searchText);
// Whether a text holds the trimmed query, letter case aside (Cyrillic as Latin); an empty
// query matches everything.
bool matches(const QString& text, const QString& trimmedQuery);
// Pinned fragments first, each group in the history's order; then the search.
std::vector<ClipItem> listedClipboard(const std::vector<ClipItem>& items, const QString& searchText);
// Over all items, whatever the search shows.
int pinnedCount(const std::vector<ClipItem>& items);
double clipboardListHeight(qsizetype listed);

struct DictationMatches {
    QStringList rows;  // the first ten matches, newest first
    qsizetype matches = 0;
    qsizetype more() const { return matches > DICTATION_ROWS ? matches - DICTATION_ROWS : 0; }
};
DictationMatches dictationMatches(const QStringList& phrases, const QString& searchText);

// The text a row shows: each line break becomes one space.
QString displayed(const QString& text);
// At most two lines of `width` in `font`, the last one cut with an ellipsis when the text is
// longer.
QStringList twoLines(const QString& text, const QFont& font, double width);

}  // namespace PrefsHistoryLists

// One row of the dictation list: an icon, the text on at most two lines, an optional note.
class PrefsHistoryRow : public QWidget {
public:
    static constexpr double spacing = 8, iconWidth = 14, textGap = 2;
    static constexpr double padH = 6, padV = 5, radius = 6, fillOpacity = 0.56;

    PrefsHistoryRow(const QString& icon, const QString& text, const QString& note, const Water& w,
                    QWidget* parent = nullptr);
    QStringList shownLines() const;
    QString note() const { return note_; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double textWidth(double rowWidth) const;
    QString icon_, text_, note_;
    Water w_;
};

// One row of the clipboard list: the insert area (text and age), the pin and the delete
// buttons. It changes nothing itself: each button calls its callback once per click.
class PrefsClipboardRow : public QWidget {
public:
    static constexpr double spacing = 8, labelSpacing = 9, iconWidth = 15, textGap = 3;
    static constexpr double padH = 10, padV = 8, minHeight = 58, radius = 8, fillOpacity = 0.62;
    static constexpr double buttonW = 26, buttonH = 28, markerW = 3, markerInset = 8;

    PrefsClipboardRow(const ClipItem& item, const Water& w, std::function<void()> insert,
                      std::function<void()> togglePin, std::function<void()> remove, QWidget* parent = nullptr);
    const ClipItem& item() const { return item_; }
    QAbstractButton* insertButton() const { return insert_; }
    QAbstractButton* pinButton() const { return pin_; }
    QAbstractButton* deleteButton() const { return delete_; }
    QString pinSymbol() const { return item_.pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"); }
    QColor pinColour() const { return item_.pinned ? w_.warn() : w_.cap(); }
    // The pinned marker over the leading edge; empty while not pinned.
    QRectF markerRect() const;
    QStringList shownLines() const;
    QString age() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    double textWidth(double rowWidth) const;
    void place();

    ClipItem item_;
    Water w_;
    QAbstractButton* insert_;
    QAbstractButton* pin_;
    QAbstractButton* delete_;
};

}  // namespace murmelo

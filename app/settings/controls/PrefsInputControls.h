#pragma once
#include "settings/model/PrefsState.h"
#include "ui/Water.h"

#include <QAbstractButton>
#include <QList>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QMenu;

namespace murmelo {

// What every field-like surface is filled with.
QColor prefsFieldFill(const Water& w);
// The square a symbol takes beside text of this font.
QSizeF prefsSymbolSize(const QFont& font);
// A disabled control is drawn at this opacity.
inline constexpr double PREFS_DISABLED_OPACITY = 0.45;

// The face of a picker: the title of the first option whose value is the selected one, or "—".
template <class Value>
QString prefsPickerTitle(const QList<PrefsOption<Value>>& options, const Value& selected) {
    for (const auto& o : options)
        if (o.value == selected) return o.id;
    return QStringLiteral("—");
}

// A pop-up picker. The page hands in the options and the selected value; a chosen item calls
// `pick` with its option's value, the current one too. Items are told apart by their place in
// the list, so two options with the same title still pick their own values. The picker never
// changes its face by itself: the page passes the new selection.
class PrefsPicker : public QWidget {
public:
    struct Entry {
        QString title;
        bool separated = false;
        bool enabled = true;
    };

    template <class Value>
    PrefsPicker(const QString& label, const QList<PrefsOption<Value>>& options, const Value& selected, bool enabled,
                bool stacked, const Water& w, std::function<void(Value)> pick, QWidget* parent = nullptr)
        : PrefsPicker(label, entries(options), prefsPickerTitle(options, selected), enabled, stacked, w,
                      [options, pick](int i) { pick(options[i].value); }, parent) {}

    PrefsPicker(const QString& label, QList<Entry> entries, const QString& title, bool enabled, bool stacked,
                const Water& w, std::function<void(int)> pickIndex, QWidget* parent = nullptr);

    static constexpr double minHeight = 30;
    static constexpr double radius = 8;

    QString currentTitle() const { return title_; }
    // The menu as it opens: separators, greyed items, no check mark unless asked for.
    QMenu* buildMenu();
    // The chosen entry marked in the menu (a screen reader says it is the chosen one): for a
    // choice whose face alone does not tell it, as the interface language's.
    void setMarksChoice(bool on) { marksChoice_ = on; }
    QAbstractButton* face() const { return face_; }
    QWidget* box() const { return box_; }
    // The label above the box (stacked) or inside it; none without a label.
    QLabel* label() const { return label_; }

private:
    template <class Value>
    static QList<Entry> entries(const QList<PrefsOption<Value>>& options) {
        QList<Entry> out;
        for (const auto& o : options) out << Entry{o.id, o.separated, o.enabled};
        return out;
    }
    void open();

    QList<Entry> entries_;
    QString title_;
    bool marksChoice_ = false;
    Water w_;
    std::function<void(int)> pickIndex_;
    QWidget* box_ = nullptr;
    QAbstractButton* face_ = nullptr;
    QLabel* label_ = nullptr;
    QMenu* menu_ = nullptr;
};

// A single-line field. Every keystroke is reported through `edited`; a new text from the page
// is shown with setText. The placeholder stays while the field has the focus, until the first
// character is typed.
class PrefsField : public QWidget {
public:
    static constexpr double radius = 7;
    PrefsField(const QString& text, const QString& placeholder, const Water& w, bool enabled,
               std::function<void(const QString&)> edited, QWidget* parent = nullptr);
    void setText(const QString& text);
    // What a screen reader calls the field: the label beside it; the placeholder then tells
    // what an empty field means.
    void setName(const QString& name);
    QLineEdit* edit() const { return edit_; }
    bool placeholderShown() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString placeholder_;
    Water w_;
    QLineEdit* edit_;
    std::function<void(const QString&)> edited_;
};

// The search box: a magnifier, the field and, while there is text, a button that empties it.
class PrefsSearchField : public QWidget {
public:
    static constexpr double fieldHeight = 30;
    static constexpr double radius = 8;
    PrefsSearchField(const QString& text, const QString& placeholder, const Water& w,
                     std::function<void(const QString&)> edited, QWidget* parent = nullptr);
    void setText(const QString& text);
    QLineEdit* edit() const { return edit_; }
    QAbstractButton* clearButton() const { return clear_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Water w_;
    QLineEdit* edit_;
    QAbstractButton* clear_;
    std::function<void(const QString&)> edited_;
};

// The multi-line plain-text editor. Font and smart substitution are fixed when it is made;
// update() re-applies the rest and replaces the text only when it differs, so the caret,
// the selection and the undo history survive. With smart substitution on, typed straight
// quotes become curly ones and two hyphens a dash; one undo takes the substitution back.
class PrefsTextArea : public QPlainTextEdit {
public:
    static constexpr double inset = 6;
    PrefsTextArea(const QString& text, const Water& w, bool mono, bool smart, bool editable,
                  std::function<void(const QString&)> binding, QWidget* parent = nullptr);
    void update(const QString& text, const Water& w, bool editable, std::function<void(const QString&)> binding);
    // What a screen reader calls the area and its scroll bar: the caption above it.
    void setName(const QString& name);
    bool smart() const { return smart_; }
    bool mono() const { return mono_; }
    // Font sizes of the settings text areas, proportional and monospaced.
    static constexpr double textFontSize = 13;
    static constexpr double monoFontSize = 11;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void applyLook(const Water& w);
    void substitute(QChar typed);

    bool mono_;
    bool smart_;
    QColor caret_;
    std::function<void(const QString&)> binding_;
};

}  // namespace murmelo
